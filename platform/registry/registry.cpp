#include "platform/registry/registry.h"

#include "platform/kernel/error_codes.h"
#include "platform/kernel/text.h"
#include "platform/registry/registry_database.h"

namespace quillet::registry {
namespace {

using detail::Connection;
using detail::Statement;
using detail::Transaction;

constexpr std::size_t kMaxNameCharacters = 255;

// Key names compare without letter case: ASCII and Latin-1 letters fold to
// lower case (the Latin-1 multiplication sign is no letter).
std::string Fold(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<char16_t>(c + 32);
    }
    return ToUtf8(folded);
}

// The components of a key path; nothing for an empty component (such as in
// "a\\b") or an over-long one. One leading or trailing separator is allowed.
std::optional<std::vector<std::u16string>> SplitPath(std::u16string_view path) {
    if (!path.empty() && path.front() == u'\\')
        path.remove_prefix(1);
    if (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    std::vector<std::u16string> parts;
    if (path.empty())
        return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(u'\\', start);
        const auto part = path.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (part.empty() || part.size() > kMaxNameCharacters)
            return std::nullopt;
        parts.emplace_back(part);
        if (end == std::u16string_view::npos)
            return parts;
        start = end + 1;
    }
}

Error Corrupt() {
    return Error{kErrorRegistryCorrupt};
}

bool KeyAlive(Connection& c, std::int64_t id) {
    if (id == 0)
        return true;
    Statement s(c.Db(), "SELECT 1 FROM keys WHERE id = ?1");
    return s.Bind(1, id).Step();
}

// What every call on a key checks first: the database opened (a connection, or
// a transaction on it, as `opened` says) and the key not deleted meanwhile.
Result<void> CheckKey(bool opened, Connection& c, std::int64_t id) {
    if (!opened)
        return Corrupt();
    if (!KeyAlive(c, id))
        return Error{kErrorKeyDeleted};
    return Ok();
}

struct Child {
    std::int64_t id;
    std::u16string name;
};

std::optional<Child> FindChild(Connection& c, std::int64_t parent, const std::u16string& name) {
    Statement s(c.Db(), "SELECT id, name FROM keys WHERE parent = ?1 AND folded = ?2");
    if (!s.Bind(1, parent).Bind(2, Fold(name)).Step())
        return std::nullopt;
    return Child{s.Int(0), FromUtf8(s.Text(1))};
}

Result<RegistryKey> Walk(const RegistryKey& from, std::int64_t fromId,
                         std::u16string_view relativePath, bool create) {
    auto parts = SplitPath(relativePath);
    if (!parts)
        return Error{kErrorInvalidParameter};
    Connection c;
    std::optional<Transaction> tx;
    if (create && c.Ok())
        tx.emplace(c);
    if (const auto key = CheckKey(c.Ok() && (!create || tx->Ok()), c, fromId); !key)
        return Error{key.ErrorCode()};
    std::int64_t id = fromId;
    std::u16string path = from.Path();
    for (const auto& part : *parts) {
        auto child = FindChild(c, id, part);
        if (!child) {
            if (!create)
                return Error{kErrorFileNotFound};
            Statement ins(c.Db(), "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)");
            ins.Bind(1, id).Bind(2, ToUtf8(part)).Bind(3, Fold(part)).Step();
            if (!ins.Done())
                return Corrupt();
            child = Child{c.LastInsertId(), part};
        }
        id = child->id;
        path = JoinPath(path, child->name);
    }
    if (tx && !tx->Commit())
        return Corrupt();
    return RegistryKey(id, path);
}

RegistryValue ValueFromRow(const Statement& s, int nameColumn) {
    RegistryValue v;
    v.name = FromUtf8(s.Text(nameColumn));
    v.type = static_cast<ValueType>(s.Int(nameColumn + 1));
    const std::string data = s.Blob(nameColumn + 2);
    v.data.assign(data.begin(), data.end());
    return v;
}

} // namespace

std::u16string JoinPath(std::u16string_view parent, std::u16string_view child) {
    if (parent.empty())
        return std::u16string(child);
    if (child.empty())
        return std::u16string(parent);
    std::u16string joined(parent);
    joined += u'\\';
    joined += child;
    return joined;
}

Result<RegistryKey> LocalMachine() {
    return RegistryKey(0, u"");
}

Result<RegistryKey> OpenKey(std::u16string_view path) {
    return LocalMachine()->OpenSubkey(path);
}

Result<RegistryKey> CreateKey(std::u16string_view path) {
    return LocalMachine()->CreateSubkey(path);
}

Result<void> DeleteKey(std::u16string_view path) {
    return LocalMachine()->DeleteSubkey(path);
}

Result<RegistryKey> RegistryKey::OpenSubkey(std::u16string_view relativePath) const {
    return Walk(*this, id_, relativePath, false);
}

Result<RegistryKey> RegistryKey::CreateSubkey(std::u16string_view relativePath) const {
    return Walk(*this, id_, relativePath, true);
}

