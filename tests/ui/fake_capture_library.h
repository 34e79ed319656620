#pragma once

// A scripted capture library for the view's tests: one adapter, frames queued by the
// test and handed to the capture thread as capture records, counts of every call the
// tests look at. Reads that find nothing return at once with 0 bytes after a short
// pause, so stops are quick.

#include "app/capture/capture_library.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace quillet::ui::testing {

class FakeCaptureLibrary final : public quillutl::CaptureLibrary {
public:
    static constexpr char16_t kAdapterName[] = u"TEST1";

    // Queues one frame; its record carries `seconds` as its time stamp.
    void QueueFrame(std::vector<std::uint8_t> frame, std::uint32_t seconds = 1700000000);

    bool PacketLoadDriver() override { return load_ok; }
    bool PacketAttachDriver(std::uint32_t) override { return true; }
    void PacketUnloadDriver() override { ++unloads; }
    std::uint32_t PacketGetLastError() override { return last_error; }
    bool PacketGetAdapterNames(char16_t* buffer, std::uint32_t* size) override;
    bool PacketCheckLoadState(std::u16string_view) override { return true; }
    quillutl::AdapterHandle PacketOpenAdapter(std::u16string_view name) override;
    void PacketCloseAdapter(quillutl::AdapterHandle adapter) override;
    void PacketSetMaxLookahead(quillutl::AdapterHandle) override {}
    bool PacketSetHwFilter(quillutl::AdapterHandle, std::uint32_t filter) override {
        hw_filter = filter;
        return true;
    }
    void PacketSetReadTimeout(quillutl::AdapterHandle, std::uint32_t) override {}
    void PacketSetBuff(quillutl::AdapterHandle, std::uint32_t) override {}
    void PacketSetNumWrites(quillutl::AdapterHandle, std::uint32_t) override {}
    bool PacketSetBpfText(quillutl::AdapterHandle, std::u16string_view, const char*, std::uint32_t,
                          std::uint32_t, std::span<char>, std::uint32_t*) override {
        return true;
    }
    bool PacketReceivePacket(quillutl::AdapterHandle adapter,
                             quillutl::PacketReceiveRequest* request, bool wait) override;
    bool PacketEnablePowerUp(quillutl::AdapterHandle, const WindowHandle* window) override {
        power_up_window = window != nullptr ? *window : 0;
        ++power_up_enables;
        return true;
    }

    bool load_ok = true;
    std::atomic<bool> open_ok{true};
    std::uint32_t last_error = 0;
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> unloads{0};
    std::atomic<int> open_adapters{0};
    std::atomic<std::uint32_t> hw_filter{0};
    std::atomic<WindowHandle> power_up_window{0};
    std::atomic<int> power_up_enables{0};

private:
    std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> records_;
};

// An Ethernet II frame carrying IPv4 and UDP from 192.168.0.1:`source_port` to
// 192.168.0.2:53, with `payload_bytes` bytes of payload.
std::vector<std::uint8_t> UdpFrame(std::uint16_t source_port, std::size_t payload_bytes = 8);

} // namespace quillet::ui::testing
