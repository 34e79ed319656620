#include "tests/cli/cli_runner.h"

#include "base/bytes.h"
#include "tests/support/child_environment.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet::cli_testing {

// The program RunProgram runs and what it has written so far, while it runs.
pid_t gRunning = -1;
const CliResult* gSoFar = nullptr;

// Runs `program` (found on the PATH) with `args`; `env` entries ("NAME=value")
// replace the test's own values of those variables, `whileRunning` is called
// repeatedly until the program ends, and the program's standard input is
// `stdinFd` (when >= 0; it is closed here) or the test's own.
CliResult RunProgram(std::string program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::function<void()>& whileRunning,
                     int stdinFd) {
    int outPipe[2];
    int errPipe[2];
    EXPECT_EQ(::pipe(outPipe), 0);
    EXPECT_EQ(::pipe(errPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    std::vector<char*> argv;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    CliResult r;
    const quillet::testing::ChildEnvironment environment(env);
    const int spawned =
        posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environment.Pointers());
    posix_spawn_file_actions_destroy(&actions);
    if (stdinFd >= 0)
        ::close(stdinFd);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    EXPECT_EQ(spawned, 0);
    gRunning = pid;
    gSoFar = &r;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (open > 0 && std::chrono::steady_clock::now() < giveUp) {
        if (whileRunning)
            whileRunning();
        if (::poll(fds, 2, whileRunning ? 20 : 1000) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    if (open > 0) {
        ADD_FAILURE() << "quillet-cli did not end";
        ::kill(pid, SIGKILL);
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0)
            ::close(p.fd);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    gRunning = -1;
    gSoFar = nullptr;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return r;
}

// Runs quillet-cli with `args`, as RunProgram does.
// The expected files are the system's own output, the classic decoding
// level's: every run starts with --decode=classic, and the runs of the full
// level name it after that.
CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::function<void()>& whileRunning, int stdinFd) {
    std::vector<std::string> all{"--decode=classic"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(QUILLET_CLI_PATH, all, env, whileRunning, stdinFd);
}

// The same with the window's rows ("number TAB summary TAB addresses"), which
// the expected files and most comparisons use.
CliResult RunClassic(std::vector<std::string> args, const std::vector<std::string>& env,
                     const std::function<void()>& whileRunning, int stdinFd) {
    args.emplace_back("--rows=classic");
    return RunCli(args, env, whileRunning, stdinFd);
}

// A descriptor reading `path`, for a program's standard input.
int OpenForReading(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::string kSample = std::string(QUILLET_SOURCE_DIR) + "/data/sample.cap";
const std::filesystem::path kExpected =
    std::filesystem::path(QUILLET_SOURCE_DIR) / "tests/cli/expected";

std::string BigFrameFile() {
    std::string file(24, '\0');
    auto* h = reinterpret_cast<std::uint8_t*>(file.data());
    quillet::StoreLe32(h, 0xa1b2c3d4);
    quillet::StoreLe16(h + 4, 2);
    quillet::StoreLe16(h + 6, 4);
    quillet::StoreLe32(h + 16, 262144);
    quillet::StoreLe32(h + 20, 1);
    constexpr std::uint32_t kLength = 3054;
    std::string frame(kLength, '\x5a');
    auto* f = reinterpret_cast<std::uint8_t*>(frame.data());
    const std::uint8_t ethernet[14] = {2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, 0x08, 0x00};
    std::copy(std::begin(ethernet), std::end(ethernet), f);
    std::uint8_t* ip = f + 14;
    ip[0] = 0x45;
    ip[1] = 0;
    quillet::StoreBe16(ip + 2, kLength - 14);
    quillet::StoreBe16(ip + 4, 1);
    quillet::StoreBe16(ip + 6, 0x4000);
    ip[8] = 64;
    ip[9] = 6;
    quillet::StoreBe16(ip + 10, 0);
    const std::uint8_t addresses[8] = {192, 0, 2, 1, 192, 0, 2, 2};
    std::copy(std::begin(addresses), std::end(addresses), ip + 12);
    std::uint8_t* tcp = ip + 20;
    quillet::StoreBe16(tcp, 443);
    quillet::StoreBe16(tcp + 2, 50000);
    tcp[12] = 0x50;
    tcp[13] = 0x18;
    std::string record(16, '\0');
    auto* r = reinterpret_cast<std::uint8_t*>(record.data());
    quillet::StoreLe32(r, 1700000000);
    quillet::StoreLe32(r + 8, kLength);
    quillet::StoreLe32(r + 12, kLength);
    return file + record + frame;
}

bool Have(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace quillet::cli_testing
