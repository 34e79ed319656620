#include "cli/private_driver_folders.h"

#include "platform/kernel/user_folders.h"
#include "platform/registry/registry.h"

#include <sys/stat.h>
#include <system_error>

namespace quillet::cli {
namespace {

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
    UserFolderBases bases;
    bases.state = root_ / "state";
    bases.runtime = root_ / "run";
    previous_ = SetUserFolderBases(std::move(bases));
    // The registry there is this run's alone and goes with the folder.
    registry::SetScratchRegistry(true);
}

PrivateDriverFolders::~PrivateDriverFolders() {
    if (root_.empty())
        return;
    registry::SetScratchRegistry(false);
    SetUserFolderBases(previous_);
    std::error_code error;
    std::filesystem::remove_all(root_, error);
}

} // namespace quillet::cli
