#pragma once

// The settings file, all numbers little-endian:
//
//   offset 0   4  signature 0xAABB1122
//   offset 4   4  signature 0x3344CCDD
//   offset 8   4  encrypted: 1 if a cipher was attached when the file was written
//   offset 12  4  number of sections
//   offset 16     body, enciphered as a whole when the flag is set
//
// The plain body holds the sections in store order, each as a 32-byte
// zero-padded name and a 4-byte key count, followed by its keys, each as a
// 32-byte zero-padded name, a 4-byte type code, a 4-byte value length and the
// value bytes.

#include <cstddef>
#include <cstdint>

namespace quillet::settings_file {

inline constexpr std::uint32_t kSignature1 = 0xAABB1122u;
inline constexpr std::uint32_t kSignature2 = 0x3344CCDDu;
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kNameField = 32;
inline constexpr std::size_t kSectionRecord = kNameField + 4; // 36
inline constexpr std::size_t kKeyRecord = kNameField + 4 + 4; // 40, before the value
// Room for the growth of a body by encryption (at most one block).
inline constexpr std::size_t kCipherSlack = 64;
// The largest settings file Load reads; anything larger is not a settings file.
inline constexpr std::uint64_t kMaxFileSize = 64u * 1024u * 1024u;

} // namespace quillet::settings_file
