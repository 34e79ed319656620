#include "platform/ndis/adapter_properties.h"

#include "base/bytes.h"

#include <cstring>

namespace quillet::ndis_detail {

namespace {

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t b[4];
    StoreLe32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Counters are 32-bit answers when they fit (the common case for a capture
// library asking with a 4-byte buffer) and 64-bit otherwise.
void PutCounter(std::vector<std::uint8_t>& out, std::uint64_t v) {
    if (v <= 0xFFFFFFFFu) {
        PutLe32(out, static_cast<std::uint32_t>(v));
        return;
    }
    std::uint8_t b[8];
    StoreLe64(b, v);
    out.insert(out.end(), b, b + 8);
}

constexpr NdisOid kSupported[] = {
    OID_GEN_SUPPORTED_LIST,
    OID_GEN_HARDWARE_STATUS,
    OID_GEN_MEDIA_SUPPORTED,
    OID_GEN_MEDIA_IN_USE,
    OID_GEN_MAXIMUM_LOOKAHEAD,
    OID_GEN_MAXIMUM_FRAME_SIZE,
    OID_GEN_LINK_SPEED,
    OID_GEN_TRANSMIT_BUFFER_SPACE,
    OID_GEN_RECEIVE_BUFFER_SPACE,
    OID_GEN_VENDOR_DESCRIPTION,
    OID_GEN_CURRENT_PACKET_FILTER,
    OID_GEN_CURRENT_LOOKAHEAD,
    OID_GEN_MAXIMUM_TOTAL_SIZE,
    OID_GEN_MAC_OPTIONS,
    OID_GEN_MEDIA_CONNECT_STATUS,
    OID_GEN_XMIT_OK,
    OID_GEN_RCV_OK,
    OID_GEN_RCV_NO_BUFFER,
    OID_802_3_PERMANENT_ADDRESS,
    OID_802_3_CURRENT_ADDRESS,
    OID_802_3_MULTICAST_LIST,
    OID_802_3_MAXIMUM_LIST_SIZE,
};

} // namespace

NdisStatus AnswerPropertyQuery(const AdapterProperties& p, NdisOid oid,
                               std::vector<std::uint8_t>& value) {
    value.clear();
    switch (oid) {
    case OID_GEN_SUPPORTED_LIST:
        for (NdisOid o : kSupported)
            PutLe32(value, o);
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_HARDWARE_STATUS:
        PutLe32(value, 0); // ready
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_MEDIA_SUPPORTED:
    case OID_GEN_MEDIA_IN_USE:
        PutLe32(value, static_cast<std::uint32_t>(p.medium));
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_MAXIMUM_LOOKAHEAD:
        PutLe32(value, p.maximumLookahead);
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_MAXIMUM_FRAME_SIZE:
        PutLe32(value, p.maximumFrameSize);
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_MAXIMUM_TOTAL_SIZE:
        PutLe32(value, p.maximumFrameSize + kMacHeaderSize);
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_TRANSMIT_BUFFER_SPACE:
    case OID_GEN_RECEIVE_BUFFER_SPACE:
        PutLe32(value, 64 * (p.maximumFrameSize + kMacHeaderSize));
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_LINK_SPEED:
        if (!p.linkSpeed)
            return NDIS_STATUS_NOT_SUPPORTED;
        PutLe32(value, *p.linkSpeed);
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_MEDIA_CONNECT_STATUS:
        if (!p.connected)
            return NDIS_STATUS_NOT_SUPPORTED;
        PutLe32(value, *p.connected ? kNdisMediaStateConnected : kNdisMediaStateDisconnected);
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_VENDOR_DESCRIPTION:
        value.assign(p.description.begin(), p.description.end());
        value.push_back(0);
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_MAC_OPTIONS:
        PutLe32(value, 0);
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_XMIT_OK:
        if (!p.framesSent)
            return NDIS_STATUS_NOT_SUPPORTED;
        PutCounter(value, *p.framesSent);
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_RCV_OK:
        if (!p.framesReceived)
            return NDIS_STATUS_NOT_SUPPORTED;
        PutCounter(value, *p.framesReceived);
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_RCV_NO_BUFFER:
        if (!p.framesDroppedNoBuffer)
            return NDIS_STATUS_NOT_SUPPORTED;
        PutCounter(value, *p.framesDroppedNoBuffer);
        return NDIS_STATUS_SUCCESS;
    case OID_802_3_PERMANENT_ADDRESS:
        value.assign(p.permanentAddress.begin(), p.permanentAddress.end());
        return NDIS_STATUS_SUCCESS;
    case OID_802_3_CURRENT_ADDRESS:
        value.assign(p.currentAddress.begin(), p.currentAddress.end());
        return NDIS_STATUS_SUCCESS;
    case OID_802_3_MAXIMUM_LIST_SIZE:
        PutLe32(value, kMulticastListSize);
        return NDIS_STATUS_SUCCESS;
    default:
        return NDIS_STATUS_INVALID_OID;
    }
}

QueryCopy CopyQueryAnswer(const std::vector<std::uint8_t>& value, void* buffer,
                          std::uint32_t bufferLength) {
    QueryCopy copy;
    const auto size = static_cast<std::uint32_t>(value.size());
    if (bufferLength < size || (size > 0 && buffer == nullptr)) {
        copy.status = NDIS_STATUS_INVALID_LENGTH;
        copy.bytesNeeded = size;
        return copy;
    }
    if (size > 0)
        std::memcpy(buffer, value.data(), size);
    copy.bytesWritten = size;
    return copy;
}

} // namespace quillet::ndis_detail
