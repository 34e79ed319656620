#include "app/decode/application/ntp.h"

#include <cstring>

namespace quillet {
namespace {

std::uint64_t LoadBe64(const std::uint8_t* p) {
    return (static_cast<std::uint64_t>(LoadBe32(p)) << 32) | LoadBe32(p + 4);
}

} // namespace

bool ParseNtp(ByteView message, NtpMessage& out) {
    if (message.size() == 0)
        return false;
    const std::uint8_t* p = message.data();
    out.status = AppStatus::Complete;
    out.leap = static_cast<std::uint8_t>(p[0] >> 6);
    out.version = static_cast<std::uint8_t>((p[0] >> 3) & 7);
    out.mode = static_cast<std::uint8_t>(p[0] & 7);
    out.hasHeader = false;
    // Control and private messages have headers of their own; only the
    // first byte is shared.
    if (out.mode == kNtpModeControl || out.mode == kNtpModePrivate)
        return true;
    if (!message.Has(0, kNtpHeaderLength)) {
        out.status = AppStatus::Cut;
        return true;
    }
    out.hasHeader = true;
    out.stratum = p[1];
    out.poll = static_cast<std::int8_t>(p[2]);
    out.precision = static_cast<std::int8_t>(p[3]);
    out.rootDelay = LoadBe32(p + 4);
    out.rootDispersion = LoadBe32(p + 8);
    std::memcpy(out.referenceId, p + 12, 4);
    out.referenceTime = LoadBe64(p + 16);
    out.originTime = LoadBe64(p + 24);
    out.receiveTime = LoadBe64(p + 32);
    out.transmitTime = LoadBe64(p + 40);
    return true;
}

std::string_view NtpModeName(std::uint8_t mode) {
    static constexpr std::string_view kNames[] = {
        "reserved", "symmetric active", "symmetric passive", "client",
        "server",   "broadcast",        "control",           "private"};
    return kNames[mode & 7];
}

} // namespace quillet
