#pragma once

// Status values of the NDIS layer. Operations that complete later return
// NDIS_STATUS_PENDING and report the final status through the protocol's
// matching completion handler.

#include <cstdint>

namespace quillet {

using NdisStatus = std::uint32_t;

inline constexpr NdisStatus NDIS_STATUS_SUCCESS = 0x00000000;
inline constexpr NdisStatus NDIS_STATUS_PENDING = 0x00000103;
inline constexpr NdisStatus NDIS_STATUS_NOT_RECOGNIZED = 0x00010001;
inline constexpr NdisStatus NDIS_STATUS_NOT_COPIED = 0x00010002;
inline constexpr NdisStatus NDIS_STATUS_NOT_ACCEPTED = 0x00010003;

// General status indications (StatusHandler).
inline constexpr NdisStatus NDIS_STATUS_RESET_START = 0x40010004;
inline constexpr NdisStatus NDIS_STATUS_RESET_END = 0x40010005;
inline constexpr NdisStatus NDIS_STATUS_MEDIA_CONNECT = 0x4001000B;
inline constexpr NdisStatus NDIS_STATUS_MEDIA_DISCONNECT = 0x4001000C;

inline constexpr NdisStatus NDIS_STATUS_FAILURE = 0xC0000001;
inline constexpr NdisStatus NDIS_STATUS_RESOURCES = 0xC000009A;
inline constexpr NdisStatus NDIS_STATUS_NOT_SUPPORTED = 0xC00000BB;
inline constexpr NdisStatus NDIS_STATUS_CLOSING = 0xC0010002;
inline constexpr NdisStatus NDIS_STATUS_BAD_VERSION = 0xC0010004;
inline constexpr NdisStatus NDIS_STATUS_BAD_CHARACTERISTICS = 0xC0010005;
inline constexpr NdisStatus NDIS_STATUS_ADAPTER_NOT_FOUND = 0xC0010006;
inline constexpr NdisStatus NDIS_STATUS_OPEN_FAILED = 0xC0010007;
inline constexpr NdisStatus NDIS_STATUS_DEVICE_FAILED = 0xC0010008;
inline constexpr NdisStatus NDIS_STATUS_MULTICAST_FULL = 0xC0010009;
inline constexpr NdisStatus NDIS_STATUS_INVALID_PACKET = 0xC001000F;
inline constexpr NdisStatus NDIS_STATUS_ADAPTER_NOT_OPEN = 0xC0010012;
inline constexpr NdisStatus NDIS_STATUS_INVALID_LENGTH = 0xC0010014;
inline constexpr NdisStatus NDIS_STATUS_INVALID_DATA = 0xC0010015;
inline constexpr NdisStatus NDIS_STATUS_BUFFER_TOO_SHORT = 0xC0010016;
inline constexpr NdisStatus NDIS_STATUS_INVALID_OID = 0xC0010017;
inline constexpr NdisStatus NDIS_STATUS_ADAPTER_REMOVED = 0xC0010018;
inline constexpr NdisStatus NDIS_STATUS_UNSUPPORTED_MEDIA = 0xC0010019;

} // namespace quillet
