#pragma once

// Running quillet-devhost and its clients as programs: a child process with
// an environment of its own (replacing, not adding to, the test's), its
// output collected on a thread, and the host's start-up line as the
// rendezvous.

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillet::testing {

// Under AddressSanitizer freed memory waits in its quarantine, so a process's
// resident size says nothing about what it still holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kFreedMemoryLingers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kFreedMemoryLingers = true;
#else
inline constexpr bool kFreedMemoryLingers = false;
#endif
#else
inline constexpr bool kFreedMemoryLingers = false;
#endif

class Child {
public:
    // `passFd`, when given, becomes the child's descriptor 3 (as systemd passes a socket).
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env, int passFd = -1) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (passFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, passFd, 3);
        std::vector<std::string> argStrings = {program};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStrings = env;
        std::vector<char*> envp;
        for (auto& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        reader_ = std::thread([this, o = out[0], e = err[0]] { Collect(o, e); });
    }
    ~Child() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            (void)Wait();
        }
        if (reader_.joinable())
            reader_.join();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] pid_t Pid() const { return pid_; }

    // Waits until standard output or error holds `text`; false if the child
    // ended (or `limit` passed) first.
    bool WaitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return out_.find(text) != std::string::npos || err_.find(text) != std::string::npos ||
                   closed_;
        }) && (out_.find(text) != std::string::npos || err_.find(text) != std::string::npos);
    }

    // The exit status (-1 for a signal).
    int Wait() {
        if (waited_ || pid_ <= 0)
            return status_;
        int wstatus = 0;
        ::waitpid(pid_, &wstatus, 0);
        waited_ = true;
        status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        if (reader_.joinable())
            reader_.join();
        return status_;
    }
    void Signal(int signal) {
        if (pid_ > 0 && !waited_)
            ::kill(pid_, signal);
    }

    std::string Out() {
        std::lock_guard lock(mutex_);
        return out_;
    }
    std::string Err() {
        std::lock_guard lock(mutex_);
        return err_;
    }

private:
    void Collect(int out, int err) {
        pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        int open = 2;
        char buffer[8192];
        while (open > 0) {
            if (::poll(fds, 2, -1) < 0)
                break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                    continue;
                }
                std::lock_guard lock(mutex_);
                (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
                changed_.notify_all();
            }
        }
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    pid_t pid_ = -1;
    bool waited_ = false;
    int status_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_;
    std::string err_;
    bool closed_ = false;
};

// Runs a program to its end.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};
inline Ran RunToEnd(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env) {
    Child child(program, args, env);
    Ran r;
    r.status = child.Wait();
    r.out = child.Out();
    r.err = child.Err();
    return r;
}

inline bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace quillet::testing
