#include "fake_capture_library.h"

#include "driver/capture_record.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace quillet::ui::testing {

void FakeCaptureLibrary::QueueFrame(std::vector<std::uint8_t> frame, std::uint32_t seconds) {
    CaptureRecordHeader header;
    header.seconds = seconds;
    header.microseconds = 250;
    header.capturedLength = static_cast<std::uint32_t>(frame.size());
    header.wireLength = header.capturedLength;
    std::vector<std::uint8_t> record(CaptureRecordStride(frame.size()), 0);
    StoreCaptureRecordHeader(record.data(), header);
    std::memcpy(record.data() + kCaptureRecordHeaderSize, frame.data(), frame.size());
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
}

bool FakeCaptureLibrary::PacketGetAdapterNames(char16_t* buffer, std::uint32_t* size) {
    const std::u16string entry = std::u16string(u"Test adapter|") + kAdapterName;
    if (*size < entry.size() + 2) {
        return false;
    }
    std::memcpy(buffer, entry.data(), entry.size() * sizeof(char16_t));
    buffer[entry.size()] = 0;
    buffer[entry.size() + 1] = 0;
    *size = static_cast<std::uint32_t>(entry.size() + 2);
    return true;
}

quillutl::AdapterHandle FakeCaptureLibrary::PacketOpenAdapter(std::u16string_view) {
    ++opens;
    if (!open_ok) {
        return nullptr;
    }
    ++open_adapters;
    return this;
}

void FakeCaptureLibrary::PacketCloseAdapter(quillutl::AdapterHandle adapter) {
    if (adapter != nullptr) {
        ++closes;
        --open_adapters;
    }
}

bool FakeCaptureLibrary::PacketReceivePacket(quillutl::AdapterHandle,
                                             quillutl::PacketReceiveRequest* request, bool) {
    request->bytesReceived = 0;
    {
        std::lock_guard lock(mutex_);
        while (!records_.empty() &&
               request->bytesReceived + records_.front().size() <= request->length) {
            const auto& record = records_.front();
            std::memcpy(request->buffer + request->bytesReceived, record.data(), record.size());
            request->bytesReceived += static_cast<std::uint32_t>(record.size());
            records_.pop_front();
        }
    }
    if (request->bytesReceived == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<std::uint8_t> UdpFrame(std::uint16_t source_port, std::size_t payload_bytes) {
    std::vector<std::uint8_t> f = {
        0x00, 0x11, 0x22, 0x33, 0x44, 0x55, // destination MAC
        0x00, 0x66, 0x77, 0x88, 0x99, 0xaa, // source MAC
        0x08, 0x00,                         // IPv4
    };
    const std::uint16_t ip_length = static_cast<std::uint16_t>(20 + 8 + payload_bytes);
    const std::uint8_t ip[20] = {0x45,
                                 0,
                                 std::uint8_t(ip_length >> 8),
                                 std::uint8_t(ip_length),
                                 0x12,
                                 0x34,
                                 0,
                                 0,
                                 64,
                                 17,
                                 0,
                                 0,
                                 192,
                                 168,
                                 0,
                                 1,
                                 192,
                                 168,
                                 0,
                                 2};
    f.insert(f.end(), ip, ip + 20);
    std::uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) {
        sum += (f[14 + i] << 8) | f[14 + i + 1];
    }
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    f[14 + 10] = static_cast<std::uint8_t>(~sum >> 8);
    f[14 + 11] = static_cast<std::uint8_t>(~sum);
    const std::uint16_t udp_length = static_cast<std::uint16_t>(8 + payload_bytes);
    const std::uint8_t udp[8] = {std::uint8_t(source_port >> 8), std::uint8_t(source_port), 0, 53,
                                 std::uint8_t(udp_length >> 8),  std::uint8_t(udp_length),  0, 0};
    f.insert(f.end(), udp, udp + 8);
    for (std::size_t i = 0; i < payload_bytes; ++i) {
        f.push_back(static_cast<std::uint8_t>('a' + i % 26));
    }
    return f;
}

} // namespace quillet::ui::testing
