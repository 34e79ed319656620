// Reads standard input to its end and keeps nothing: the floor of a capture
// stream through a pipe. It asks the pipe to hold 1 MiB and reads 1 MiB at a
// time, as a stream's reader does, so that `cat FILE | pipe_drain` takes
// the time of the pipe alone (cat's copies in and the reader's copies out).
//
//   cat FILE | pipe_drain

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

int main() {
    constexpr int kReadSize = 1024 * 1024;
    (void)::fcntl(0, F_SETPIPE_SZ, kReadSize);
    std::vector<char> buffer(kReadSize);
    for (;;) {
        const ssize_t n = ::read(0, buffer.data(), buffer.size());
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::perror("pipe_drain");
            return 1;
        }
        return 0;
    }
}
