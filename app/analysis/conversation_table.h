#pragma once

// Conversations and endpoints: the packets and bytes between each pair of
// addresses (Ethernet, IPv4, IPv6) or address-and-port pairs (TCP, UDP), each
// way, with the times of the first and last packet; and the same per address.
// Bytes are the frames' lengths on the wire. The caller feeds stored packets
// in slices; the tables grow as they come.

#include "app/analysis/packet_flow.h"
#include "app/capture/packet_entry.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillet::analysis {

enum class ConversationLayer : std::uint8_t { Ethernet, Ipv4, Ipv6, Tcp, Udp };
inline constexpr std::size_t kConversationLayers = 5;

// One end: a hardware address (first 6 bytes, network None), an IPv4 address
// (first 4) or an IPv6 address; the port for TCP and UDP.
struct ConversationEnd {
    NetworkKind network = NetworkKind::None;
    IpAddress address{};
    std::uint16_t port = 0;

    friend bool operator==(const ConversationEnd&, const ConversationEnd&) = default;
    friend auto operator<=>(const ConversationEnd&, const ConversationEnd&) = default;
};

// Microseconds since 1970.
using PacketTime = std::uint64_t;

struct Conversation {
    ConversationLayer layer = ConversationLayer::Ethernet;
    // `a` is the lower end, so each pair has one entry whichever way it talks.
    ConversationEnd a;
    ConversationEnd b;
    std::uint64_t packetsAToB = 0;
    std::uint64_t bytesAToB = 0;
    std::uint64_t packetsBToA = 0;
    std::uint64_t bytesBToA = 0;
    PacketTime first = 0;
    PacketTime last = 0;
};

struct Endpoint {
    ConversationLayer layer = ConversationLayer::Ethernet;
    ConversationEnd end;
    std::uint64_t packetsSent = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t packetsReceived = 0;
    std::uint64_t bytesReceived = 0;
};

class ConversationTable {
public:
    void AddPacket(const PacketEntry& entry);
    void AddFrame(ByteView frame, std::uint32_t wireLength, PacketTime time,
                  LinkKind link = LinkKind::Ethernet);

    // In the order the conversations were first seen.
    [[nodiscard]] const std::vector<Conversation>& Conversations(ConversationLayer layer) const;
    [[nodiscard]] const std::vector<Endpoint>& Endpoints(ConversationLayer layer) const;

    void Clear();

private:
    struct PairKey {
        ConversationEnd a;
        ConversationEnd b;
        friend bool operator==(const PairKey&, const PairKey&) = default;
    };
    struct EndHash {
        std::size_t operator()(const ConversationEnd& end) const;
    };
    struct PairHash {
        std::size_t operator()(const PairKey& key) const;
    };
    struct Layer {
        std::vector<Conversation> conversations;
        std::unordered_map<PairKey, std::size_t, PairHash> conversationAt;
        std::vector<Endpoint> endpoints;
        std::unordered_map<ConversationEnd, std::size_t, EndHash> endpointAt;
    };

    void Count(ConversationLayer layer, const ConversationEnd& source,
               const ConversationEnd& destination, std::uint32_t wireLength, PacketTime time);
    Endpoint& EndpointOf(Layer& layer, ConversationLayer kind, const ConversationEnd& end);

    std::array<Layer, kConversationLayers> layers_;
};

// The end's text: "0:a:95:9d:68:16", "192.168.0.5", "2001:db8::1", with
// ":port" behind an IPv4 address and " port" behind an IPv6 one for TCP and UDP.
[[nodiscard]] std::string ConversationEndText(ConversationLayer layer, const ConversationEnd& end);
// The address alone.
[[nodiscard]] std::string AddressText(const ConversationEnd& end);

// The capture library's filter text that keeps exactly the conversation's
// packets, both ways ("ether host A and ether host B", "tcp and ((src host A
// and src port 1 and dst host B and dst port 2) or (...))").
[[nodiscard]] std::string ConversationFilterText(const Conversation& conversation);
// ... and the endpoint's packets, sent or received.
[[nodiscard]] std::string EndpointFilterText(const Endpoint& endpoint);

} // namespace quillet::analysis
