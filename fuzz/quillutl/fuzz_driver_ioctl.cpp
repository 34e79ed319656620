// Feeds control codes with random input and output buffers and lengths to
// QLT_IOControl, with and without a binding of a test adapter. Every buffer is
// allocated at exactly its stated length, so AddressSanitizer reports any read
// or write outside the caller's buffers.
//
// An input is a series of calls, each:
//   op     u8   low 5 bits: the code (index into kCodes; 31: the next 4 bytes
//               are the code itself; 30: open the test adapter properly)
//   flags  u8   bit 0 count address given, bit 1 refused open context, bit 2
//               indicate a frame first, bit 3 no input buffer, bit 4 no output
//   inLen  u16  at most 4096
//   outLen u16  at most 4096
//   bytes  inLen bytes of input (zeros past the end of the data)
// Values that would make a call wait or allocate without limit are tamed:
// read timeouts become 0 to 3 ms or "never wait", buffer sizes at most 1 MiB.

#include "driver/control_codes.h"
#include "driver/entry_points.h"
#include "platform/base/bytes.h"
#include "platform/kernel/event.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/test_miniport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillet::driver;

constexpr std::uint32_t kCodes[] = {CTL_SET_MIN_TO_COPY,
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
                                    9035};
constexpr std::uint8_t kRawCode = 31;
constexpr std::uint8_t kOpenProperly = 30;
constexpr char kAdapter[] = "FUZZ1";

struct Driver {
    quillet::EventHandle appEvent;
    std::uint32_t device = 0;
    std::uint32_t open = 0;
};

std::string& Root() {
    static std::string root;
    return root;
}

Driver* Start() {
    static Driver driver;
    std::string& root = Root();
    root = (std::filesystem::temp_directory_path() / "fuzz-ioctl-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr)
        std::abort();
    // The registry and the named objects live there; nothing of it outlives the run.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(Root(), ec);
    });
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const auto folder = std::filesystem::path(root) / var;
        std::filesystem::create_directories(folder);
        setenv(var, folder.c_str(), 1);
    }
    setenv("QUILLET_NDIS_LIVE", "0", 1);
    quillet::NdisStart({false, false, false});
    if (!quillet::AddTestAdapter(kAdapter, "Fuzz adapter"))
        std::abort();
    driver.appEvent = quillet::Event::Create(false, false, kApplicationEventName);
    driver.device = QLT_Init(u"Drivers\\Active\\01");
    if (driver.device != kDeviceContext)
        std::abort();
    driver.open = QLT_Open(driver.device, 0, 0);
    return &driver;
}

// A copy of exactly `size` bytes on the heap (nothing for size 0).
std::unique_ptr<std::uint8_t[]> Exact(const std::uint8_t* from, std::size_t available,
                                      std::size_t size) {
    if (size == 0)
        return nullptr;
    auto buffer = std::make_unique<std::uint8_t[]>(size);
    std::memset(buffer.get(), 0, size);
    if (from != nullptr && available > 0)
        std::memcpy(buffer.get(), from, std::min(available, size));
    return buffer;
}

void Tame(std::uint32_t code, std::uint8_t* in, std::uint32_t inLength) {
    if (in == nullptr || inLength < 4)
        return;
    const std::uint32_t value = quillet::LoadLe32(in);
    if (code == CTL_SET_READ_TIMEOUT)
        quillet::StoreLe32(in, (value & 4) != 0 ? kReadNeverWaits : value & 3);
    if (code == CTL_SET_BUFFER_SIZE)
        quillet::StoreLe32(in, value & 0xFFFFF);
}

void IndicateFrame(const std::uint8_t* data, std::size_t size) {
    std::uint8_t frame[60] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0, 0, 2, 0x08, 0x00};
    std::memcpy(frame + 14, data, std::min<std::size_t>(size, sizeof frame - 14));
    (void)quillet::IndicateTestFrame(kAdapter, {frame, sizeof frame});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Driver* driver = Start();
    std::size_t at = 0;
    while (at + 6 <= size) {
        const std::uint8_t op = data[at] & 0x1F;
        const std::uint8_t flags = data[at + 1];
        const std::uint32_t inLength = quillet::LoadLe16(data + at + 2) % 4097;
        const std::uint32_t outLength = quillet::LoadLe16(data + at + 4) % 4097;
        at += 6;
        std::uint32_t code = 0;
        if (op == kRawCode) {
            if (at + 4 > size)
                break;
            code = quillet::LoadLe32(data + at);
            at += 4;
        } else if (op == kOpenProperly) {
            const char16_t name[] = u"FUZZ1";
            std::uint32_t count = 0;
            (void)QLT_IOControl(driver->open, CTL_OPEN_ADAPTER,
                                reinterpret_cast<const std::uint8_t*>(name), sizeof name, nullptr,
                                0, &count);
            continue;
        } else {
            code = kCodes[op % (sizeof kCodes / sizeof kCodes[0])];
        }
        const std::size_t available = at < size ? size - at : 0;
        auto in = (flags & 8) != 0 ? nullptr : Exact(data + at, available, inLength);
        at += std::min<std::size_t>(available, inLength);
        Tame(code, in.get(), in ? inLength : 0);
        auto out = (flags & 16) != 0 ? nullptr : Exact(nullptr, 0, outLength);
        if ((flags & 4) != 0)
            IndicateFrame(data + at, size - at);
        std::uint32_t count = 0xDEADBEEF;
        const std::uint32_t context = (flags & 2) != 0 ? kRefusedOpenContext : driver->open;
        (void)QLT_IOControl(context, code, in.get(), in ? inLength : 0, out.get(),
                            out ? outLength : 0, (flags & 1) != 0 ? &count : nullptr);
    }
    // Frames sent through the adapter pile up in its record; drop them.
    (void)quillet::ClearTestAdapterActivity(kAdapter);
    return 0;
}
