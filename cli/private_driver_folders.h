#pragma once

// A capture stream is this process's own input, so the driver that reads it
// runs here and belongs to no one else. Its named objects and registry keys go
// to a private folder for the life of the object, so that another program of
// the same user holding the driver in its own process (the capture that feeds
// the stream: quillet-cli -i eth0 -w - | quillet-cli -i -) is not taken for a
// second client of one driver. Points XDG_RUNTIME_DIR and XDG_STATE_HOME there
// and puts them back, and removes the folder, when it ends. The registry there
// is a scratch one (SetScratchRegistry): nothing reads it after the run.

#include <filesystem>
#include <optional>
#include <string>

namespace quillet::cli {

class PrivateDriverFolders {
public:
    PrivateDriverFolders();
    ~PrivateDriverFolders();
    PrivateDriverFolders(const PrivateDriverFolders&) = delete;
    PrivateDriverFolders& operator=(const PrivateDriverFolders&) = delete;

    // False when no private folder could be made; the environment is then
    // left as it was.
    [[nodiscard]] bool Ok() const { return !root_.empty(); }

private:
    std::filesystem::path root_;
    std::optional<std::string> runtime_;
    std::optional<std::string> state_;
};

} // namespace quillet::cli
