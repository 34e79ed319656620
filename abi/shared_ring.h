#pragma once

// The record ring of a binding as the driver shares it with a reader in
// another process (a client of the driver host): two memory files, handed
// over by CTL_SHARE_RING.
//
// The ring file, which the reader maps read-only:
//   page 0, the writer's page:
//      0  u32  state: kSharedRingOpen while the writer fills this file,
//              kSharedRingEnded once it never will again (the binding closed,
//              its buffer or program was replaced, or the machine resumed)
//      4  u32  size: the record bytes after this page
//      8  u32  minimum to copy (CTL_SET_MIN_TO_COPY)
//     12  u32  read timeout in ms (CTL_SET_READ_TIMEOUT)
//     64  u32  write offset
//     68  u32  end offset
//    128  u32  wake word: changes whenever a sleeping reader is to look again
//              (a futex); also on the end of the file
//    192  u32  room wanted: nonzero while the writer waits for the reader to
//              make room; the reader then wakes it on its read offset
//   page 1 onwards: `size` record bytes, offsets as in the driver's own ring.
// The reader file, one page that both map read-write:
//      0  u32  read offset: the reader's alone; the writer takes it only where
//              it stands between the last one it accepted and the write offset
//     64  u32  sleeping: nonzero while the reader waits on the wake word; the
//              writer clears it as it wakes the reader
//
// The words are in the machine's own order: futexes of one machine. The
// reader takes the write offset with acquire and publishes the read offset
// with release, as the driver's own reads do; records are whole from the read
// offset on, exactly as CTL_READ_RECORDS would hand them out.

#include <cstdint>

namespace quillet::driver {

// CTL_SHARE_RING: the binding's ring for a reader in another process. Needs
// the binding and an output of at least 8 bytes: it writes two descriptors
// valid in the caller's process, which the caller now owns (u32 the ring
// file, opened read-only; u32 the reader file), count 8, result 1. Fails
// (result 0) when the ring's memory cannot be shared or the machine just
// resumed. The driver host hands them to the binding's holder alone; its
// clients cannot run this code themselves.
inline constexpr std::uint32_t CTL_SHARE_RING = 65540; // 0x10004, out: u32 ring, u32 reader
inline constexpr std::uint32_t kShareRingOutputBytes = 8;

inline constexpr std::uint32_t kSharedRingPageBytes = 4096;

inline constexpr std::uint32_t kSharedRingState = 0;
inline constexpr std::uint32_t kSharedRingSize = 4;
inline constexpr std::uint32_t kSharedRingMinToCopy = 8;
inline constexpr std::uint32_t kSharedRingTimeout = 12;
inline constexpr std::uint32_t kSharedRingWrite = 64;
inline constexpr std::uint32_t kSharedRingEnd = 68;
inline constexpr std::uint32_t kSharedRingWake = 128;
inline constexpr std::uint32_t kSharedRingRoomWanted = 192;

inline constexpr std::uint32_t kSharedReaderRead = 0;
inline constexpr std::uint32_t kSharedReaderSleeping = 64;

inline constexpr std::uint32_t kSharedRingOpen = 1;
inline constexpr std::uint32_t kSharedRingEnded = 2;

} // namespace quillet::driver
