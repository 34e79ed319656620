#include "app/analysis/tcp_reassembly.h"

#include "app/analysis/packet_flow.h"

namespace quillet::analysis {
namespace {

// Relative offsets at or past this lie before the start: old segments.
constexpr std::uint32_t kBehind = 0x80000000u;

} // namespace

void TcpDirection::AddSegment(std::uint32_t sequence, std::uint8_t flags,
                              std::span<const std::uint8_t> payload,
                              std::vector<StreamChunk>& out) {
    if (!started_) {
        if ((flags & kTcpSyn) != 0) {
            started_ = true;
            base_ = sequence + 1; // the SYN takes one sequence number
        } else if (!payload.empty()) {
            started_ = true;
            base_ = sequence;
        } else {
            return;
        }
    }
    if (payload.empty())
        return;
    // A SYN that carries data starts it one past its own sequence number.
    const std::uint32_t first = (flags & kTcpSyn) != 0 ? sequence + 1 : sequence;
    const std::uint32_t at = first - base_;
    if (at >= kBehind)
        return; // from before the direction began
    if (at - next_ >= kBehind || at == next_) {
        Deliver(at, payload, out); // at or behind the next expected byte
        Drain(out);
        return;
    }
    auto [slot, fresh] = waiting_.try_emplace(at);
    if (fresh || slot->second.size() < payload.size()) {
        waitingBytes_ += payload.size() - slot->second.size();
        slot->second.assign(payload.begin(), payload.end());
    }
    // Too much waits behind a hole that is not being filled: give it up.
    while (waitingBytes_ > kMostWaiting && !waiting_.empty()) {
        const std::uint32_t hole = waiting_.begin()->first - next_;
        Gap(hole, out);
        next_ += hole;
        Drain(out);
    }
}

void TcpDirection::Deliver(std::uint32_t at, std::span<const std::uint8_t> payload,
                           std::vector<StreamChunk>& out) {
    // `at` is at or behind next_: skip what was given already.
    const std::uint32_t given = next_ - at;
    if (given >= payload.size())
        return; // a retransmission of bytes given already
    Append(payload.subspan(given), out);
}

void TcpDirection::Drain(std::vector<StreamChunk>& out) {
    while (!waiting_.empty()) {
        auto it = waiting_.begin();
        const std::uint32_t at = it->first;
        if (at != next_ && at - next_ < kBehind)
            break; // still ahead: a hole before it
        std::vector<std::uint8_t> bytes = std::move(it->second);
        waitingBytes_ -= bytes.size();
        waiting_.erase(it);
        Deliver(at, bytes, out);
    }
}

void TcpDirection::Finish(std::vector<StreamChunk>& out) {
    while (!waiting_.empty()) {
        const std::uint32_t hole = waiting_.begin()->first - next_;
        if (hole < kBehind) {
            Gap(hole, out);
            next_ += hole;
        }
        Drain(out);
    }
}

void TcpDirection::Append(std::span<const std::uint8_t> bytes, std::vector<StreamChunk>& out) {
    if (bytes.empty())
        return;
    next_ += static_cast<std::uint32_t>(bytes.size());
    delivered_ += bytes.size();
    // Bytes of the same side back to back go into one chunk.
    if (!out.empty() && out.back().side == side_ && !out.back().Gap()) {
        out.back().bytes.insert(out.back().bytes.end(), bytes.begin(), bytes.end());
        return;
    }
    StreamChunk chunk;
    chunk.side = side_;
    chunk.bytes.assign(bytes.begin(), bytes.end());
    out.push_back(std::move(chunk));
}

void TcpDirection::Gap(std::uint64_t missing, std::vector<StreamChunk>& out) {
    if (missing == 0)
        return;
    missing_ += missing;
    StreamChunk chunk;
    chunk.side = side_;
    chunk.missing = missing;
    out.push_back(std::move(chunk));
}

} // namespace quillet::analysis
