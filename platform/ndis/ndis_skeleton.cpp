// Placeholder bodies; the layer proper replaces this file.
#include "platform/ndis/ndis.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/replay_miniport.h"
#include "platform/ndis/test_miniport.h"

namespace quillet {

void NdisRegisterProtocol(NdisStatus* status, NdisHandle* protocolHandle,
                          const NdisProtocolCharacteristics*, std::uint32_t) {
    *protocolHandle = nullptr;
    *status = NDIS_STATUS_FAILURE;
}
void NdisDeregisterProtocol(NdisStatus* status, NdisHandle) {
    *status = NDIS_STATUS_SUCCESS;
}
void NdisCompleteBindAdapter(NdisHandle, NdisStatus, NdisStatus) {}
void NdisCompleteUnbindAdapter(NdisHandle, NdisStatus) {}
void NdisOpenAdapter(NdisStatus* status, NdisStatus* openErrorStatus, NdisHandle* bindingHandle,
                     std::uint32_t*, const NdisMedium*, std::uint32_t, NdisHandle, NdisHandle,
                     const NdisString*, std::uint32_t, void*) {
    *status = NDIS_STATUS_ADAPTER_NOT_FOUND;
    *openErrorStatus = NDIS_STATUS_SUCCESS;
    *bindingHandle = nullptr;
}
void NdisCloseAdapter(NdisStatus* status, NdisHandle) {
    *status = NDIS_STATUS_FAILURE;
}
void NdisSend(NdisStatus* status, NdisHandle, NdisPacket*) {
    *status = NDIS_STATUS_FAILURE;
}
void NdisReset(NdisStatus* status, NdisHandle) {
    *status = NDIS_STATUS_FAILURE;
}
void NdisRequest(NdisStatus* status, NdisHandle, NdisRequestBlock*) {
    *status = NDIS_STATUS_FAILURE;
}
void NdisAllocatePacketPool(NdisStatus* status, NdisHandle* poolHandle, std::uint32_t,
                            std::uint32_t) {
    *poolHandle = nullptr;
    *status = NDIS_STATUS_RESOURCES;
}
void NdisFreePacketPool(NdisHandle) {}
void NdisAllocatePacket(NdisStatus* status, NdisPacket** packet, NdisHandle) {
    *packet = nullptr;
    *status = NDIS_STATUS_RESOURCES;
}
void NdisFreePacket(NdisPacket*) {}
void NdisAllocateBufferPool(NdisStatus* status, NdisHandle* poolHandle, std::uint32_t) {
    *poolHandle = nullptr;
    *status = NDIS_STATUS_RESOURCES;
}
void NdisFreeBufferPool(NdisHandle) {}
void NdisAllocateBuffer(NdisStatus* status, NdisBuffer** buffer, NdisHandle, void*, std::uint32_t) {
    *buffer = nullptr;
    *status = NDIS_STATUS_RESOURCES;
}
void NdisFreeBuffer(NdisBuffer*) {}
void NdisChainBufferAtFront(NdisPacket*, NdisBuffer*) {}
void NdisChainBufferAtBack(NdisPacket*, NdisBuffer*) {}
void NdisUnchainBufferAtFront(NdisPacket*, NdisBuffer** buffer) {
    *buffer = nullptr;
}
std::uint32_t NdisPacketLength(const NdisPacket*) {
    return 0;
}
NdisStatus NdisAllocateMemory(void** virtualAddress, std::uint32_t) {
    *virtualAddress = nullptr;
    return NDIS_STATUS_RESOURCES;
}
void NdisFreeMemory(void*, std::uint32_t) {}

bool NdisStart(const NdisStartOptions&) {
    return false;
}
void NdisStop() {}
bool NdisStarted() {
    return false;
}
std::vector<NdisAdapterInfo> NdisAdapters() {
    return {};
}

bool AddTestAdapter(std::string_view, std::string_view, const TestAdapterOptions&) {
    return false;
}
bool RemoveTestAdapter(std::string_view) {
    return false;
}
std::optional<NdisStatus> IndicateTestReceive(std::string_view, const std::uint8_t*, std::uint32_t,
                                              const std::uint8_t*, std::uint32_t, std::uint32_t) {
    return std::nullopt;
}
std::optional<NdisStatus> IndicateTestFrame(std::string_view, std::span<const std::uint8_t>) {
    return std::nullopt;
}
bool IndicateTestStatus(std::string_view, NdisStatus) {
    return false;
}
bool SetTestAdapterPending(std::string_view, TestOperation, bool, std::uint32_t) {
    return false;
}
bool SetTestAdapterResult(std::string_view, TestOperation, NdisStatus) {
    return false;
}
std::optional<TestAdapterActivity> TestAdapterActivityOf(std::string_view) {
    return std::nullopt;
}
bool ClearTestAdapterActivity(std::string_view) {
    return false;
}

std::filesystem::path SampleCapturePath() {
    return {};
}
bool AddReplayAdapter(std::string_view, std::string_view, const std::filesystem::path&,
                      const ReplayOptions&) {
    return false;
}
std::chrono::microseconds ReplayGap(ReplayPace, std::uint64_t, std::uint64_t,
                                    std::chrono::microseconds) {
    return {};
}

} // namespace quillet
