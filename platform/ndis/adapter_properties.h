#pragma once

// What an adapter tells about itself, and the answers to the general and
// 802.3 object queries built from it.

#include "platform/ndis/ndis_oids.h"
#include "platform/ndis/ndis_status.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet::ndis_detail {

inline constexpr std::uint32_t kMacHeaderSize = 14;
inline constexpr std::uint32_t kMulticastListSize = 32;

struct AdapterProperties {
    NdisMedium medium = NdisMedium::Medium802_3;
    std::array<std::uint8_t, 6> currentAddress{};
    std::array<std::uint8_t, 6> permanentAddress{};
    std::uint32_t maximumFrameSize = 1500; // bytes after the MAC header
    std::uint32_t maximumLookahead = 1500;
    std::optional<std::uint32_t> linkSpeed; // 100 bit/s units, when known
    std::optional<bool> connected;          // when known
    std::string description;
    std::optional<std::uint64_t> framesSent;
    std::optional<std::uint64_t> framesReceived;
    std::optional<std::uint64_t> framesDroppedNoBuffer; // OID_GEN_RCV_NO_BUFFER
};

// The value of a query object as bytes (little-endian numbers), or
// NDIS_STATUS_INVALID_OID for an object not answered from the properties,
// NDIS_STATUS_NOT_SUPPORTED for one the adapter cannot tell.
NdisStatus AnswerPropertyQuery(const AdapterProperties& properties, NdisOid oid,
                               std::vector<std::uint8_t>& value);

// Copies a query answer into the request's buffer. A buffer that is too short
// gives NDIS_STATUS_INVALID_LENGTH with `bytesNeeded` set and nothing written.
struct QueryCopy {
    NdisStatus status = NDIS_STATUS_SUCCESS;
    std::uint32_t bytesWritten = 0;
    std::uint32_t bytesNeeded = 0;
};
QueryCopy CopyQueryAnswer(const std::vector<std::uint8_t>& value, void* buffer,
                          std::uint32_t bufferLength);

} // namespace quillet::ndis_detail
