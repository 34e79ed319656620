#pragma once

// The one SQLite connection of the process behind HKEY_LOCAL_MACHINE.
// Internal to platform/registry.
//
// Tables:
//   keys(id, parent, name, folded)  parent 0 is HKEY_LOCAL_MACHINE; `folded`
//                                   is the name in lower case, unique per parent
//   reg_values(seq, key, name, type, data)  `seq` keeps creation order
// Every statement is prepared with parameters; no text is ever spliced into SQL.

#include <cstdint>
#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace quillet::registry::detail {

// A prepared statement, finalised on destruction.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    [[nodiscard]] bool Ok() const { return stmt_ != nullptr; }
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, const std::string& text);
    Statement& BindBlob(int index, const void* data, std::size_t size);
    // SQLITE_ROW -> true; SQLITE_DONE -> false with done() set; errors -> false.
    bool Step();
    [[nodiscard]] bool Done() const { return done_; }
    [[nodiscard]] std::int64_t Int(int column) const;
    [[nodiscard]] std::string Text(int column) const;
    [[nodiscard]] std::string Blob(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool done_ = false;
};

// Holds the process's lock on the connection; opens (or reopens, when the
// state folder changed) the database on first use.
// SetScratchRegistry's setting, for the next database opened.
void SetScratch(bool scratch);

class Connection {
public:
    Connection();
    [[nodiscard]] sqlite3* Db() const { return db_; }
    [[nodiscard]] bool Ok() const { return db_ != nullptr; }
    // Runs a statement without parameters or results (BEGIN, COMMIT ...).
    bool Exec(const char* sql);
    [[nodiscard]] std::int64_t LastInsertId() const;
    [[nodiscard]] int Changes() const;

private:
    std::unique_lock<std::recursive_mutex> lock_;
    sqlite3* db_ = nullptr;
};

// A write transaction (BEGIN IMMEDIATE), rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    [[nodiscard]] bool Ok() const { return ok_; }
    bool Commit();

private:
    Connection& c_;
    bool ok_ = false;
    bool committed_ = false;
};

} // namespace quillet::registry::detail
