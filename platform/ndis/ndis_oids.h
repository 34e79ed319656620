#pragma once

// Object identifiers answered by NdisRequest, the packet filter bits of
// OID_GEN_CURRENT_PACKET_FILTER and the media types of NdisOpenAdapter.

#include <cstdint>

namespace quillet {

using NdisOid = std::uint32_t;

// General objects. Values are 32-bit little-endian unless noted.
inline constexpr NdisOid OID_GEN_SUPPORTED_LIST = 0x00010101;     // array of u32
inline constexpr NdisOid OID_GEN_HARDWARE_STATUS = 0x00010102;    // 0 ready
inline constexpr NdisOid OID_GEN_MEDIA_SUPPORTED = 0x00010103;    // NdisMedium
inline constexpr NdisOid OID_GEN_MEDIA_IN_USE = 0x00010104;       // NdisMedium
inline constexpr NdisOid OID_GEN_MAXIMUM_LOOKAHEAD = 0x00010105;  // bytes
inline constexpr NdisOid OID_GEN_MAXIMUM_FRAME_SIZE = 0x00010106; // bytes after the MAC header
inline constexpr NdisOid OID_GEN_LINK_SPEED = 0x00010107;         // units of 100 bit/s
inline constexpr NdisOid OID_GEN_TRANSMIT_BUFFER_SPACE = 0x00010108;
inline constexpr NdisOid OID_GEN_RECEIVE_BUFFER_SPACE = 0x00010109;
inline constexpr NdisOid OID_GEN_VENDOR_DESCRIPTION = 0x0001010D;    // 8-bit text, terminated
inline constexpr NdisOid OID_GEN_CURRENT_PACKET_FILTER = 0x0001010E; // NDIS_PACKET_TYPE_* bits
inline constexpr NdisOid OID_GEN_CURRENT_LOOKAHEAD = 0x0001010F;     // bytes
inline constexpr NdisOid OID_GEN_MAXIMUM_TOTAL_SIZE = 0x00010111;    // bytes with MAC header
inline constexpr NdisOid OID_GEN_MAC_OPTIONS = 0x00010113;
inline constexpr NdisOid OID_GEN_MEDIA_CONNECT_STATUS = 0x00010114; // 0 connected, 1 not

// Statistics.
inline constexpr NdisOid OID_GEN_XMIT_OK = 0x00020101;
inline constexpr NdisOid OID_GEN_RCV_OK = 0x00020102;
// Frames the adapter could not hand up for lack of room: on a live adapter
// the frames the kernel dropped before the capture read them.
inline constexpr NdisOid OID_GEN_RCV_NO_BUFFER = 0x00020105;

// 802.3 objects.
inline constexpr NdisOid OID_802_3_PERMANENT_ADDRESS = 0x01010101; // 6 bytes
inline constexpr NdisOid OID_802_3_CURRENT_ADDRESS = 0x01010102;   // 6 bytes
inline constexpr NdisOid OID_802_3_MULTICAST_LIST = 0x01010103;    // n * 6 bytes
inline constexpr NdisOid OID_802_3_MAXIMUM_LIST_SIZE = 0x01010104;

inline constexpr std::uint32_t kNdisMediaStateConnected = 0;
inline constexpr std::uint32_t kNdisMediaStateDisconnected = 1;

// Packet filter bits (OID_GEN_CURRENT_PACKET_FILTER). While a binding's filter
// is 0 it is indicated nothing.
inline constexpr std::uint32_t NDIS_PACKET_TYPE_DIRECTED = 0x00000001;
inline constexpr std::uint32_t NDIS_PACKET_TYPE_MULTICAST = 0x00000002;
inline constexpr std::uint32_t NDIS_PACKET_TYPE_ALL_MULTICAST = 0x00000004;
inline constexpr std::uint32_t NDIS_PACKET_TYPE_BROADCAST = 0x00000008;
inline constexpr std::uint32_t NDIS_PACKET_TYPE_SOURCE_ROUTING = 0x00000010;
inline constexpr std::uint32_t NDIS_PACKET_TYPE_PROMISCUOUS = 0x00000020;
inline constexpr std::uint32_t NDIS_PACKET_TYPE_SMT = 0x00000040;
inline constexpr std::uint32_t NDIS_PACKET_TYPE_ALL_LOCAL = 0x00000080;

enum class NdisMedium : std::uint32_t {
    Medium802_3 = 0,
    Medium802_5 = 1,
    Fddi = 2,
    Wan = 3,
    LocalTalk = 4,
    Dix = 5,
    ArcnetRaw = 6,
    Arcnet878_2 = 7,
    Atm = 8,
    WirelessWan = 9,
    Irda = 10,
};

} // namespace quillet
