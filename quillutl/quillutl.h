#pragma once

// The capture library: the calls of CaptureLibrary over the device manager and
// the capture driver's control codes.
//
// PacketLoadDriver activates the registration "Drivers\BuiltIn\QLT" (which the
// application writes first); every adapter call goes through a device file of
// "QLT0:". Only one adapter can be open at a time: the driver binds one.
//
// PacketGetStats reads the driver's count of frames its ring refused
// (CTL_GET_DROP_COUNT) and the adapter's OID_GEN_RCV_NO_BUFFER, which a live
// adapter answers with the frames the kernel dropped before the capture read
// them.

#include "quillutl/capture_library.h"

#include <memory>

namespace quillet::quillutl {

// NDIS objects the library sets and queries.
inline constexpr std::uint32_t kOidMaximumLookahead = 0x00010105; // OID_GEN_MAXIMUM_LOOKAHEAD
inline constexpr std::uint32_t kOidCurrentPacketFilter =
    0x0001010E;                                                   // OID_GEN_CURRENT_PACKET_FILTER
inline constexpr std::uint32_t kOidCurrentLookahead = 0x0001010F; // OID_GEN_CURRENT_LOOKAHEAD
inline constexpr std::uint32_t kOidReceiveNoBuffer = 0x00020105;  // OID_GEN_RCV_NO_BUFFER

// The process's capture library.
[[nodiscard]] CaptureLibrary& Library();

// A library of its own (tests); the process's one is Library().
[[nodiscard]] std::unique_ptr<CaptureLibrary> MakeLibrary();

} // namespace quillet::quillutl
