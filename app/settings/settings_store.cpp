#include "app/settings/settings_store.h"

#include "app/settings/settings_errors.h"
#include "app/settings/settings_file_format.h"
#include "app/settings/store_sync.h"
#include "base/bytes.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

bool ValidName(std::string_view name) {
    return !name.empty() && name.size() <= kSettingsMaxName &&
           name.find('\0') == std::string_view::npos;
}

std::uint64_t KeySize(const SettingsValue& value) {
    return settings_file::kKeyRecord + value.bytes.size();
}

} // namespace

SettingsStore::SettingsStore(std::string name, bool shared) : name_(std::move(name)) {
    std::uint32_t error = 0;
    std::uint32_t system = 0;
    sync_ = StoreSync::Create(name_, shared, error, system);
    lastError_ = {error, system};
    StoreSyncGuard guard(*sync_);
    counterSeen_ = sync_->Counter();
}

SettingsStore::~SettingsStore() = default;

Result<void> SettingsStore::Fail(std::uint32_t code, std::uint32_t system) {
    lastError_ = {code, system};
    return Error{code};
}

Result<void> SettingsStore::Succeed() {
    lastError_ = {};
    return Ok();
}

Result<void> SettingsStore::AddSection(std::string_view name) {
    StoreSyncGuard guard(*sync_);
    Result<void> result = AddSectionLocked(name);
    AutoSaveAfterAdd();
    return result;
}

Result<void> SettingsStore::AddSectionLocked(std::string_view name) {
    if (!ValidName(name))
        return Fail(settings_error::kBadArgument);
    auto [it, inserted] = sections_.try_emplace(std::string(name));
    if (!inserted)
        return Fail(settings_error::kSectionExists);
    bodySize_ += settings_file::kSectionRecord;
    current_ = it->first;
    return Succeed();
}

Result<void> SettingsStore::AddKey(std::string_view key, std::uint32_t type, std::uint32_t length,
                                   const void* data) {
    StoreSyncGuard guard(*sync_);
    Result<void> result = AddKeyLocked(key, type, length, data);
    AutoSaveAfterAdd();
    return result;
}

Result<void> SettingsStore::AddKeyLocked(std::string_view key, std::uint32_t type,
                                         std::uint32_t length, const void* data) {
    if (sections_.empty())
        return Fail(settings_error::kNoSections);
    if (!ValidName(key) || (data == nullptr && length != 0))
        return Fail(settings_error::kBadArgument);
    auto section = current_ ? sections_.find(*current_) : sections_.end();
    if (section == sections_.end())
        return Fail(settings_error::kSectionNotFound);
    SettingsValue value;
    value.type = type;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    value.bytes.assign(bytes, bytes + length);
    auto [it, inserted] = section->second.keys.try_emplace(std::string(key), std::move(value));
    if (!inserted)
        return Fail(settings_error::kKeyExists);
    bodySize_ += KeySize(it->second);
    return Succeed();
}

// While automatic saving is on, AddSection and AddKey save after the operation
// whatever its outcome, and still report the operation's own result.
void SettingsStore::AutoSaveAfterAdd() {
    if (!autoSavePath_)
        return;
    const SettingsLastError own = lastError_;
    (void)SaveLocked(*autoSavePath_);
    lastError_ = own;
}

Result<SettingsValue*> SettingsStore::FindLocked(std::string_view key,
                                                 std::optional<std::string_view> section) {
    if (sections_.empty())
        return Error{settings_error::kNoSections};
    if (!ValidName(key) || (section && !ValidName(*section)))
        return Error{settings_error::kBadArgument};
    std::map<std::string, Section>::iterator it;
    if (section)
        it = sections_.find(std::string(*section));
    else
        it = current_ ? sections_.find(*current_) : sections_.end();
    if (it == sections_.end())
        return Error{settings_error::kSectionNotFound};
    if (it->second.keys.empty())
        return Error{settings_error::kSectionEmpty};
    auto found = it->second.keys.find(std::string(key));
    if (found == it->second.keys.end())
        return Error{settings_error::kKeyNotFound};
    return &found->second;
}

Result<void> SettingsStore::GetValue(std::string_view key, std::uint32_t capacity, void* buffer,
                                     std::optional<std::string_view> section,
                                     std::uint32_t* copied) {
    StoreSyncGuard guard(*sync_);
    if (copied != nullptr)
        *copied = 0;
    if (sections_.empty())
        return Fail(settings_error::kNoSections);
    if (capacity == 0 || buffer == nullptr)
        return Fail(settings_error::kBadArgument);
    auto found = FindLocked(key, section);
    if (!found)
        return Fail(found.ErrorCode());
    const auto& bytes = (*found)->bytes;
    const std::uint32_t count =
        static_cast<std::uint32_t>(std::min<std::size_t>(capacity, bytes.size()));
    if (count != 0)
        std::memcpy(buffer, bytes.data(), count);
    if (copied != nullptr)
        *copied = count;
    return Succeed();
}

