// Capture streams (a pipe, a FIFO, standard input) through the one reader:
// the bytes arrive in pieces of sizes taken from the input, with the reader
// asked for packets between pieces, so that it stops for input ("wait") in
// every state (file header, record header, record bytes, a block stepped
// over) and goes on from there. The packets and the outcome must be those of
// the same bytes read at once from memory.

#include "capfile/capture_file_reader.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace quillet::capfile;

struct Seen {
    std::vector<std::uint64_t> packets; // a digest of each packet
    ReadStatus last = ReadStatus::Wait;
    std::uint32_t error = 0;
};

std::uint64_t Digest(const Packet& p) {
    std::uint64_t sum = 1469598103934665603ull;
    for (std::uint8_t b : p.bytes)
        sum = (sum ^ b) * 1099511628211ull;
    return sum ^ (p.seconds * 7 + p.nanoseconds * 3 + p.wireLength * 5 + p.interfaceIndex);
}

// Takes packets until the reader has nothing more for now.
void Drain(CaptureFileReader& reader, Seen& seen) {
    Packet p;
    ReadStatus s;
    while ((s = reader.Next(&p)) == ReadStatus::Packet)
        seen.packets.push_back(Digest(p));
    seen.last = s;
    if (s == ReadStatus::Error)
        seen.error = reader.ErrorCode();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the piece sizes; the rest is the stream.
    std::uint32_t state = 0x9e3779b9u ^ data[0];
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;

    Seen whole;
    auto memory = CaptureFileReader::FromBytes({bytes, length});
    Drain(memory, whole);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        std::abort();
    // The pipe holds at least a page; every piece fits it once drained.
    if (::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0)
        std::abort();
    auto opened = CaptureFileReader::FromDescriptor(fds[0]);
    if (!opened)
        std::abort(); // a pipe is always taken; its bytes are read later
    CaptureFileReader& reader = *opened;
    Seen pieces;
    std::size_t at = 0;
    while (at < length && pieces.last == ReadStatus::Wait) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = std::min<std::size_t>(length - at, 1 + (state >> 16) % 64);
        const ssize_t n = ::write(fds[1], bytes + at, piece);
        if (n <= 0 && errno != EAGAIN)
            std::abort();
        if (n > 0)
            at += static_cast<std::size_t>(n);
        Drain(reader, pieces);
    }
    ::close(fds[1]);
    if (pieces.last == ReadStatus::Wait)
        Drain(reader, pieces); // the writer is gone: the rest, then the end

    if (pieces.packets != whole.packets || pieces.last != whole.last || pieces.error != whole.error)
        std::abort();
    return 0;
}
