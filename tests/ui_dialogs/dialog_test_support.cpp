#include "dialog_test_support.h"

#include "app/settings/settings_table.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace quillet::dialogs::testing {
namespace {

std::filesystem::path MakeFolder() {
    static std::atomic<int> counter{0};
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quillet-dialogs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "config");
    std::filesystem::create_directories(folder / "state");
    std::filesystem::create_directories(folder / "runtime");
    std::filesystem::create_directories(folder / "home");
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
    return folder;
}

std::unique_ptr<SettingsStore> ReadBack(const std::filesystem::path& path) {
    auto store = std::make_unique<SettingsStore>("dialog-tests-readback", false);
    (void)store->Load(path, true);
    return store;
}

} // namespace

SettingsFixture::SettingsFixture() : folder_(MakeFolder()) {
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder_ / "runtime").c_str(), 1);
    ::setenv("HOME", (folder_ / "home").c_str(), 1);
    path_ = folder_ / "config" / "quillppccfg.dat";
    store_ = std::make_unique<SettingsStore>("dialog-tests", false);
    (void)WriteDefaultSettings(*store_, path_, u"/opt/quillet/");
}

SettingsFixture::~SettingsFixture() {
    store_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::uint8_t> SettingsFixture::FileBytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::int32_t SettingsFixture::FileInt(std::string_view section, std::string_view key) const {
    Result<std::int32_t> value = ReadBack(path_)->GetInt32(section, key);
    return value ? *value : 0x7EADBEEF;
}

std::u16string SettingsFixture::FileText(std::string_view section, std::string_view key) const {
    Result<std::u16string> value = ReadBack(path_)->GetText16(section, key);
    return value ? *value : u"<missing>";
}

std::vector<std::uint8_t> SettingsFixture::FileValueBytes(std::string_view section,
                                                          std::string_view key) const {
    Result<SettingsValue> value = ReadBack(path_)->ReadValue(section, key);
    return value ? value->bytes : std::vector<std::uint8_t>{};
}

std::u16string U(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

std::string N(std::u16string_view text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace quillet::dialogs::testing