Result<std::u16string> RegistryKey::EnumSubkey(std::uint32_t index) const {
    Connection c;
    if (const auto key = CheckKey(c.Ok(), c, id_); !key)
        return Error{key.ErrorCode()};
    Statement s(c.Db(), "SELECT name FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    if (!s.Bind(1, id_).Bind(2, static_cast<std::int64_t>(index)).Step())
        return s.Done() ? Error{kErrorNoMoreItems} : Corrupt();
    return FromUtf8(s.Text(0));
}

Result<std::vector<std::u16string>> RegistryKey::SubkeyNames() const {
    Connection c;
    if (const auto key = CheckKey(c.Ok(), c, id_); !key)
        return Error{key.ErrorCode()};
    Statement s(c.Db(), "SELECT name FROM keys WHERE parent = ?1 ORDER BY id");
    s.Bind(1, id_);
    std::vector<std::u16string> names;
    while (s.Step())
        names.push_back(FromUtf8(s.Text(0)));
    if (!s.Done())
        return Corrupt();
    return names;
}

Result<void> RegistryKey::DeleteSubkey(std::u16string_view relativePath) const {
    auto parts = SplitPath(relativePath);
    if (!parts || parts->empty())
        return Error{kErrorInvalidParameter};
    auto target = OpenSubkey(relativePath);
    if (!target)
        return Error{target.ErrorCode()};
    Connection c;
    Transaction tx(c);
    if (!tx.Ok())
        return Corrupt();
    constexpr const char* kSubtree = "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
                                     "SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) ";
    Statement values(
        c.Db(), (std::string(kSubtree) + "DELETE FROM reg_values WHERE key IN (SELECT id FROM sub)")
                    .c_str());
    values.Bind(1, target->id_).Step();
    Statement keys(
        c.Db(),
        (std::string(kSubtree) + "DELETE FROM keys WHERE id IN (SELECT id FROM sub)").c_str());
    keys.Bind(1, target->id_).Step();
    if (!values.Done() || !keys.Done() || !tx.Commit())
        return Corrupt();
    return Ok();
}

Result<void> RegistryKey::SetValue(std::u16string_view name, ValueType type,
                                   std::span<const std::uint8_t> data) const {
    if (name.size() > kMaxNameCharacters)
        return Error{kErrorInvalidParameter};
    Connection c;
    Transaction tx(c);
    if (const auto key = CheckKey(tx.Ok(), c, id_); !key)
        return Error{key.ErrorCode()};
    // An existing value keeps its place in the enumeration order.
    Statement s(c.Db(), "INSERT INTO reg_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                        "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
                        "data = excluded.data");
    s.Bind(1, id_)
        .Bind(2, ToUtf8(name))
        .Bind(3, static_cast<std::int64_t>(type))
        .BindBlob(4, data.data(), data.size())
        .Step();
    if (!s.Done() || !tx.Commit())
        return Corrupt();
    return Ok();
}

Result<RegistryValue> RegistryKey::QueryValue(std::u16string_view name) const {
    Connection c;
    if (const auto key = CheckKey(c.Ok(), c, id_); !key)
        return Error{key.ErrorCode()};
    Statement s(c.Db(), "SELECT name, type, data FROM reg_values WHERE key = ?1 AND name = ?2");
    if (!s.Bind(1, id_).Bind(2, ToUtf8(name)).Step())
        return s.Done() ? Error{kErrorFileNotFound} : Corrupt();
    return ValueFromRow(s, 0);
}

Result<RegistryValue> RegistryKey::EnumValue(std::uint32_t index) const {
    Connection c;
    if (const auto key = CheckKey(c.Ok(), c, id_); !key)
        return Error{key.ErrorCode()};
    Statement s(c.Db(), "SELECT name, type, data FROM reg_values WHERE key = ?1 "
                        "ORDER BY seq LIMIT 1 OFFSET ?2");
    if (!s.Bind(1, id_).Bind(2, static_cast<std::int64_t>(index)).Step())
        return s.Done() ? Error{kErrorNoMoreItems} : Corrupt();
    return ValueFromRow(s, 0);
}

Result<std::vector<RegistryValue>> RegistryKey::Values() const {
    Connection c;
    if (const auto key = CheckKey(c.Ok(), c, id_); !key)
        return Error{key.ErrorCode()};
    Statement s(c.Db(), "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY seq");
    s.Bind(1, id_);
    std::vector<RegistryValue> values;
    while (s.Step())
        values.push_back(ValueFromRow(s, 0));
    if (!s.Done())
        return Corrupt();
    return values;
}

Result<void> RegistryKey::DeleteValue(std::u16string_view name) const {
    Connection c;
    Transaction tx(c);
    if (const auto key = CheckKey(tx.Ok(), c, id_); !key)
        return Error{key.ErrorCode()};
    Statement s(c.Db(), "DELETE FROM reg_values WHERE key = ?1 AND name = ?2");
    s.Bind(1, id_).Bind(2, ToUtf8(name)).Step();
    if (!s.Done())
        return Corrupt();
    if (c.Changes() == 0)
        return Error{kErrorFileNotFound};
    if (!tx.Commit())
        return Corrupt();
    return Ok();
}

std::optional<std::u16string> RegistryKey::QuerySz(std::u16string_view name) const {
    auto v = QueryValue(name);
    if (!v || v->type != ValueType::Sz)
        return std::nullopt;
    return SzText(v->data);
}

std::optional<std::uint32_t> RegistryKey::QueryDword(std::u16string_view name) const {
    auto v = QueryValue(name);
    if (!v || v->type != ValueType::Dword)
        return std::nullopt;
    return DwordValue(v->data);
}

std::optional<std::vector<std::u16string>>
RegistryKey::QueryMultiSz(std::u16string_view name) const {
    auto v = QueryValue(name);
    if (!v || v->type != ValueType::MultiSz)
        return std::nullopt;
    return MultiSzTexts(v->data);
}

} // namespace quillet::registry
