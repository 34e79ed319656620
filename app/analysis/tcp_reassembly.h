#pragma once

// One direction of a TCP connection put back in order by sequence number.
// Segments that arrive ahead of the next expected byte wait until the bytes
// before them come; bytes sent again (retransmissions, overlaps) are given
// once, as first received; a hole that is never filled becomes a gap when the
// direction is finished or when too much waits behind it.
//
// Sequence numbers are taken relative to the direction's first one (the SYN's
// plus one, else the first segment's), so they wrap as TCP's do; a direction
// longer than 2 GiB is beyond what the store can hold anyway.

#include "app/analysis/stream_chunk.h"

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace quillet::analysis {

class TcpDirection {
public:
    // The most bytes that may wait behind a hole before the hole is given up
    // as a gap.
    static constexpr std::size_t kMostWaiting = 4u << 20;

    explicit TcpDirection(StreamSide side) : side_(side) {}

    // One segment of this direction; what becomes in order is appended to `out`.
    void AddSegment(std::uint32_t sequence, std::uint8_t flags,
                    std::span<const std::uint8_t> payload, std::vector<StreamChunk>& out);

    // Gives what still waits, with a gap before each hole.
    void Finish(std::vector<StreamChunk>& out);

    // Bytes given in order so far, and bytes marked missing.
    [[nodiscard]] std::uint64_t Delivered() const { return delivered_; }
    [[nodiscard]] std::uint64_t Missing() const { return missing_; }

private:
    // Gives `payload` that starts at relative offset `at`, less what was given.
    void Deliver(std::uint32_t at, std::span<const std::uint8_t> payload,
                 std::vector<StreamChunk>& out);
    // Gives the waiting segments that the next expected byte has reached.
    void Drain(std::vector<StreamChunk>& out);
    void Append(std::span<const std::uint8_t> bytes, std::vector<StreamChunk>& out);
    void Gap(std::uint64_t missing, std::vector<StreamChunk>& out);

    StreamSide side_;
    bool started_ = false;
    std::uint32_t base_ = 0; // the sequence number of relative offset 0
    std::uint32_t next_ = 0; // the next expected relative offset
    // Segments ahead of next_, by relative offset; the longest kept for each.
    std::map<std::uint32_t, std::vector<std::uint8_t>> waiting_;
    std::size_t waitingBytes_ = 0;
    std::uint64_t delivered_ = 0;
    std::uint64_t missing_ = 0;
};

} // namespace quillet::analysis
