#pragma once

// Points XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR at a fresh
// temporary folder for the lifetime of the object, so that parallel test
// processes never share named objects or files.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillet::testing {

class TempFolders {
public:
    TempFolders() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX");
        root_ = mkdtemp(pattern.data());
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            const auto folder = root_ / var;
            std::filesystem::create_directories(folder);
            setenv(var, folder.c_str(), 1);
        }
    }
    ~TempFolders() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    [[nodiscard]] const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

} // namespace quillet::testing
