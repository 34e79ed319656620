#pragma once

// A capture stream is this process's own input, so the driver that reads it
// runs here and belongs to no one else. Its named objects and registry keys go
// to a private folder for the life of the object, so that another program of
// the same user holding the driver in its own process (the capture that feeds
// the stream: quillet-cli -i eth0 -w - | quillet-cli -i -) is not taken for a
// second client of one driver. Gives the user folders' state and runtime bases
// there (SetUserFolderBases) and puts the previous ones back, and removes the
// folder, when it ends. The registry there is a scratch one
// (SetScratchRegistry): nothing reads it after the run.

#include "platform/kernel/user_folders.h"

#include <filesystem>

namespace quillet::cli {

class PrivateDriverFolders {
public:
    PrivateDriverFolders();
    ~PrivateDriverFolders();
    PrivateDriverFolders(const PrivateDriverFolders&) = delete;
    PrivateDriverFolders& operator=(const PrivateDriverFolders&) = delete;

    // False when no private folder could be made; the user folders are then
    // left as they were.
    [[nodiscard]] bool Ok() const { return !root_.empty(); }

private:
    std::filesystem::path root_;
    UserFolderBases previous_;
};

} // namespace quillet::cli
