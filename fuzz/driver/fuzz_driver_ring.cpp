// A random sequence of indications, reads, buffer and program replacements
// and minimum-to-copy changes on the record ring, with its invariants checked
// after every step: records start on 4-byte boundaries and are whole, the
// writer never passes the buffer's end or reaches the reader, and every read
// hands out whole records, in order, with the bytes that were indicated.
//
// Each step takes one operation byte and a few argument bytes.

#include "abi/capture_record.h"
#include "abi/control_codes.h"
#include "driver/filter/filter_program.h"
#include "driver/record_ring.h"
#include "fuzz/fuzz_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace quillet;
using namespace quillet::driver;

namespace {

using Input = fuzz::FuzzReader;

class StepClock final : public RecordClock {
public:
    CaptureTime Now() override { return {++seconds_, 999999}; }

private:
    std::uint32_t seconds_ = 0;
};

[[noreturn]] void Fail() {
    std::abort();
}

// Byte i of the frame with this sequence number.
std::uint8_t FrameByte(std::uint32_t sequence, std::uint32_t i) {
    return i < 4 ? static_cast<std::uint8_t>(sequence >> (24 - 8 * i))
                 : static_cast<std::uint8_t>(sequence * 7 + i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    LocalReadSignal signal;
    RecordRing ring(signal);
    ring.SetReadTimeout(kReadNeverWaits);
    StepClock clock;
    std::uint32_t sequence = 0;
    std::uint32_t lastRead = 0;

    while (!in.empty()) {
        switch (in.U8() % 6) {
        case 0:
        case 1: { // an indication
            const std::uint32_t h = in.U8() % 40;
            const std::uint32_t l = in.U16() % 2000;
            const std::uint32_t extra = in.U8();
            const bool apart = (in.U8() & 1) != 0;
            ++sequence;
            std::vector<std::uint8_t> frame(h + l);
            for (std::uint32_t i = 0; i < frame.size(); ++i)
                frame[i] = FrameByte(sequence, i);
            // Header and lookahead either adjacent or in separate allocations.
            auto header = std::make_unique<std::uint8_t[]>(h + 1);
            auto lookahead = std::make_unique<std::uint8_t[]>(l + 1);
            std::copy(frame.begin(), frame.begin() + h, header.get());
            std::copy(frame.begin() + h, frame.end(), lookahead.get());
            Indication indication;
            indication.header = apart ? header.get() : frame.data();
            indication.headerLength = h;
            indication.lookahead = apart ? lookahead.get() : frame.data() + h;
            indication.lookaheadLength = l;
            indication.packetSize = l + extra;
            (void)ring.Indicate(indication, clock);
            break;
        }
        case 2: { // a read
            const std::uint32_t length = in.U16() % 5000;
            std::vector<std::uint8_t> out(length);
            const std::optional<std::uint32_t> copied = ring.Read(out.data(), length);
            if (length < kMinimumReadBuffer) {
                if (copied)
                    Fail();
                break;
            }
            if (!copied || *copied > length || *copied % 4 != 0)
                Fail();
            std::uint32_t position = 0;
            while (position < *copied) {
                if (*copied - position < kCaptureRecordHeaderSize)
                    Fail();
                const CaptureRecordHeader header = LoadCaptureRecordHeader(out.data() + position);
                const std::uint64_t stride = CaptureRecordStride(header.capturedLength);
                if (header.headerLength != 20 || header.capturedLength > header.wireLength ||
                    stride > *copied - position || header.microseconds != 999999)
                    Fail();
                const std::uint8_t* bytes = out.data() + position + kCaptureRecordHeaderSize;
                if (header.capturedLength >= 4) {
                    const std::uint32_t seen = LoadBe32(bytes);
                    if (seen <= lastRead || seen > sequence)
                        Fail();
                    for (std::uint32_t i = 0; i < header.capturedLength; ++i) {
                        if (bytes[i] != FrameByte(seen, i))
                            Fail();
                    }
                    lastRead = seen;
                }
                position += static_cast<std::uint32_t>(stride);
            }
            break;
        }
        case 3: // a new buffer, small so that wrapping and refusals are common
            if (!ring.SetBufferSize(in.U16() % 6000))
                Fail();
            break;
        case 4: { // a program: keep k bytes, or random instructions
            std::vector<std::uint8_t> program;
            const std::uint8_t kind = in.U8();
            if ((kind & 1) != 0) {
                // Snapshot lengths up to 2^32 - 1, where snapshot + 20 wraps.
                const std::uint32_t keep =
                    (kind & 2) != 0 ? 0xFFFFFFFFu - in.U8() : static_cast<std::uint32_t>(in.U16());
                program = EncodeFilterProgram(
                    std::vector<FilterInstruction>{bpf::Stmt(bpf::kRet | bpf::kK, keep)});
            } else {
                const std::uint32_t count = kind % 5;
                for (std::uint32_t i = 0; i < count * kFilterInstructionSize; ++i)
                    program.push_back(in.U8());
            }
            (void)ring.SetProgram(program);
            break;
        }
        case 5:
            ring.SetMinToCopy(in.U16());
            break;
        }
        if (!ring.CheckInvariants())
            Fail();
    }
    return 0;
}
