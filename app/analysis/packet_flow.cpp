#include "app/analysis/packet_flow.h"

#include <algorithm>

namespace quillet::analysis {
namespace {

constexpr std::uint32_t kTcpHeader = 20;

void CopyAddresses(ByteView frame, const FrameLayers& layers, PacketFlow& flow) {
    const std::uint32_t n = layers.networkOffset;
    const std::uint8_t* p = frame.data();
    if (layers.network == NetworkKind::IPv4 && frame.Has(n, 20)) {
        flow.network = NetworkKind::IPv4;
        std::copy_n(p + n + 12, 4, flow.ipSource.begin());
        std::copy_n(p + n + 16, 4, flow.ipDestination.begin());
    } else if (layers.network == NetworkKind::IPv6 && frame.Has(n, 40)) {
        flow.network = NetworkKind::IPv6;
        std::copy_n(p + n + 8, 16, flow.ipSource.begin());
        std::copy_n(p + n + 24, 16, flow.ipDestination.begin());
    }
}

} // namespace

std::optional<PacketFlow> ReadPacketFlow(ByteView frame, LinkKind link) {
    const FrameLayers layers = WalkFrameLayers(link, frame);
    if (!layers.linkComplete)
        return std::nullopt;
    PacketFlow flow;
    if (layers.addressLength == 6 && layers.hasDestinationAddress &&
        frame.Has(layers.sourceAddressOffset, 6) && frame.Has(layers.destinationAddressOffset, 6)) {
        flow.hasMacs = true;
        std::copy_n(frame.data() + layers.sourceAddressOffset, 6, flow.macSource.begin());
        std::copy_n(frame.data() + layers.destinationAddressOffset, 6, flow.macDestination.begin());
    }
    CopyAddresses(frame, layers, flow);
    if (flow.network == NetworkKind::None || !layers.hasPorts)
        return flow;
    const std::uint32_t t = layers.transportOffset;
    if (layers.transportProtocol == kIpProtocolTcp) {
        // Follow stream needs the sequence number and flags: a TCP header cut
        // before them is no TCP segment to follow.
        if (!frame.Has(t, kTcpHeader) || t + kTcpHeader > layers.networkEnd)
            return flow;
        flow.transport = TransportKind::Tcp;
        flow.sequence = LoadBe32(frame.data() + t + 4);
        flow.tcpFlags = frame.data()[t + 13];
    } else if (layers.transportProtocol == kIpProtocolUdp) {
        flow.transport = TransportKind::Udp;
    } else {
        return flow;
    }
    flow.sourcePort = layers.sourcePort;
    flow.destinationPort = layers.destinationPort;
    const ByteView payload = PayloadOf(layers, frame);
    flow.payload = std::span<const std::uint8_t>(payload.data(), payload.size());
    return flow;
}

} // namespace quillet::analysis
