#pragma once

// The protocol side of the NDIS layer: what a protocol driver calls to
// register, open adapters by name, allocate packet and buffer descriptors,
// send frames, reset adapters and query or set objects. Received frames reach
// the protocol's ReceiveHandler on the adapter's receive thread (live and
// replay adapters) or on the caller's thread (test adapters).
//
// Every operation that may complete later writes NDIS_STATUS_PENDING to
// *status and calls the matching completion handler when it is done, from
// another thread. Any other status is final and no completion handler is
// called for it.
//
// Locking: NdisCloseAdapter waits until indications in progress on the
// binding have returned, so it must not be called from the binding's own
// ReceiveHandler, nor while holding a lock that the ReceiveHandler takes.

#include "base/link_kind.h"
#include "platform/ndis/ndis_oids.h"
#include "platform/ndis/ndis_status.h"
#include "platform/ndis/ndis_types.h"

#include <cstdint>

namespace quillet {

// Registration. `characteristicsLength` must be sizeof(NdisProtocolCharacteristics);
// the major version 4 (minor 0) is accepted, the name must not be empty and
// not be registered already. Starts the layer (NdisStart with default
// options) if nothing started it before.
void NdisRegisterProtocol(NdisStatus* status, NdisHandle* protocolHandle,
                          const NdisProtocolCharacteristics* characteristics,
                          std::uint32_t characteristicsLength);
// Ends every binding of the protocol (through its UnbindAdapterHandler, or
// directly when it has none) and forgets it.
void NdisDeregisterProtocol(NdisStatus* status, NdisHandle protocolHandle);
void NdisCompleteBindAdapter(NdisHandle bindContext, NdisStatus status, NdisStatus openStatus);
void NdisCompleteUnbindAdapter(NdisHandle unbindContext, NdisStatus status);

// Opens the adapter named `adapterName` (its "Linkage"\"Route" name). The
// adapter's medium must appear in `mediumArray`; its index is written to
// *selectedMediumIndex. *bindingHandle is valid from the return, also when
// the status is NDIS_STATUS_PENDING. Failures: NDIS_STATUS_ADAPTER_NOT_FOUND,
// NDIS_STATUS_UNSUPPORTED_MEDIA, NDIS_STATUS_OPEN_FAILED (the interface
// cannot be opened, e.g. without capture privileges), NDIS_STATUS_FAILURE.
void NdisOpenAdapter(NdisStatus* status, NdisStatus* openErrorStatus, NdisHandle* bindingHandle,
                     std::uint32_t* selectedMediumIndex, const NdisMedium* mediumArray,
                     std::uint32_t mediumArraySize, NdisHandle protocolHandle,
                     NdisHandle protocolBindingContext, const NdisString* adapterName,
                     std::uint32_t openOptions, void* addressingInformation);
// After the close (completed) no handler of the binding is called again.
void NdisCloseAdapter(NdisStatus* status, NdisHandle bindingHandle);

// Sends one frame (the packet's buffers in chain order, MAC header first).
// The packet and its buffers must stay untouched until the send completes.
void NdisSend(NdisStatus* status, NdisHandle bindingHandle, NdisPacket* packet);
void NdisReset(NdisStatus* status, NdisHandle bindingHandle);
// Object requests. OID_GEN_CURRENT_PACKET_FILTER and OID_GEN_CURRENT_LOOKAHEAD
// belong to the binding: the filter gates what it is indicated (0: nothing;
// NDIS_PACKET_TYPE_PROMISCUOUS turns the interface promiscuous), the
// lookahead bounds the lookahead buffer of its indications (at most
// OID_GEN_MAXIMUM_LOOKAHEAD). Other objects are answered by the adapter.
void NdisRequest(NdisStatus* status, NdisHandle bindingHandle, NdisRequestBlock* request);

// True in a receive handler called on a receive thread whose frames wait in a
// buffer of their own until they are indicated (a live adapter's kernel
// buffer): the protocol may hold such an indication for a short while when
// it has no room for the frame, and the frames behind it wait in that
// buffer. False elsewhere (test adapters, replay files, any other thread).
[[nodiscard]] bool NdisReceiveMayWait();
// True in a receive handler called on a receive thread whose source waits as
// long as need be (a capture stream from a pipe, FIFO or file: its writer
// waits for the reader): the protocol holds such an indication until it has
// room, so that it drops no frame for want of room. It must let a held
// indication go before it closes its binding. False elsewhere.
[[nodiscard]] bool NdisReceiveIsLossless();

// In a receive handler: the link header the indicated frame starts with
// (Ethernet for every adapter but replay files and live interfaces of other
// link types). Ethernet elsewhere.
[[nodiscard]] LinkKind NdisReceiveLinkKind();

// In a receive handler: the performance counter (QueryPerformanceCounter's
// count) at the moment the frame arrived, as its source stamped it (a live
// interface: the kernel's time stamp of the frame), or 0 when the source
// stamps none (replay files, streams, test adapters): the protocol then
// takes the time itself. 0 elsewhere.
[[nodiscard]] std::uint64_t NdisReceiveArrivalCounter();

// Descriptor pools. A pool holds a fixed number of descriptors; allocation
// from an exhausted pool gives NDIS_STATUS_RESOURCES. Freeing a pool while
// descriptors are out defers the release until the last one is returned.
void NdisAllocatePacketPool(NdisStatus* status, NdisHandle* poolHandle,
                            std::uint32_t numberOfDescriptors,
                            std::uint32_t protocolReservedLength);
void NdisFreePacketPool(NdisHandle poolHandle);
void NdisAllocatePacket(NdisStatus* status, NdisPacket** packet, NdisHandle poolHandle);
void NdisFreePacket(NdisPacket* packet);

void NdisAllocateBufferPool(NdisStatus* status, NdisHandle* poolHandle,
                            std::uint32_t numberOfDescriptors);
void NdisFreeBufferPool(NdisHandle poolHandle);
void NdisAllocateBuffer(NdisStatus* status, NdisBuffer** buffer, NdisHandle poolHandle,
                        void* virtualAddress, std::uint32_t length);
void NdisFreeBuffer(NdisBuffer* buffer);

void NdisChainBufferAtFront(NdisPacket* packet, NdisBuffer* buffer);
void NdisChainBufferAtBack(NdisPacket* packet, NdisBuffer* buffer);
// Takes the first buffer off the chain; *buffer is null when the chain is empty.
void NdisUnchainBufferAtFront(NdisPacket* packet, NdisBuffer** buffer);
// The total bytes described by the packet's buffers.
std::uint32_t NdisPacketLength(const NdisPacket* packet);

// Zero-filled memory of `length` bytes (NDIS_STATUS_RESOURCES when none).
NdisStatus NdisAllocateMemory(void** virtualAddress, std::uint32_t length);
void NdisFreeMemory(void* virtualAddress, std::uint32_t length);

} // namespace quillet
