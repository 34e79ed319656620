#pragma once

// OpenInstance: the one binding of the driver to an adapter. It owns the
// record ring with its program, the read event "QLT0EV00", the packet and
// buffer descriptor pools and the request block, and carries out the requests
// the control codes make of the adapter: sending a frame, resetting, setting
// and querying objects. NDIS completes requests through the protocol's
// handlers, which only store the status (and release what the request held)
// while the requesting thread polls.
//
// The instance is shared: the driver's current binding and every control
// code that is using it hold a reference, so closing it never frees memory
// that a waiting read still uses. NDIS stops calling the receive handler once
// the close has completed.

#include "base/result.h"
#include "driver/adapter_list.h"
#include "driver/capture_clock.h"
#include "driver/record_ring.h"
#include "platform/kernel/event.h"
#include "platform/ndis/ndis.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace quillet::driver {

// The ring's signal backed by a kernel event.
class EventReadSignal final : public ReadSignal {
public:
    explicit EventReadSignal(EventHandle event) : event_(std::move(event)) {}
    void Set() override { event_->Set(); }
    void Reset() override { event_->Reset(); }
    void Wait(std::uint32_t timeoutMs) override { (void)event_->Wait(timeoutMs); }

private:
    EventHandle event_;
};

class OpenInstance {
    struct Passkey {};

public:
    // Opens a binding on `adapter` through the protocol `protocol`. Fails
    // with the final NDIS status, or with NDIS_STATUS_FAILURE / RESOURCES when
    // the time, the event or a pool could not be had; everything taken so far
    // is released again.
    static Result<std::shared_ptr<OpenInstance>> Open(NdisHandle protocol, AdapterEntry& adapter);

    OpenInstance(Passkey, EventHandle readEvent);
    ~OpenInstance();
    OpenInstance(const OpenInstance&) = delete;
    OpenInstance& operator=(const OpenInstance&) = delete;

    // Closes the adapter, waits for the close to complete, releases the
    // ring, program and pools and wakes a waiting reader. Returns the final
    // NDIS status. Later calls return the first close's status.
    NdisStatus Close();

    RecordRing& Ring() { return ring_; }

    // Sends `frame` (described in place, not copied). Success for an empty
    // frame. Fails with NDIS_STATUS_RESOURCES when no descriptor can be had.
    NdisStatus Send(std::span<const std::uint8_t> frame);
    NdisStatus Reset();
    // An object request on `data` (the caller's bytes, filled in by a
    // query). Returns the final status and the bytes NDIS read or wrote.
    struct RequestOutcome {
        NdisStatus status = NDIS_STATUS_FAILURE;
        std::uint32_t bytes = 0;
    };
    RequestOutcome Request(NdisRequestType type, NdisOid oid, std::uint8_t* data,
                           std::uint32_t length);

    // The protocol's handlers, called by NDIS with this instance as the
    // binding context.
    static void OnOpenComplete(NdisHandle context, NdisStatus status, NdisStatus openError);
    static void OnCloseComplete(NdisHandle context, NdisStatus status);
    static void OnSendComplete(NdisHandle context, NdisPacket* packet, NdisStatus status);
    static void OnResetComplete(NdisHandle context, NdisStatus status);
    static void OnRequestComplete(NdisHandle context, NdisRequestBlock* request, NdisStatus status);
    // Stores the frame; the reader is woken once per batch, when NDIS calls
    // OnReceiveComplete after the batch's last indication.
    static NdisStatus OnReceive(NdisHandle context, NdisHandle receiveContext, const void* header,
                                std::uint32_t headerSize, const void* lookahead,
                                std::uint32_t lookaheadSize, std::uint32_t packetSize);
    static void OnReceiveComplete(NdisHandle context);

private:
    // Polls the status word until a pending request has completed.
    NdisStatus WaitForCompletion();
    void ReleasePools();
    static void FreeSendDescriptors(NdisPacket* packet);

    std::atomic<NdisStatus> status_{NDIS_STATUS_PENDING};
    NdisHandle bindingHandle_ = nullptr;
    NdisHandle bufferPool_ = nullptr;
    NdisHandle packetPool_ = nullptr;
    NdisRequestBlock request_;
    CounterClock clock_;
    EventReadSignal signal_;
    RecordRing ring_;

    // One request to NDIS at a time: they share the status word.
    std::mutex requestMutex_;
    bool closed_ = false;
    NdisStatus closeStatus_ = NDIS_STATUS_SUCCESS;
};

} // namespace quillet::driver
