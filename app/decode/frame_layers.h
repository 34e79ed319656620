#pragma once

// Where the layers of a captured frame are: the link header and its kind,
// the VLAN tags, the network header, the transport header and the payload
// that the application protocols read. One bounds-checked walk over the
// captured bytes, without any text: the decoders of the full level, the
// command line's structured output and the statistics start from it.
//
// Every offset counts from the frame's first captured byte, and every span
// lies within the captured bytes: a field the walk did not find captured is
// reported absent, never guessed.

#include "app/decode/ip_layers.h"
#include "base/bytes.h"
#include "base/link_kind.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillet {

inline constexpr std::uint16_t kEtherTypeIPv6 = 0x86dd;
inline constexpr std::uint16_t kEtherTypeVlan = 0x8100;    // 802.1Q
inline constexpr std::uint16_t kEtherTypeQinQ = 0x88a8;    // 802.1ad
inline constexpr std::uint16_t kEtherTypeQinQOld = 0x9100; // before 802.1ad

// True for the three tag protocol identifiers a VLAN tag starts with.
constexpr bool IsVlanTagType(std::uint16_t type) {
    return type == kEtherTypeVlan || type == kEtherTypeQinQ || type == kEtherTypeQinQOld;
}

// The VLAN tags kept by the walk; deeper tags are counted and skipped.
inline constexpr std::size_t kFrameVlanTagsKept = 8;

// No default values: the walk writes the tags it keeps, and only those
// (vlans[0, min(vlanCount, kFrameVlanTagsKept))) are ever read, so that a walk
// of an untagged frame writes nothing here.
struct VlanTag {
    std::uint32_t offset;  // of the tag protocol identifier
    std::uint16_t tagType; // 0x8100, 0x88a8 or 0x9100
    std::uint8_t priority; // 0-7
    bool dropEligible;
    std::uint16_t id; // 0-4095
};

struct FrameLayers : IpLayers {
    LinkKind link = LinkKind::Ethernet;
    // The link header, tags included, is frame bytes [0, networkOffset).
    bool linkComplete = false; // the whole link header was captured

    // Hardware addresses (addressLength 0: none in the frame). Ethernet has
    // both; a cooked header only the sender's, of 0 to 8 bytes.
    std::uint8_t addressLength = 0;
    bool hasDestinationAddress = false;
    std::uint32_t sourceAddressOffset = 0;
    std::uint32_t destinationAddressOffset = 0;

    // Every tag walked, and the first kFrameVlanTagsKept of them.
    std::uint32_t vlanCount = 0;
    std::array<VlanTag, kFrameVlanTagsKept> vlans;

    // The Ethernet type of the network layer: after the tags, the cooked
    // header's protocol, or what a loopback family or raw header stands for
    // (0x0800, 0x86dd). 0 when the link header is incomplete.
    std::uint16_t networkType = 0;
    std::uint32_t networkOffset = 0;
};

// Walks `frame` (its captured bytes) as a frame of `link`.
FrameLayers WalkFrameLayers(LinkKind link, ByteView frame);

} // namespace quillet
