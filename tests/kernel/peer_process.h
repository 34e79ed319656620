#pragma once

// Runs kernel_peer with arguments and talks to it over its standard streams:
// the peer prints "ready" once it holds what it was asked for and lets go when
// its standard input is closed (or reaches end of file).

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillet::testing {

class PeerProcess {
public:
    explicit PeerProcess(std::vector<std::string> args) {
        int toPeer[2];
        int fromPeer[2];
        if (pipe(toPeer) != 0 || pipe(fromPeer) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toPeer[0], 0);
            dup2(fromPeer[1], 1);
            close(toPeer[1]);
            close(fromPeer[0]);
            std::vector<char*> argv;
            std::string program = KERNEL_PEER;
            argv.push_back(program.data());
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(toPeer[0]);
        close(fromPeer[1]);
        input_ = toPeer[1];
        output_ = fdopen(fromPeer[0], "r");
    }
    ~PeerProcess() { Finish(); }

    // The peer's next line without its newline ("" at end of file).
    std::string ReadLine() {
        char line[256];
        if (output_ == nullptr || fgets(line, sizeof line, output_) == nullptr)
            return {};
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }

    // Closes the peer's input, waits for it and gives its exit status.
    int Finish() {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (output_ != nullptr) {
            fclose(output_);
            output_ = nullptr;
        }
        return exit_;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
    int exit_ = -1;
};

} // namespace quillet::testing
