#pragma once

// The capture driver's control interface as its clients see it: the control
// codes of QLT_IOControl, the context values of the entry points, the named
// objects and the little-endian OID request record. Everything here is part of
// the contract between the driver and the capture library.

#include <cstdint>

namespace quillet::driver {

// Control codes of QLT_IOControl. A 32-bit input is a little-endian value at
// the start of the input buffer.
inline constexpr std::uint32_t CTL_SET_MIN_TO_COPY = 7414;  // 0x1CF6, in: u32 bytes
inline constexpr std::uint32_t CTL_GET_EVENT_NAME = 7415;   // 0x1CF7, out: >= 32 bytes
inline constexpr std::uint32_t CTL_SET_READ_TIMEOUT = 7416; // 0x1CF8, in: u32 ms
inline constexpr std::uint32_t CTL_NOP = 7417;              // 0x1CF9
inline constexpr std::uint32_t CTL_OPEN_ADAPTER = 7419;     // 0x1CFB, in: UTF-16 name + NUL
inline constexpr std::uint32_t CTL_CLOSE_ADAPTER = 7420;    // 0x1CFC
inline constexpr std::uint32_t CTL_SET_FILTER = 9030;       // 0x2346, in: 8-byte instructions
inline constexpr std::uint32_t CTL_READ_RECORDS = 9032;     // 0x2348, out: capture records
inline constexpr std::uint32_t CTL_SEND_FRAME = 9033;       // 0x2349, in: one frame
// CTL_GET_ADAPTER_NAMES: the output length is the buffer's size in bytes, as
// for every other code; the list fills at most length / 2 characters and the
// count reports characters.
inline constexpr std::uint32_t CTL_GET_ADAPTER_NAMES = 9034;    // 0x234A, out: UTF-16 list
inline constexpr std::uint32_t CTL_RESET_ADAPTER = 9038;        // 0x234E
inline constexpr std::uint32_t CTL_SET_OID = 9100;              // 0x238C, in/out: OidRecord
inline constexpr std::uint32_t CTL_QUERY_OID = 9101;            // 0x238D, in/out: OidRecord
inline constexpr std::uint32_t CTL_SET_BUFFER_SIZE = 9592;      // 0x2578, in: u32 bytes
inline constexpr std::uint32_t CTL_SET_NOTIFY_WINDOW = 65537;   // 0x10001, in: u32 window
inline constexpr std::uint32_t CTL_CLEAR_NOTIFY_WINDOW = 65538; // 0x10002
// CTL_GET_DROP_COUNT needs a binding and an output of at least 4 bytes: it
// writes the number of frames that passed the binding's program but found no
// room in its ring (u32, since the binding opened, wrapping at 2^32), count 4,
// result 1. Output absent or shorter than 4 bytes: count 0, result 0.
inline constexpr std::uint32_t CTL_GET_DROP_COUNT = 65539; // 0x10003, out: u32 frames
inline constexpr std::uint32_t kDropCountOutputBytes = 4;

// Context values of the entry points.
inline constexpr std::uint32_t kDeviceContext = 0x4545;          // QLT_Init's result
inline constexpr std::uint32_t kOpenContext = 0xA5A5;            // an accepted QLT_Open
inline constexpr std::uint32_t kRefusedOpenContext = 0xFFFFFFFF; // a refused QLT_Open

// CTL_SET_READ_TIMEOUT with this value: a read never waits.
inline constexpr std::uint32_t kReadNeverWaits = 0xFFFFFFFF;

// Named objects. The application creates the first before it activates the
// driver; the driver initialises only while it exists. The second is the read
// event of the open binding, named to clients by CTL_GET_EVENT_NAME.
inline constexpr char16_t kApplicationEventName[] = u"_@QUILLETV22@_";
inline constexpr char16_t kReadEventName[] = u"QLT0EV00";
// CTL_GET_EVENT_NAME needs an output of at least this many bytes and reports
// this many characters (the terminator not counted).
inline constexpr std::uint32_t kEventNameOutputBytes = 32;
inline constexpr std::uint32_t kEventNameCharacters = 8;

// CTL_READ_RECORDS refuses output buffers shorter than this.
inline constexpr std::uint32_t kMinimumReadBuffer = 14;

// The resume notice posted to the window given by CTL_SET_NOTIFY_WINDOW.
inline constexpr std::uint32_t kResumeNoticeMessage = 0x0401; // WM_USER + 1

// OidRecord, the buffer of CTL_SET_OID and CTL_QUERY_OID (little-endian):
//   0  u32  Oid
//   4  u32  Length: data bytes; after a failed request the NDIS status instead
//   8  ...  data: the value to set, or room for the queried value
// Input and output lengths must be equal and at least Length + 11.
inline constexpr std::uint32_t kOidRecordHeaderSize = 8;
inline constexpr std::uint32_t kOidRecordSlack = 11;

// NDIS status values the driver reports.
inline constexpr std::uint32_t kNdisStatusSuccess = 0;
inline constexpr std::uint32_t kNdisStatusPending = 0x103;
inline constexpr std::uint32_t kNdisStatusNotAccepted = 0x00010003;
inline constexpr std::uint32_t kNdisStatusFailure = 0xC0000001;

// Last-error codes the driver sets.
inline constexpr std::uint32_t kErrorAlreadyExists = 183;       // ERROR_ALREADY_EXISTS
inline constexpr std::uint32_t kErrorBadNetName = 67;           // ERROR_BAD_NET_NAME
inline constexpr std::uint32_t kErrorAlreadyInitialized = 1247; // ERROR_ALREADY_INITIALIZED

} // namespace quillet::driver
