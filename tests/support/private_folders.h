#pragma once

// Points XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR and HOME at folders
// of a fresh temporary folder for the life of the object, so that parallel test
// processes never share named objects, registry or settings files and nothing
// reaches the caller's own folders; removes it all afterwards. The folders are
// 0700, as the runtime folder must be. QUILLET_DEVHOST=off keeps the capture
// driver in the test's process, away from any driver host running on the
// machine. Child processes inherit the values; the
// previous ones come back when the object goes.

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quillet::testing {

class PrivateFolders {
public:
    PrivateFolders() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (const char* value = std::getenv(kVariables[i]))
                saved_[i] = value;
        }
        Point("XDG_CONFIG_HOME", ConfigHome());
        Point("XDG_STATE_HOME", StateHome());
        Point("XDG_RUNTIME_DIR", RuntimeHome());
        Point("HOME", Home());
        ::setenv("QUILLET_DEVHOST", "off", 1); // never a driver host running on the machine
    }
    ~PrivateFolders() {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (saved_[i])
                ::setenv(kVariables[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(kVariables[i]);
        }
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    [[nodiscard]] const std::filesystem::path& Root() const { return root_; }
    [[nodiscard]] std::filesystem::path File(const std::string& name) const { return root_ / name; }
    [[nodiscard]] std::filesystem::path ConfigHome() const { return root_ / "config"; }
    [[nodiscard]] std::filesystem::path StateHome() const { return root_ / "state"; }
    [[nodiscard]] std::filesystem::path RuntimeHome() const { return root_ / "runtime"; }
    [[nodiscard]] std::filesystem::path Home() const { return root_ / "home"; }

private:
    static constexpr std::array<const char*, 5> kVariables = {
        "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "HOME", "QUILLET_DEVHOST"};

    static void Point(const char* variable, const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(variable, folder.c_str(), 1);
    }

    std::filesystem::path root_;
    std::array<std::optional<std::string>, kVariables.size()> saved_;
};

} // namespace quillet::testing
