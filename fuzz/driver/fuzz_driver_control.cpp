// Random control codes with random input and output buffers and lengths,
// through QLT_IOControl, with and without a binding, mixed with indications
// from the test adapter. No call may crash or touch a byte outside the
// caller's buffers (each buffer is its own exactly sized allocation), and
// every count must stay within its output. The ring the driver shares
// (CTL_SHARE_RING) is mapped and read as a client of the driver host reads
// it, and its reads hand out whole records only.
//
// Values that would only make a run slow or large are tamed: buffer sizes are
// cut to 64 KiB and read timeouts to a few milliseconds.

#include "abi/capture_record.h"
#include "abi/control_codes.h"
#include "abi/shared_ring.h"
#include "base/bytes.h"
#include "driver/entry_points.h"
#include "fuzz/fuzz_reader.h"
#include "platform/devmgr/shared_ring_reader.h"
#include "platform/kernel/event.h"
#include "platform/ndis/ndis_oids.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/test_miniport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace quillet;
using namespace quillet::driver;

namespace {

constexpr char kAdapter[] = "FUZZ0";

constexpr std::uint32_t kCodes[] = {
    CTL_SET_MIN_TO_COPY,
    CTL_GET_EVENT_NAME,
    CTL_SET_READ_TIMEOUT,
    CTL_NOP,
    CTL_OPEN_ADAPTER,
    CTL_CLOSE_ADAPTER,
    CTL_SET_FILTER,
    CTL_READ_RECORDS,
    CTL_SEND_FRAME,
    CTL_GET_ADAPTER_NAMES,
    CTL_RESET_ADAPTER,
    CTL_SET_OID,
    CTL_QUERY_OID,
    CTL_SET_BUFFER_SIZE,
    CTL_SET_NOTIFY_WINDOW,
    CTL_CLEAR_NOTIFY_WINDOW,
    7418,
    9031,
    CTL_GET_DROP_COUNT,
    CTL_SHARE_RING,
};

using Input = fuzz::FuzzReader;

std::unique_ptr<std::uint8_t[]> Buffer(std::size_t size) {
    return std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
}

std::uint32_t Call(std::uint32_t code, const std::uint8_t* in, std::uint32_t inLength,
                   std::uint8_t* out, std::uint32_t outLength, std::uint32_t* count) {
    return QLT_IOControl(kOpenContext, code, in, inLength, out, outLength, count);
}

void OpenBinding() {
    std::u16string name = u"FUZZ0";
    std::vector<std::uint8_t> wide(2 * (name.size() + 1), 0);
    for (std::size_t i = 0; i < name.size(); ++i)
        StoreLe16(wide.data() + 2 * i, name[i]);
    std::uint32_t count = 0;
    if (Call(CTL_OPEN_ADAPTER, wide.data(), static_cast<std::uint32_t>(wide.size()), nullptr, 0,
             &count) == 0)
        return;
    std::uint8_t record[15] = {};
    StoreLe32(record, OID_GEN_CURRENT_PACKET_FILTER);
    StoreLe32(record + 4, 4);
    StoreLe32(record + 8, NDIS_PACKET_TYPE_PROMISCUOUS);
    (void)Call(CTL_SET_OID, record, sizeof record, record, sizeof record, &count);
    std::uint8_t size[4];
    StoreLe32(size, 8192);
    (void)Call(CTL_SET_BUFFER_SIZE, size, 4, nullptr, 0, &count);
}

void CloseBinding() {
    std::uint32_t count = 0;
    (void)Call(CTL_CLOSE_ADAPTER, nullptr, 0, nullptr, 0, &count);
}

} // namespace

