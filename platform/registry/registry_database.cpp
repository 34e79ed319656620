#include "platform/registry/registry_database.h"

#include "platform/kernel/user_folders.h"
#include "platform/registry/registry.h"

#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>

namespace quillet::registry::detail {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS reg_values(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, name));
CREATE INDEX IF NOT EXISTS reg_values_by_key ON reg_values(key, seq);
)sql";

struct Shared {
    std::recursive_mutex mutex;
    sqlite3* db = nullptr;
    std::filesystem::path path;
    pid_t owner = 0;
    bool scratch = false; // SetScratchRegistry: the next database opened is a scratch one
};

Shared& State() {
    static Shared* shared = new Shared; // lives as long as the process
    return *shared;
}

sqlite3* Open(const std::filesystem::path& path, bool scratch) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // Other processes write the same file: wait for their locks rather than fail.
    sqlite3_busy_timeout(db, 10000);
    if (scratch) {
        // Nothing outlives the process and no other process opens it: no
        // sync, no journal file and one lock for the connection's life,
        // where the writes, syncs and per-statement locks otherwise cost tens
        // of milliseconds at every start.
        sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=MEMORY", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace

Statement::Statement(sqlite3* db, const char* sql) {
    if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (stmt_)
        sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, const std::string& text) {
    if (stmt_)
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int index, const void* data, std::size_t size) {
    if (stmt_)
        sqlite3_bind_blob64(stmt_, index, size == 0 ? "" : data, size, SQLITE_TRANSIENT);
    return *this;
}

bool Statement::Step() {
    if (!stmt_)
        return false;
    const int rc = sqlite3_step(stmt_);
    done_ = rc == SQLITE_DONE;
    return rc == SQLITE_ROW;
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::Text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p), n);
}

std::string Statement::Blob(int column) const {
    const void* p = sqlite3_column_blob(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p == nullptr ? std::string() : std::string(static_cast<const char*>(p), n);
}

Connection::Connection() : lock_(State().mutex) {
    Shared& s = State();
    const auto folder = StateFolder();
    if (!folder)
        return;
    const auto path = *folder / "registry.db";
    if (s.db != nullptr && s.owner != getpid()) {
        // Inherited through fork: a connection must not cross into a child, and
        // closing it here could disturb the parent's locks. Abandon it.
        s.db = nullptr;
    }
    if (s.db != nullptr && s.path != path) {
        sqlite3_close(s.db);
        s.db = nullptr;
    }
    if (s.db == nullptr) {
        s.db = Open(path, s.scratch);
        s.path = path;
        s.owner = getpid();
    }
    db_ = s.db;
}

bool Connection::Exec(const char* sql) {
    return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t Connection::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int Connection::Changes() const {
    return sqlite3_changes(db_);
}

Transaction::Transaction(Connection& c) : c_(c) {
    ok_ = c_.Exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (ok_ && !committed_)
        c_.Exec("ROLLBACK");
}

void SetScratch(bool scratch) {
    Shared& s = State();
    std::lock_guard lock(s.mutex);
    s.scratch = scratch;
}

bool Transaction::Commit() {
    committed_ = ok_ && c_.Exec("COMMIT");
    return committed_;
}

} // namespace quillet::registry::detail

namespace quillet::registry {

void SetScratchRegistry(bool scratch) {
    detail::SetScratch(scratch);
}

} // namespace quillet::registry
