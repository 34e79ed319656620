#pragma once

// The capture library's calls as the application relies on them. The
// application reaches the capture driver only through these; quillutl
// implements them over the driver's control codes (quillutl/quillutl.h gives
// its instance), and tests put fakes in their place. The names live in their
// own namespace, quillet::quillutl, apart from the application's.
//
// Flags are bool (true for success). Adapter names and the adapter list are
// 16-bit texts; the filter text is 8-bit ANSI text. PacketReceivePacket runs on
// the capture thread, every other call on the interface thread.

#include "platform/kernel/window_messages.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillet::quillutl {

// An open adapter. Opaque: each implementation hands out its own objects
// behind it. Null means no adapter.
using AdapterHandle = void*;

// The receive request: buffer, its length, the bytes received (set by the
// call) and a reserved word that stays 0. The buffer address is pointer-sized,
// the three counts 32-bit.
struct PacketReceiveRequest {
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    std::uint32_t bytesReceived = 0;
    std::uint32_t reserved = 0;
};

// The application's values for the calls.
inline constexpr std::uint32_t kAdapterNamesCharacters = 1024; // PacketGetAdapterNames buffer
inline constexpr std::uint32_t kHwFilterPromiscuous = 0x20;    // NDIS_PACKET_TYPE_PROMISCUOUS
inline constexpr std::uint32_t kHwFilterAllLocal = 0x80;       // NDIS_PACKET_TYPE_ALL_LOCAL
inline constexpr std::uint32_t kCaptureReadTimeoutMs = 1000;
inline constexpr std::uint32_t kCaptureDriverBufferBytes = 524288;
inline constexpr std::uint32_t kCaptureNumWrites = 1;
inline constexpr std::uint32_t kReceiveBufferBytes = 65536;

// PacketSetBpfText: the mode word, the message buffer and the error word.
inline constexpr std::uint32_t kBpfModeTestOnly = 0; // compile only (snapshot length 0)
inline constexpr std::uint32_t kBpfModeInstall = 1;  // compile and install
inline constexpr std::size_t kFilterMessageBytes = 256;
inline constexpr std::uint32_t kFilterErrorPreset = 1024;
inline constexpr std::uint32_t kFilterErrorMessage = 2;        // the buffer holds the message
inline constexpr std::uint32_t kFilterErrorSyntax = 3;         // syntax error
inline constexpr std::uint32_t kFilterErrorNoMemory = 4;       // out of memory
inline constexpr std::uint32_t kFilterErrorNoNetType = 5;      // no network type
inline constexpr std::uint32_t kFilterErrorNoNetInfo = 6;      // no network information
inline constexpr std::uint32_t kFilterErrorUnknownNetmask = 7; // unrecognised netmask

// PacketGetLastError after PacketLoadDriver while the driver is active already.
inline constexpr std::uint32_t kPacketErrorDriverActive = 2404;

// The notice the window given to PacketEnablePowerUp receives after a resume.
inline constexpr std::uint32_t kPowerUpNoticeMessage = kWmUser + 1; // 0x0401

// What a capture lost, counted since the adapter was opened: frames that
// passed the filter but found no room in the driver's buffer, and frames the
// kernel dropped before the adapter could indicate them (0 where the adapter
// cannot tell).
struct PacketStats {
    std::uint64_t driverDropped = 0;
    std::uint64_t kernelDropped = 0;
};

class CaptureLibrary {
public:
    virtual ~CaptureLibrary() = default;

    // Loads and activates the driver ("QLT0:"). After a failure PacketGetLastError
    // gives 2404 when the driver is active already.
    virtual bool PacketLoadDriver() = 0;
    // Attaches to the active driver with the device handle from its active key.
    virtual bool PacketAttachDriver(std::uint32_t deviceHandle) = 0;
    // Deactivates the driver this library loaded or attached to.
    virtual void PacketUnloadDriver() = 0;
    // The 32-bit code of the last failure.
    [[nodiscard]] virtual std::uint32_t PacketGetLastError() = 0;

    // Fills `buffer` (zeroed by the caller, `*size` characters, preset to 1024)
    // with NUL-terminated entries "description|name"; an empty entry ends the
    // list. `*size` becomes the characters written.
    virtual bool PacketGetAdapterNames(char16_t* buffer, std::uint32_t* size) = 0;
    // True when the adapter can be opened (the driver is there and knows it).
    virtual bool PacketCheckLoadState(std::u16string_view adapterName) = 0;
    // Opens the adapter; a whole list entry "description|name" is accepted too.
    virtual AdapterHandle PacketOpenAdapter(std::u16string_view adapterName) = 0;
    virtual void PacketCloseAdapter(AdapterHandle adapter) = 0;

    virtual void PacketSetMaxLookahead(AdapterHandle adapter) = 0;
    // 0x20 (promiscuous) or 0x80 (all local).
    virtual bool PacketSetHwFilter(AdapterHandle adapter, std::uint32_t filter) = 0;
    virtual void PacketSetReadTimeout(AdapterHandle adapter, std::uint32_t milliseconds) = 0;
    virtual void PacketSetBuff(AdapterHandle adapter, std::uint32_t bytes) = 0;
    virtual void PacketSetNumWrites(AdapterHandle adapter, std::uint32_t writes) = 0;

    // Compiles `filterText` (NUL-terminated ANSI text) for the adapter; with
    // mode word 1 installs it, so that non-matching frames are dropped and
    // accepted ones cut to `snapshotLength`. On failure `*errorWord` (preset to
    // 1024 by the caller) holds one of kFilterError* or another value, and
    // `message` (zeroed by the caller, 256 bytes) may hold a NUL-terminated text.
    virtual bool PacketSetBpfText(AdapterHandle adapter, std::u16string_view adapterName,
                                  const char* filterText, std::uint32_t snapshotLength,
                                  std::uint32_t mode, std::span<char> message,
                                  std::uint32_t* errorWord) = 0;

    // Reads whole capture records into the request's buffer (wait = true: wait up
    // to the read timeout). bytesReceived counts the record bytes at the buffer's
    // start; a timed-out read succeeds with 0 bytes.
    virtual bool PacketReceivePacket(AdapterHandle adapter, PacketReceiveRequest* request,
                                     bool wait) = 0;

    // After the device resumes, the window `*window` gets kPowerUpNoticeMessage.
    virtual bool PacketEnablePowerUp(AdapterHandle adapter, const WindowHandle* window) = 0;

    // Fills `*stats` with the open adapter's losses. May run on any thread,
    // also while PacketReceivePacket waits. False (stats untouched) when the
    // adapter is not open or the driver cannot tell; a library without the
    // counters never succeeds.
    virtual bool PacketGetStats(AdapterHandle /*adapter*/, PacketStats* /*stats*/) { return false; }
    // The longest frame the open adapter indicates, MAC header included
    // (OID_GEN_MAXIMUM_LOOKAHEAD plus 14); 0 when it cannot tell.
    virtual std::uint32_t PacketGetMaxFrameLength(AdapterHandle /*adapter*/) { return 0; }
};

} // namespace quillet::quillutl
