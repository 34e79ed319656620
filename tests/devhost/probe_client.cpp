#include "tests/devhost/probe_client.h"

#include "abi/control_codes.h"

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace quillet::testing {

namespace wire = devmgr::wire;

bool ProbeClient::Connect(const std::string& path, std::string* why) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    primary_ = wire::Fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (::connect(primary_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0 ||
        !wire::SendPacket(primary_.Get(), wire::Encode(1, wire::Hello{}))) {
        if (why != nullptr)
            *why = std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> packet;
    wire::Message message;
    if (wire::ReceivePacket(primary_.Get(), packet, nullptr, nullptr) <= 0 ||
        wire::Decode(packet, message) != wire::DecodeError::None ||
        message.header.type != wire::MessageType::HelloReply) {
        if (why != nullptr)
            *why = "no reply to Hello";
        return false;
    }
    if (message.helloReply.status != 0) {
        if (why != nullptr)
            *why = message.helloReply.text;
        return false;
    }
    return true;
}

bool ProbeClient::MakeLane(std::size_t index) {
    if (lanes_.size() <= index)
        lanes_.resize(index + 1);
    Lane& lane = lanes_[index];
    if (lane.socket.Valid())
        return true;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    lane.socket = wire::Fd(pair[0]);
    wire::Fd theirs(pair[1]);
    lane.bulk = wire::SharedMemory::Create(wire::kLaneBulkBytes);
    const int fds[2] = {theirs.Get(), lane.bulk.Descriptor()};
    return lane.bulk.Valid() &&
           wire::SendPacket(primary_.Get(), wire::Encode(0, wire::AddLane{}), fds);
}

std::optional<wire::Reply> ProbeClient::Call(const wire::Call& call,
                                             std::span<const std::uint8_t> in,
                                             std::vector<std::uint8_t>* out, std::size_t lane,
                                             std::vector<wire::Fd>* files) {
    if (!MakeLane(lane))
        return std::nullopt;
    Lane& l = lanes_[lane];
    std::copy_n(in.begin(), std::min<std::size_t>(in.size(), l.bulk.size()), l.bulk.data());
    const std::uint32_t sequence = ++l.sequence;
    std::vector<std::uint8_t> packet;
    wire::Message message;
    if (!wire::SendPacket(l.socket.Get(), wire::Encode(sequence, call)) ||
        wire::ReceivePacket(l.socket.Get(), packet, files, nullptr) <= 0 ||
        wire::Decode(packet, message) != wire::DecodeError::None ||
        message.header.type != wire::MessageType::Reply || message.header.sequence != sequence)
        return std::nullopt;
    if (out != nullptr)
        out->assign(l.bulk.data(),
                    l.bulk.data() + std::min<std::size_t>(message.reply.outBytes, l.bulk.size()));
    return message.reply;
}

std::uint32_t ProbeClient::Load() {
    wire::Call call;
    call.operation = wire::Operation::Load;
    call.tail = std::string("libquilldrv.so") + '\0' + "QLT";
    const auto reply = Call(call);
    return reply ? reply->result : 0;
}

std::uint32_t ProbeClient::Init(std::uint32_t driver) {
    wire::Call call;
    call.operation = wire::Operation::Init;
    call.a = driver;
    call.b = wire::kInitHoldsEvent;
    const auto reply = Call(call);
    return reply ? reply->result : 0;
}

std::uint32_t ProbeClient::Open(std::uint32_t driver) {
    wire::Call call;
    call.operation = wire::Operation::Open;
    call.a = driver;
    call.b = driver::kDeviceContext;
    const auto reply = Call(call);
    return reply ? reply->result : 0;
}

std::optional<wire::Reply> ProbeClient::Control(std::uint32_t driver, std::uint32_t file,
                                                std::uint32_t code,
                                                std::span<const std::uint8_t> in,
                                                std::uint32_t outLength,
                                                std::vector<std::uint8_t>* out) {
    wire::Call call;
    call.operation = wire::Operation::IoControl;
    call.a = driver;
    call.b = file;
    call.c = code;
    call.d = static_cast<std::uint32_t>(in.size());
    call.e = outLength;
    call.f = wire::kCallWantsCount | (in.empty() ? 0 : wire::kCallHasInput) |
             (outLength == 0 ? 0 : wire::kCallHasOutput);
    return Call(call, in, out);
}

std::optional<wire::Reply> ProbeClient::OpenAdapter(std::uint32_t driver, std::uint32_t file,
                                                    const std::string& name) {
    std::vector<std::uint8_t> in;
    for (char c : name) {
        in.push_back(static_cast<std::uint8_t>(c));
        in.push_back(0);
    }
    in.push_back(0);
    in.push_back(0);
    return Control(driver, file, driver::CTL_OPEN_ADAPTER, in, 0);
}

} // namespace quillet::testing
