// Capture files through the one reader, classic and pcapng: any bytes give
// packets and then an end or an error, never a read outside the input, and
// every packet lies inside its file with a wire length of at least its
// captured length. Starting over gives the same packets again, and so does a
// walk that looks ahead after each packet, each packet seen ahead being the
// one that comes in its turn.

#include "capfile/capture_file_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

using namespace quillet::capfile;

std::uint64_t Walk(CaptureFileReader& reader, std::size_t limit, std::size_t lead = 0) {
    std::uint64_t sum = 0;
    Packet p;
    ReadStatus s;
    std::size_t packets = 0;
    std::deque<std::vector<std::uint8_t>> ahead;
    while ((s = reader.Next(&p)) == ReadStatus::Packet) {
        if (p.wireLength < p.CapturedLength() || p.CapturedLength() > kMaximumCapturedLength ||
            p.nanoseconds >= 1000000000u || ++packets > limit)
            std::abort();
        if (!ahead.empty()) {
            if (!std::equal(p.bytes.begin(), p.bytes.end(), ahead.front().begin(),
                            ahead.front().end()))
                std::abort();
            ahead.pop_front();
        }
        while (ahead.size() < lead) {
            const auto next = reader.PeekAhead();
            if (!next)
                break;
            ahead.emplace_back(next->begin(), next->end());
        }
        if (reader.PacketsAhead() != ahead.size())
            std::abort();
        for (std::uint8_t b : p.bytes)
            sum = sum * 31 + b;
        sum += p.seconds * 7 + p.nanoseconds + p.wireLength + p.interfaceIndex;
    }
    if (s == ReadStatus::Wait)
        std::abort(); // bytes in memory never wait
    if (s == ReadStatus::Error && reader.ErrorCode() == 0)
        std::abort();
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reader = CaptureFileReader::FromBytes({data, size});
    // No packet is shorter than a classic record header.
    const std::uint64_t first = Walk(reader, size / 12 + 1);
    if (!reader.Rewind())
        return 0; // the header itself is refused
    if (Walk(reader, size / 12 + 1) != first)
        std::abort();
    if (!reader.Rewind())
        std::abort();
    if (Walk(reader, size / 12 + 1, 1 + size % 13) != first)
        std::abort();
    return 0;
}
