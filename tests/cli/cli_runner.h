#pragma once

// quillet-cli (and its peers) run as programs by the tests: their output,
// their status, and the test's private folders as their XDG_* folders and
// HOME.

#include "tests/support/private_folders.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillet::cli_testing {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The program RunProgram runs and what it has written so far, while it runs.
extern pid_t gRunning;
extern const CliResult* gSoFar;

// Runs `program` (found on the PATH) with `args`; `env` entries ("NAME=value")
// replace the test's own values of those variables, `whileRunning` is called
// repeatedly until the program ends, and the program's standard input is
// `stdinFd` (when >= 0; it is closed here) or the test's own.
CliResult RunProgram(std::string program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {},
                     const std::function<void()>& whileRunning = {}, int stdinFd = -1);

// Runs quillet-cli with `args`, as RunProgram does. The expected files are
// the system's own output, the classic decoding level's: every run starts
// with --decode=classic, and the runs of the full level name it after that.
CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 const std::function<void()>& whileRunning = {}, int stdinFd = -1);

// The same with the window's rows ("number TAB summary TAB addresses"), which
// the expected files and most comparisons use.
CliResult RunClassic(std::vector<std::string> args, const std::vector<std::string>& env = {},
                     const std::function<void()>& whileRunning = {}, int stdinFd = -1);

// A descriptor reading `path`, for a program's standard input.
int OpenForReading(const std::filesystem::path& path);
std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

// A capture file of one frame of 3054 bytes (an offloaded TCP segment from
// 192.0.2.1:443): a filter must keep it whole, as no -s cuts it.
std::string BigFrameFile();

// True when `program` is on the PATH (the peers tcpdump, tshark, ...).
bool Have(const std::string& program);

extern const std::string kSample;
extern const std::filesystem::path kExpected;

// Every run of the program sees the test's private folders as its XDG_* folders
// and HOME, whatever the caller's are.
class CliTest : public ::testing::Test {
protected:
    std::filesystem::path Path(const char* name) const { return folders_.File(name); }
    // The environment a peer (tshark) runs in: its settings in the private folders.
    std::vector<std::string> PeerEnv() const {
        return {"HOME=" + Path("").string(), "XDG_CONFIG_HOME=" + Path("").string()};
    }

private:
    quillet::testing::PrivateFolders folders_;
};

} // namespace quillet::cli_testing
