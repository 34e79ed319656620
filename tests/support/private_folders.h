#pragma once

// Points XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR at folders of a
// fresh temporary folder for the life of the object, so that parallel test
// processes never share named objects, registry or settings files; removes it
// all afterwards. The folders are 0700, as the runtime folder must be.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillet::testing {

class PrivateFolders {
public:
    PrivateFolders() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        Point("XDG_CONFIG_HOME", ConfigHome());
        Point("XDG_STATE_HOME", StateHome());
        Point("XDG_RUNTIME_DIR", RuntimeHome());
    }
    ~PrivateFolders() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    [[nodiscard]] std::filesystem::path File(const std::string& name) const { return root_ / name; }
    [[nodiscard]] std::filesystem::path ConfigHome() const { return root_ / "config"; }
    [[nodiscard]] std::filesystem::path StateHome() const { return root_ / "state"; }
    [[nodiscard]] std::filesystem::path RuntimeHome() const { return root_ / "runtime"; }

private:
    static void Point(const char* variable, const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(variable, folder.c_str(), 1);
    }

    std::filesystem::path root_;
};

} // namespace quillet::testing