std::filesystem::path gRoot;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-fuzz-XXXXXX").string();
    const std::filesystem::path root = mkdtemp(pattern.data());
    gRoot = root;
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(gRoot, error);
    });
    for (const char* name : {"XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
        const auto dir = root / name;
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        setenv(name, dir.c_str(), 1);
    }
    NdisStartOptions options;
    options.liveAdapters = false;
    options.sampleAdapter = false;
    options.environmentReplays = false;
    if (!NdisStart(options) || !AddTestAdapter(kAdapter, "Fuzzing test adapter"))
        std::abort();
    static EventHandle application = Event::Create(false, false, kApplicationEventName);
    if (QLT_Init(u"Drivers\\Active\\01") != kDeviceContext)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    // The ring last shared, read in place of the driver's reads when an
    // operation's top bit says so.
    std::unique_ptr<devmgr::SharedRingReader> shared;
    if ((input.U8() & 1) != 0)
        OpenBinding();
    else
        CloseBinding();

    while (!input.empty()) {
        const std::uint8_t op = input.U8();
        if (op % 8 == 6) {
            // A frame from the adapter, header and lookahead apart.
            const std::uint32_t h = input.U8() % 20;
            const std::uint32_t l = input.U16() % 1600;
            auto header = Buffer(h);
            auto lookahead = Buffer(l);
            for (std::uint32_t i = 0; i < h; ++i)
                header[i] = input.U8();
            (void)IndicateTestReceive(kAdapter, header.get(), h, lookahead.get(), l,
                                      l + input.U8());
            continue;
        }
        if (op % 8 == 7) {
            if ((op & 0x80) != 0)
                OpenBinding();
            else
                CloseBinding();
            continue;
        }

        const std::uint8_t pick = input.U8();
        const std::uint32_t code =
            pick == 0xFF ? input.U32() : kCodes[pick % (sizeof kCodes / sizeof kCodes[0])];
        const std::uint8_t shape = input.U8();
        const std::uint32_t context = (shape & 0x03) == 0   ? kRefusedOpenContext
                                      : (shape & 0x03) == 1 ? input.U32()
                                                            : kOpenContext;
        std::uint32_t inLength = input.U16() % 700;
        std::uint32_t outLength = input.U16() % 700;
        const bool sameBuffer = (shape & 0x04) != 0;
        const bool withCount = (shape & 0x08) == 0;
        const bool noInput = (shape & 0x10) != 0;
        const bool noOutput = (shape & 0x20) != 0;
        if (sameBuffer)
            outLength = inLength;

        auto in = Buffer(inLength);
        for (std::uint32_t i = 0; i < inLength; ++i)
            in[i] = input.U8();
        if (inLength >= 4 && code == CTL_SET_BUFFER_SIZE)
            StoreLe32(in.get(), LoadLe32(in.get()) % 65536);
        if (inLength >= 4 && code == CTL_SET_READ_TIMEOUT) {
            const std::uint32_t ms = LoadLe32(in.get());
            StoreLe32(in.get(), ms % 7 == 0 ? kReadNeverWaits : ms % 3);
        }
        auto separateOut = Buffer(outLength);
        std::uint8_t* out = sameBuffer ? in.get() : separateOut.get();

        if (code == CTL_READ_RECORDS && shared && (op & 0x80) != 0 && !noOutput &&
            outLength >= kMinimumReadBuffer) {
            const devmgr::SharedRingReader::Outcome read = shared->Read(out, outLength);
            if (read.bytes > outLength || WholeRecordBytes(out, read.bytes) != read.bytes)
                std::abort();
            if (read.ended)
                shared.reset();
            continue;
        }
        std::uint32_t count = 0xA5A5A5A5;
        const std::uint32_t result =
            QLT_IOControl(context, code, noInput ? nullptr : in.get(), inLength,
                          noOutput ? nullptr : out, outLength, withCount ? &count : nullptr);
        if (result > 1)
            std::abort();
        if (result == 1 && withCount && count != 0xA5A5A5A5) {
            // Counts that describe the output stay within it.
            if (code == CTL_READ_RECORDS && count > outLength)
                std::abort();
            if (code == CTL_GET_ADAPTER_NAMES && count > outLength / 2)
                std::abort();
            if ((code == CTL_QUERY_OID || code == CTL_SET_OID) && count + 8 > outLength)
                std::abort();
        }
        if (code == CTL_SHARE_RING && result == 1) {
            // Two descriptors that are now this side's: a ring that maps.
            if (noOutput || outLength < kShareRingOutputBytes || context != kOpenContext)
                std::abort();
            shared = devmgr::SharedRingReader::Map(static_cast<int>(LoadLe32(out)),
                                                   static_cast<int>(LoadLe32(out + 4)));
            if (!shared)
                std::abort();
        }
    }
    (void)ClearTestAdapterActivity(kAdapter);
    return 0;
}
