#pragma once

// The lower edge of the NDIS layer: what every miniport (live interface,
// replay file, test adapter) offers, and the sink through which it indicates
// received frames to the bindings above it.

#include "base/link_kind.h"
#include "platform/ndis/adapter_properties.h"
#include "platform/ndis/miniport_operation.h"
#include "platform/ndis/ndis_status.h"
#include "platform/ndis/ndis_types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quillet::ndis_detail {

// The frames of one batch, as a miniport hands them up inside
// MiniportSink::ReceiveBatch.
class FrameBatch {
public:
    // One frame, as IndicateBatchFrame. `arrivalCounter`: the performance
    // counter when the frame arrived (NdisReceiveArrivalCounter), 0 unknown.
    // True when a binding took it (the last receive handler's status was
    // success).
    virtual bool Indicate(const std::uint8_t* frame, std::uint32_t captured,
                          std::uint32_t wireLength, LinkKind link,
                          std::uint64_t arrivalCounter) = 0;

protected:
    ~FrameBatch() = default;
};

class MiniportSink {
public:
    virtual ~MiniportSink() = default;
    // A whole frame: `captured` bytes at `frame`, `wireLength` on the wire,
    // starting with a link header of `link` (which the receive handlers learn
    // from NdisReceiveLinkKind). The first 14 bytes become the header buffer,
    // the rest the lookahead (cut to each binding's lookahead). Returns the
    // last receive handler's status, or nullopt when no binding's packet
    // filter passed the frame. Each receive handler call is followed by the
    // binding's ReceiveCompleteHandler.
    virtual std::optional<NdisStatus> IndicateFrame(const std::uint8_t* frame,
                                                    std::uint32_t captured,
                                                    std::uint32_t wireLength, LinkKind link) = 0;
    // One frame of a batch: as IndicateFrame, but the receive-complete notice
    // is left to CompleteReceives, which the miniport calls after the batch's
    // last frame, so that protocols do their per-batch work (waking a reader)
    // once.
    virtual std::optional<NdisStatus> IndicateBatchFrame(const std::uint8_t* frame,
                                                         std::uint32_t captured,
                                                         std::uint32_t wireLength,
                                                         LinkKind link) = 0;
    // Ends a batch: every binding's ReceiveCompleteHandler, once.
    virtual void CompleteReceives() = 0;
    // A batch whose bindings are looked up once: `take` indicates the
    // batch's frames through the FrameBatch it is given (no binding is
    // attached or detached meanwhile) and returns how many it took, or a
    // negative error; when that is above 0, or some frame was indicated,
    // every binding's ReceiveCompleteHandler follows, once. Returns what
    // `take` returned.
    virtual int ReceiveBatch(const std::function<int(FrameBatch&)>& take) = 0;
    // Exactly these buffers, to every binding whose filter is not 0.
    virtual std::optional<NdisStatus> IndicateExact(const std::uint8_t* header,
                                                    std::uint32_t headerSize,
                                                    const std::uint8_t* lookahead,
                                                    std::uint32_t lookaheadSize,
                                                    std::uint32_t packetSize) = 0;
    virtual void IndicateStatus(NdisStatus generalStatus) = 0;
    // The interface behind the adapter is gone: its bindings are ended and
    // the adapter removed, on another thread (the caller may be the one that
    // the removal stops).
    virtual void AdapterRemoved() = 0;
    // True while some binding has a packet filter other than 0.
    [[nodiscard]] virtual bool Wanted() const = 0;
};

// Marks the calling thread as a receive thread whose indications may wait
// (NdisReceiveMayWait).
void MarkReceiveThreadMayWait();
// Marks the calling thread as a receive thread whose source waits as long as
// need be (a capture stream): its indications may wait, for as long as it
// takes (NdisReceiveMayWait and NdisReceiveIsLossless).
void MarkReceiveThreadLossless();

// Sets what NdisReceiveLinkKind and NdisReceiveArrivalCounter answer on this
// thread for as long as it lives (one indication's receive handlers).
class ReceiveFrameScope {
public:
    ReceiveFrameScope(LinkKind link, std::uint64_t arrivalCounter);
    ~ReceiveFrameScope();
    ReceiveFrameScope(const ReceiveFrameScope&) = delete;
    ReceiveFrameScope& operator=(const ReceiveFrameScope&) = delete;

private:
    LinkKind previousLink_;
    std::uint64_t previousArrival_;
};

// How a test adapter wants an operation to end; other miniports use the default.
struct OperationOutcome {
    NdisStatus forcedStatus = NDIS_STATUS_SUCCESS; // anything else: fail with it
    bool pending = false;
    std::uint32_t delayMilliseconds = 0;
};

class Miniport {
public:
    virtual ~Miniport() = default;

    [[nodiscard]] virtual std::string Kind() const = 0;
    [[nodiscard]] virtual AdapterProperties Properties() = 0;
    // The first binding opened: indications may begin. A failure fails the open.
    virtual NdisStatus Start(MiniportSink* sink, bool promiscuous) = 0;
    // The last binding closed. When Stop returns no indication is running
    // and none follows. Never called from the miniport's own receive thread.
    virtual void Stop() = 0;
    virtual NdisStatus SetPromiscuous(bool promiscuous) = 0;
    virtual NdisStatus Send(std::span<const std::uint8_t> frame) = 0;
    virtual NdisStatus Reset() { return NDIS_STATUS_SUCCESS; }
    // Sets an object that the layer does not keep itself.
    virtual NdisStatus SetObject(NdisOid oid, std::span<const std::uint8_t> data);

    virtual OperationOutcome Outcome(TestOperation) { return {}; }
    virtual void NoteRequest(NdisRequestType, NdisOid, std::span<const std::uint8_t>, NdisStatus) {}
};

} // namespace quillet::ndis_detail
