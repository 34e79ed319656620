#include "app/analysis/conversation_table.h"

#include "app/decode/address_text.h"
#include "app/decode/ipv6_text.h"

#include <algorithm>

namespace quillet::analysis {
namespace {

std::size_t Index(ConversationLayer layer) {
    return static_cast<std::size_t>(layer);
}

ConversationEnd MacEnd(const MacAddress& mac) {
    ConversationEnd end;
    std::copy(mac.begin(), mac.end(), end.address.begin());
    return end;
}

ConversationEnd IpEnd(NetworkKind network, const IpAddress& address, std::uint16_t port = 0) {
    ConversationEnd end;
    end.network = network;
    end.address = address;
    if (network == NetworkKind::IPv4)
        std::fill(end.address.begin() + 4, end.address.end(), 0);
    end.port = port;
    return end;
}

// The filter words of one end: "ether host A", "ip host A", "ip6 host A", and
// for TCP and UDP the host and port ("host A and port 80") with `direction`
// ("src " or "dst ") before each.
std::string EndWords(ConversationLayer layer, const ConversationEnd& end, const char* direction) {
    const std::string address = AddressText(end);
    const std::string dir = direction;
    switch (layer) {
    case ConversationLayer::Ethernet:
        return "ether " + dir + "host " + address;
    case ConversationLayer::Ipv4:
        return "ip " + dir + "host " + address;
    case ConversationLayer::Ipv6:
        return "ip6 " + dir + "host " + address;
    case ConversationLayer::Tcp:
    case ConversationLayer::Udp:
        break;
    }
    return dir + "host " + address + " and " + dir + "port " + std::to_string(end.port);
}

std::string TransportWord(ConversationLayer layer, NetworkKind network) {
    const std::string transport = layer == ConversationLayer::Tcp ? "tcp" : "udp";
    // "ip6 and tcp" keeps an IPv4 and an IPv6 conversation of the same ports apart.
    return (network == NetworkKind::IPv6 ? "ip6 and " : "ip and ") + transport;
}

} // namespace

std::size_t ConversationTable::EndHash::operator()(const ConversationEnd& end) const {
    std::size_t h = static_cast<std::size_t>(end.network) * 1099511628211u + end.port;
    for (const std::uint8_t b : end.address)
        h = h * 1099511628211u ^ b;
    return h;
}

std::size_t ConversationTable::PairHash::operator()(const PairKey& key) const {
    const EndHash end;
    return end(key.a) * 31 + end(key.b);
}

void ConversationTable::AddPacket(const PacketEntry& entry) {
    const CaptureRecordHeader header = entry.Header();
    const PacketTime time = static_cast<PacketTime>(header.seconds) * 1000000 + header.microseconds;
    AddFrame(ByteView(entry.Captured()), header.wireLength, time, header.link);
}

void ConversationTable::AddFrame(ByteView frame, std::uint32_t wireLength, PacketTime time,
                                 LinkKind link) {
    const auto layers = ReadPacketFlow(frame, link);
    if (!layers)
        return;
    if (layers->hasMacs)
        Count(ConversationLayer::Ethernet, MacEnd(layers->macSource),
              MacEnd(layers->macDestination), wireLength, time);
    if (layers->network == NetworkKind::None)
        return;
    const ConversationLayer ipLayer =
        layers->network == NetworkKind::IPv4 ? ConversationLayer::Ipv4 : ConversationLayer::Ipv6;
    Count(ipLayer, IpEnd(layers->network, layers->ipSource),
          IpEnd(layers->network, layers->ipDestination), wireLength, time);
    if (layers->transport == TransportKind::None)
        return;
    const ConversationLayer transportLayer =
        layers->transport == TransportKind::Tcp ? ConversationLayer::Tcp : ConversationLayer::Udp;
    Count(transportLayer, IpEnd(layers->network, layers->ipSource, layers->sourcePort),
          IpEnd(layers->network, layers->ipDestination, layers->destinationPort), wireLength, time);
}

void ConversationTable::Count(ConversationLayer kind, const ConversationEnd& source,
                              const ConversationEnd& destination, std::uint32_t wireLength,
                              PacketTime time) {
    Layer& layer = layers_[Index(kind)];
    const bool sourceIsA = !(destination < source);
    const PairKey key{sourceIsA ? source : destination, sourceIsA ? destination : source};
    auto [slot, fresh] = layer.conversationAt.try_emplace(key, layer.conversations.size());
    if (fresh) {
        Conversation conversation;
        conversation.layer = kind;
        conversation.a = key.a;
        conversation.b = key.b;
        conversation.first = time;
        conversation.last = time;
        layer.conversations.push_back(conversation);
    }
    Conversation& c = layer.conversations[slot->second];
    if (sourceIsA) {
        c.packetsAToB += 1;
        c.bytesAToB += wireLength;
    } else {
        c.packetsBToA += 1;
        c.bytesBToA += wireLength;
    }
    c.first = std::min(c.first, time);
    c.last = std::max(c.last, time);

    Endpoint& sender = EndpointOf(layer, kind, source);
    sender.packetsSent += 1;
    sender.bytesSent += wireLength;
    Endpoint& receiver = EndpointOf(layer, kind, destination);
    receiver.packetsReceived += 1;
    receiver.bytesReceived += wireLength;
}

Endpoint& ConversationTable::EndpointOf(Layer& layer, ConversationLayer kind,
                                        const ConversationEnd& end) {
    auto [slot, fresh] = layer.endpointAt.try_emplace(end, layer.endpoints.size());
    if (fresh) {
        Endpoint endpoint;
        endpoint.layer = kind;
        endpoint.end = end;
        layer.endpoints.push_back(endpoint);
    }
    return layer.endpoints[slot->second];
}

const std::vector<Conversation>& ConversationTable::Conversations(ConversationLayer layer) const {
    return layers_[Index(layer)].conversations;
}

const std::vector<Endpoint>& ConversationTable::Endpoints(ConversationLayer layer) const {
    return layers_[Index(layer)].endpoints;
}

void ConversationTable::Clear() {
    layers_ = {};
}

std::string AddressText(const ConversationEnd& end) {
    if (end.network == NetworkKind::IPv4)
        return DottedDecimalText(end.address.data());
    if (end.network == NetworkKind::IPv6)
        return std::string(IPv6Text(end.address.data()).View());
    return std::string(HardwareAddressText(end.address.data()));
}

std::string ConversationEndText(ConversationLayer layer, const ConversationEnd& end) {
    std::string text = AddressText(end);
    if (layer != ConversationLayer::Tcp && layer != ConversationLayer::Udp)
        return text;
    // An IPv6 address holds colons of its own: its port goes after a blank.
    text += end.network == NetworkKind::IPv6 ? " " : ":";
    text += std::to_string(end.port);
    return text;
}

std::string ConversationFilterText(const Conversation& conversation) {
    const ConversationLayer layer = conversation.layer;
    if (layer == ConversationLayer::Tcp || layer == ConversationLayer::Udp) {
        return TransportWord(layer, conversation.a.network) + " and ((" +
               EndWords(layer, conversation.a, "src ") + " and " +
               EndWords(layer, conversation.b, "dst ") + ") or (" +
               EndWords(layer, conversation.b, "src ") + " and " +
               EndWords(layer, conversation.a, "dst ") + "))";
    }
    if (conversation.a == conversation.b)
        return EndWords(layer, conversation.a, "");
    return EndWords(layer, conversation.a, "") + " and " + EndWords(layer, conversation.b, "");
}

std::string EndpointFilterText(const Endpoint& endpoint) {
    const ConversationLayer layer = endpoint.layer;
    // The address and the port on the same side: "host A and port 80" would
    // also keep A's packets to someone else's port 80.
    if (layer == ConversationLayer::Tcp || layer == ConversationLayer::Udp)
        return TransportWord(layer, endpoint.end.network) + " and ((" +
               EndWords(layer, endpoint.end, "src ") + ") or (" +
               EndWords(layer, endpoint.end, "dst ") + "))";
    return EndWords(layer, endpoint.end, "");
}

} // namespace quillet::analysis
