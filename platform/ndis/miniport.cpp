#include "platform/ndis/miniport.h"

namespace quillet::ndis_detail {

namespace {
thread_local bool receiveMayWait = false;
thread_local bool receiveLossless = false;
// The frame being indicated on this thread: one thread-local object, so
// that a receive handler's questions cost one look-up each.
struct ReceivedFrameContext {
    LinkKind link = LinkKind::Ethernet;
    std::uint64_t arrivalCounter = 0;
};
thread_local ReceivedFrameContext receiveFrame;
} // namespace

void MarkReceiveThreadMayWait() {
    receiveMayWait = true;
}

void MarkReceiveThreadLossless() {
    receiveMayWait = true;
    receiveLossless = true;
}

ReceiveFrameScope::ReceiveFrameScope(LinkKind link, std::uint64_t arrivalCounter)
    : previousLink_(receiveFrame.link), previousArrival_(receiveFrame.arrivalCounter) {
    receiveFrame.link = link;
    receiveFrame.arrivalCounter = arrivalCounter;
}

ReceiveFrameScope::~ReceiveFrameScope() {
    receiveFrame.link = previousLink_;
    receiveFrame.arrivalCounter = previousArrival_;
}

NdisStatus Miniport::SetObject(NdisOid oid, std::span<const std::uint8_t> data) {
    if (oid == OID_802_3_MULTICAST_LIST) {
        // Every multicast group passes the packet filter's multicast bit, so a
        // list is only checked for its form.
        if (data.size() % 6 != 0)
            return NDIS_STATUS_INVALID_LENGTH;
        if (data.size() / 6 > kMulticastListSize)
            return NDIS_STATUS_MULTICAST_FULL;
        return NDIS_STATUS_SUCCESS;
    }
    return NDIS_STATUS_INVALID_OID;
}

} // namespace quillet::ndis_detail

namespace quillet {

bool NdisReceiveMayWait() {
    return ndis_detail::receiveMayWait;
}

bool NdisReceiveIsLossless() {
    return ndis_detail::receiveLossless;
}

LinkKind NdisReceiveLinkKind() {
    return ndis_detail::receiveFrame.link;
}

std::uint64_t NdisReceiveArrivalCounter() {
    return ndis_detail::receiveFrame.arrivalCounter;
}

} // namespace quillet
