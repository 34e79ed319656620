#pragma once

// Descriptors shared between the NDIS layer and its protocols: counted
// strings, packet and buffer descriptors, request blocks and the protocol
// characteristics table.

#include "platform/ndis/ndis_oids.h"
#include "platform/ndis/ndis_status.h"

#include <cstdint>

namespace quillet {

using NdisHandle = void*;

// A counted UTF-16 string. `length` and `maximumLength` are in bytes;
// `length` excludes any terminator.
struct NdisString {
    std::uint16_t length = 0;
    std::uint16_t maximumLength = 0;
    char16_t* buffer = nullptr;
};

// A buffer descriptor: it describes `length` bytes at `virtualAddress` in
// place (nothing is copied). Taken from a buffer pool by NdisAllocateBuffer.
struct NdisBuffer {
    NdisBuffer* next = nullptr;
    void* virtualAddress = nullptr;
    std::uint32_t length = 0;
    void* pool = nullptr; // owned by the NDIS layer
};

// A packet descriptor: a chain of buffer descriptors that together hold one
// frame, MAC header first, plus the protocol-reserved bytes asked for when
// the pool was made. Taken from a packet pool by NdisAllocatePacket.
struct NdisPacket {
    NdisBuffer* head = nullptr;
    NdisBuffer* tail = nullptr;
    std::uint32_t bufferCount = 0;
    std::uint8_t* protocolReserved = nullptr;
    std::uint32_t protocolReservedLength = 0;
    void* pool = nullptr; // owned by the NDIS layer
};

enum class NdisRequestType : std::uint32_t {
    QueryInformation = 0,
    SetInformation = 1,
    QueryStatistics = 2,
};

// An object request. The information buffer belongs to the caller and must
// stay valid until the request completes. A query fills `bytesWritten`, a set
// `bytesRead`; when the buffer is too short, `bytesNeeded` tells how much is
// needed and the status is NDIS_STATUS_INVALID_LENGTH.
struct NdisRequestBlock {
    NdisRequestType requestType = NdisRequestType::QueryInformation;
    NdisOid oid = 0;
    void* informationBuffer = nullptr;
    std::uint32_t informationBufferLength = 0;
    std::uint32_t bytesWritten = 0;
    std::uint32_t bytesRead = 0;
    std::uint32_t bytesNeeded = 0;
};

// Handlers of a protocol. `bindingContext` is the protocol's own pointer,
// given to NdisOpenAdapter; every handler of a binding receives it.
using OpenAdapterCompleteHandler = void (*)(NdisHandle bindingContext, NdisStatus status,
                                            NdisStatus openErrorStatus);
using CloseAdapterCompleteHandler = void (*)(NdisHandle bindingContext, NdisStatus status);
using SendCompleteHandler = void (*)(NdisHandle bindingContext, NdisPacket* packet,
                                     NdisStatus status);
using TransferDataCompleteHandler = void (*)(NdisHandle bindingContext, NdisPacket* packet,
                                             NdisStatus status, std::uint32_t bytesTransferred);
using ResetCompleteHandler = void (*)(NdisHandle bindingContext, NdisStatus status);
using RequestCompleteHandler = void (*)(NdisHandle bindingContext, NdisRequestBlock* request,
                                        NdisStatus status);
// One received frame: the MAC header (`headerBuffer`, `headerBufferSize`
// bytes), the lookahead (the first `lookaheadBufferSize` bytes after the
// header, not necessarily adjacent to it in memory) and `packetSize`, the
// frame's full length after the header. The buffers are valid only during the
// call. Returns NDIS_STATUS_SUCCESS when the frame was taken,
// NDIS_STATUS_NOT_ACCEPTED otherwise.
using ReceiveHandler = NdisStatus (*)(NdisHandle bindingContext, NdisHandle receiveContext,
                                      const void* headerBuffer, std::uint32_t headerBufferSize,
                                      const void* lookaheadBuffer,
                                      std::uint32_t lookaheadBufferSize, std::uint32_t packetSize);
using ReceiveCompleteHandler = void (*)(NdisHandle bindingContext);
using StatusHandler = void (*)(NdisHandle bindingContext, NdisStatus generalStatus,
                               const void* statusBuffer, std::uint32_t statusBufferSize);
using StatusCompleteHandler = void (*)(NdisHandle bindingContext);
using ReceivePacketHandler = int (*)(NdisHandle bindingContext, NdisPacket* packet);
// Offered every adapter after registration and when an adapter appears. A
// handler that returns NDIS_STATUS_PENDING calls NdisCompleteBindAdapter.
using BindAdapterHandler = void (*)(NdisStatus* status, NdisHandle bindContext,
                                    const NdisString* deviceName, void* systemSpecific1,
                                    void* systemSpecific2);
// The adapter is going away (or the layer stops): the protocol closes the
// binding and stores the close status. A handler that sets
// NDIS_STATUS_PENDING calls NdisCompleteUnbindAdapter later.
using UnbindAdapterHandler = void (*)(NdisStatus* status, NdisHandle bindingContext,
                                      NdisHandle unbindContext);
using PnPEventHandler = NdisStatus (*)(NdisHandle bindingContext, void* netPnPEvent);
using UnloadProtocolHandler = void (*)();

// The protocol characteristics table, version 4.0, registered with
// sizeof(NdisProtocolCharacteristics). Handlers left null are not called.
struct NdisProtocolCharacteristics {
    std::uint8_t majorNdisVersion = 4;
    std::uint8_t minorNdisVersion = 0;
    std::uint32_t reserved = 0;
    OpenAdapterCompleteHandler openAdapterCompleteHandler = nullptr;
    CloseAdapterCompleteHandler closeAdapterCompleteHandler = nullptr;
    SendCompleteHandler sendCompleteHandler = nullptr;
    TransferDataCompleteHandler transferDataCompleteHandler = nullptr;
    ResetCompleteHandler resetCompleteHandler = nullptr;
    RequestCompleteHandler requestCompleteHandler = nullptr;
    ReceiveHandler receiveHandler = nullptr;
    ReceiveCompleteHandler receiveCompleteHandler = nullptr;
    StatusHandler statusHandler = nullptr;
    StatusCompleteHandler statusCompleteHandler = nullptr;
    NdisString name;
    ReceivePacketHandler receivePacketHandler = nullptr;
    BindAdapterHandler bindAdapterHandler = nullptr;
    UnbindAdapterHandler unbindAdapterHandler = nullptr;
    PnPEventHandler pnpEventHandler = nullptr;
    UnloadProtocolHandler unloadHandler = nullptr;
};

} // namespace quillet
