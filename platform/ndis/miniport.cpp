#include "platform/ndis/miniport.h"

namespace quillet::ndis_detail {

namespace {
thread_local bool receiveMayWait = false;
thread_local bool receiveLossless = false;
thread_local LinkKind receiveLink = LinkKind::Ethernet;
} // namespace

void MarkReceiveThreadMayWait() {
    receiveMayWait = true;
}

void MarkReceiveThreadLossless() {
    receiveMayWait = true;
    receiveLossless = true;
}

ReceiveLinkScope::ReceiveLinkScope(LinkKind link) : previous_(receiveLink) {
    receiveLink = link;
}

ReceiveLinkScope::~ReceiveLinkScope() {
    receiveLink = previous_;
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
    return ndis_detail::receiveLink;
}

} // namespace quillet
