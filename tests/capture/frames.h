#pragma once

// Frames and capture records for the tests, built byte by byte.

#include "abi/capture_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::test {

// An Ethernet II frame carrying IPv4/UDP from 192.168.0.5 to 10.0.0.1 with the
// given ports, padded with zeros to `size` bytes (at least 42).
std::vector<std::uint8_t> UdpFrame(std::uint16_t sourcePort, std::uint16_t destinationPort,
                                   std::size_t size = 60);

// A frame of `size` bytes of an Ethernet type no decoder knows (0x88b5).
std::vector<std::uint8_t> OpaqueFrame(std::size_t size);

// One capture record: the 20-byte header (time `seconds`.`micros`, the frame's
// size as captured and wire length), the frame, and padding to 4 bytes.
std::vector<std::uint8_t> Record(const std::vector<std::uint8_t>& frame, std::uint32_t seconds = 0,
                                 std::uint32_t micros = 0);

// Concatenates records into one batch.
std::vector<std::uint8_t> Batch(const std::vector<std::vector<std::uint8_t>>& records);

} // namespace quillet::test
