#include "cli/private_driver_folders.h"

#include "platform/kernel/user_folders.h"
#include "platform/registry/registry.h"

#include <cstdlib>
#include <sys/stat.h>
#include <system_error>

namespace quillet::cli {
namespace {

std::optional<std::string> Saved(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

bool MakePrivate(const std::filesystem::path& folder) {
    return ::mkdir(folder.c_str(), 0700) == 0;
}

} // namespace

PrivateDriverFolders::PrivateDriverFolders() {
    // Inside the user's own runtime folder (private, 0700), so nobody else
    // can reach or replace it.
    const auto runtime = RuntimeFolder();
    if (!runtime)
        return;
    std::string pattern = (*runtime / "stream-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return;
    const std::filesystem::path root(pattern);
    if (!MakePrivate(root / "run") || !MakePrivate(root / "state")) {
        std::error_code error;
        std::filesystem::remove_all(root, error);
        return;
    }
    root_ = root;
    runtime_ = Saved("XDG_RUNTIME_DIR");
    state_ = Saved("XDG_STATE_HOME");
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    // The registry there is this run's alone and goes with the folder.
    registry::SetScratchRegistry(true);
}

PrivateDriverFolders::~PrivateDriverFolders() {
    if (root_.empty())
        return;
    registry::SetScratchRegistry(false);
    Restore("XDG_RUNTIME_DIR", runtime_);
    Restore("XDG_STATE_HOME", state_);
    std::error_code error;
    std::filesystem::remove_all(root_, error);
}

} // namespace quillet::cli