Result<void> SettingsStore::SetValue(std::string_view key, std::uint32_t type, std::uint32_t length,
                                     const void* data, std::optional<std::string_view> section) {
    StoreSyncGuard guard(*sync_);
    if (sections_.empty())
        return Fail(settings_error::kNoSections);
    if (data == nullptr && length != 0)
        return Fail(settings_error::kBadArgument);
    auto found = FindLocked(key, section);
    if (!found)
        return Fail(found.ErrorCode());
    SettingsValue& value = **found;
    bodySize_ -= value.bytes.size();
    value.type = type;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    value.bytes.assign(bytes, bytes + length);
    bodySize_ += value.bytes.size();
    if (autoSavePath_)
        return SaveLocked(*autoSavePath_);
    return Succeed();
}

Result<void> SettingsStore::Clear() {
    StoreSyncGuard guard(*sync_);
    ClearLocked();
    return Succeed();
}

void SettingsStore::ClearLocked() {
    sections_.clear();
    current_.reset();
    bodySize_ = 0;
}

Result<void> SettingsStore::AttachCipher(SettingsCipher* cipher) {
    StoreSyncGuard guard(*sync_);
    cipher_ = cipher;
    return Succeed();
}

Result<void> SettingsStore::EnableAutoSave(const std::filesystem::path& path) {
    StoreSyncGuard guard(*sync_);
    if (path.empty())
        return Fail(settings_error::kBadArgument);
    autoSavePath_ = path;
    return Succeed();
}

Result<void> SettingsStore::DisableAutoSave() {
    StoreSyncGuard guard(*sync_);
    autoSavePath_.reset();
    return Succeed();
}

SettingsLastError SettingsStore::LastError() const {
    StoreSyncGuard guard(*sync_);
    return lastError_;
}

std::uint64_t SettingsStore::BodySize() const {
    StoreSyncGuard guard(*sync_);
    return bodySize_;
}

std::vector<std::string> SettingsStore::SectionNames() const {
    StoreSyncGuard guard(*sync_);
    std::vector<std::string> names;
    for (const auto& [name, section] : sections_)
        names.push_back(name);
    return names;
}

std::vector<std::string> SettingsStore::KeyNames(std::string_view section) const {
    StoreSyncGuard guard(*sync_);
    std::vector<std::string> names;
    auto it = sections_.find(std::string(section));
    if (it != sections_.end()) {
        for (const auto& [name, value] : it->second.keys)
            names.push_back(name);
    }
    return names;
}

std::optional<std::string> SettingsStore::CurrentSection() const {
    StoreSyncGuard guard(*sync_);
    return current_;
}

bool SettingsStore::AutoSaveEnabled() const {
    StoreSyncGuard guard(*sync_);
    return autoSavePath_.has_value();
}

bool SettingsStore::HasCipher() const {
    StoreSyncGuard guard(*sync_);
    return cipher_ != nullptr;
}

std::uint32_t SettingsStore::CounterLastSeen() const {
    StoreSyncGuard guard(*sync_);
    return counterSeen_;
}

Result<SettingsValue> SettingsStore::ReadValue(std::string_view section, std::string_view key) {
    StoreSyncGuard guard(*sync_);
    auto found = FindLocked(key, section);
    if (!found) {
        (void)Fail(found.ErrorCode());
        return Error{found.ErrorCode()};
    }
    (void)Succeed();
    return **found;
}

Result<std::int32_t> SettingsStore::GetInt32(std::string_view section, std::string_view key) {
    std::uint8_t word[4] = {};
    auto got = GetValue(key, sizeof word, word, section);
    if (!got)
        return Error{got.ErrorCode()};
    return static_cast<std::int32_t>(LoadLe32(word));
}

Result<std::u16string> SettingsStore::GetText16(std::string_view section, std::string_view key,
                                                std::uint32_t capacity) {
    auto value = ReadValue(section, key);
    if (!value)
        return Error{value.ErrorCode()};
    std::size_t size = value->bytes.size();
    if (capacity != 0)
        size = std::min<std::size_t>(size, capacity);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(LoadLe16(value->bytes.data() + i));
        if (c == u'\0')
            break;
        text.push_back(c);
    }
    return text;
}

Result<std::string> SettingsStore::GetText8(std::string_view section, std::string_view key) {
    auto value = ReadValue(section, key);
    if (!value)
        return Error{value.ErrorCode()};
    std::string text(value->bytes.begin(), value->bytes.end());
    if (auto end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    return text;
}

Result<void> SettingsStore::SetInt32(std::string_view section, std::string_view key,
                                     std::int32_t value) {
    std::uint8_t word[4];
    StoreLe32(word, static_cast<std::uint32_t>(value));
    return SetValue(key, kSettingsInteger, sizeof word, word, section);
}

Result<void> SettingsStore::SetText16(std::string_view section, std::string_view key,
                                      std::u16string_view text, bool withTerminator) {
    std::vector<std::uint8_t> bytes((text.size() + (withTerminator ? 1 : 0)) * 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i)
        StoreLe16(bytes.data() + 2 * i, static_cast<std::uint16_t>(text[i]));
    return SetValue(key, kSettingsString, static_cast<std::uint32_t>(bytes.size()), bytes.data(),
                    section);
}

} // namespace quillet
