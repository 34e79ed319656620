#pragma once

// The test miniport: adapters that exist only for the test suites. A suite
// adds adapters by name, indicates exactly the buffers it wants, and looks at
// what the protocol sent, reset and requested. Indications run on the
// caller's thread, so the protocol has handled them when the call returns.
//
// Names and display names are ASCII; adding an adapter starts the layer
// (NdisStart) if needed and writes its "Comm" key. A library of its own
// (quillet_test_miniport), linked by the suites and fuzz targets only: the
// shipped NDIS layer holds no test adapters.

#include "base/link_kind.h"
#include "platform/ndis/miniport_operation.h"
#include "platform/ndis/ndis_oids.h"
#include "platform/ndis/ndis_status.h"
#include "platform/ndis/ndis_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct TestAdapterOptions {
    std::array<std::uint8_t, 6> address{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::uint32_t linkSpeed = 1000000; // 100 bit/s units: 100 Mbit/s
    bool connected = true;
    std::uint32_t maximumLookahead = 1500;
    std::uint32_t maximumFrameSize = 1500; // after the 14-byte MAC header
    NdisMedium medium = NdisMedium::Medium802_3;
};

// False when the name is empty, longer than 31 characters or taken, or the
// display name is longer than 63 characters.
bool AddTestAdapter(std::string_view name, std::string_view displayName,
                    const TestAdapterOptions& options = {});
// Unbinds every protocol bound to it, removes its "Comm" key and forgets it.
bool RemoveTestAdapter(std::string_view name);

// Indicates exactly these buffers to every binding whose packet filter is not
// 0 (the lookahead is not cut to the binding's lookahead). `lookahead` may lie
// anywhere in memory. Returns the status of the last binding's receive
// handler, or nullopt when no binding was indicated.
std::optional<NdisStatus> IndicateTestReceive(std::string_view name, const std::uint8_t* header,
                                              std::uint32_t headerSize,
                                              const std::uint8_t* lookahead,
                                              std::uint32_t lookaheadSize,
                                              std::uint32_t packetSize);
// Indicates a whole frame as the live and replay adapters do: 14-byte header,
// lookahead cut to each binding's current lookahead, packet size the rest,
// and the destination address checked against the binding's packet filter.
std::optional<NdisStatus> IndicateTestFrame(std::string_view name,
                                            std::span<const std::uint8_t> frame,
                                            LinkKind link = LinkKind::Ethernet);
// Indicates a general status (e.g. NDIS_STATUS_MEDIA_DISCONNECT) to every binding.
bool IndicateTestStatus(std::string_view name, NdisStatus generalStatus);

// From now on, `operation` on this adapter returns NDIS_STATUS_PENDING and
// completes from another thread after `delayMilliseconds` (or, with false,
// completes at once again).
bool SetTestAdapterPending(std::string_view name, TestOperation operation, bool pending,
                           std::uint32_t delayMilliseconds = 1);
// From now on, `operation` ends with `status` (NDIS_STATUS_SUCCESS restores
// the normal behaviour). A failed request leaves the adapter's state alone.
bool SetTestAdapterResult(std::string_view name, TestOperation operation, NdisStatus status);

struct TestRequestRecord {
    NdisRequestType type = NdisRequestType::QueryInformation;
    NdisOid oid = 0;
    std::vector<std::uint8_t> data; // the information buffer as given
    NdisStatus status = NDIS_STATUS_SUCCESS;
};

struct TestAdapterActivity {
    std::vector<std::vector<std::uint8_t>> sentFrames;
    std::uint32_t resets = 0;
    std::vector<TestRequestRecord> requests;
    std::uint32_t opens = 0;        // bindings opened
    std::uint32_t closes = 0;       // bindings closed
    std::uint32_t bindings = 0;     // open now
    std::uint32_t packetFilter = 0; // OR of the bindings' filters
    bool promiscuous = false;
};
[[nodiscard]] std::optional<TestAdapterActivity> TestAdapterActivityOf(std::string_view name);
// Forgets the sent frames, resets and requests seen so far.
bool ClearTestAdapterActivity(std::string_view name);

} // namespace quillet
