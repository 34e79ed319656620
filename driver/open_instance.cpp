#include "driver/open_instance.h"

#include "abi/control_codes.h"
#include "platform/kernel/time.h"

#include <new>

namespace quillet::driver {
namespace {

constexpr std::uint32_t kPoolDescriptors = 32;
constexpr std::uint32_t kProtocolReservedBytes = 20;

constexpr NdisMedium kMedia[] = {NdisMedium::Medium802_3, NdisMedium::Medium802_5, NdisMedium::Wan,
                                 NdisMedium::Fddi, NdisMedium::Irda};

OpenInstance* InstanceOf(NdisHandle context) {
    return static_cast<OpenInstance*>(context);
}

} // namespace

OpenInstance::OpenInstance(Passkey, EventHandle readEvent)
    : signal_(std::move(readEvent)), ring_(signal_) {}

OpenInstance::~OpenInstance() {
    ReleasePools();
}

Result<std::shared_ptr<OpenInstance>> OpenInstance::Open(NdisHandle protocol,
                                                         AdapterEntry& adapter) {
    EventHandle readEvent = Event::Create(false, false, kReadEventName);
    if (!readEvent)
        return Error{NDIS_STATUS_RESOURCES};
    std::shared_ptr<OpenInstance> instance(new (std::nothrow)
                                               OpenInstance(Passkey{}, std::move(readEvent)));
    if (!instance)
        return Error{NDIS_STATUS_RESOURCES};
    if (!instance->clock_.Valid())
        return Error{NDIS_STATUS_FAILURE};

    NdisStatus status = NDIS_STATUS_SUCCESS;
    NdisAllocatePacketPool(&status, &instance->packetPool_, kPoolDescriptors,
                           kProtocolReservedBytes);
    if (status != NDIS_STATUS_SUCCESS) {
        instance->packetPool_ = nullptr;
        return Error{status};
    }
    NdisAllocateBufferPool(&status, &instance->bufferPool_, kPoolDescriptors);
    if (status != NDIS_STATUS_SUCCESS) {
        instance->bufferPool_ = nullptr;
        return Error{status};
    }

    NdisString name = adapter.NdisName();
    NdisStatus openError = NDIS_STATUS_SUCCESS;
    std::uint32_t selectedMedium = 0;
    instance->status_.store(NDIS_STATUS_PENDING);
    NdisOpenAdapter(&status, &openError, &instance->bindingHandle_, &selectedMedium, kMedia,
                    static_cast<std::uint32_t>(std::size(kMedia)), protocol, instance.get(), &name,
                    0, nullptr);
    if (status != NDIS_STATUS_PENDING)
        OnOpenComplete(instance.get(), status, openError);
    status = instance->WaitForCompletion();
    if (status != NDIS_STATUS_SUCCESS) {
        // The open completion has released the pools; no close is needed.
        instance->closed_ = true;
        instance->closeStatus_ = status;
        instance->ring_.Close();
        return Error{status};
    }
    return instance;
}

NdisStatus OpenInstance::WaitForCompletion() {
    NdisStatus status;
    while ((status = status_.load(std::memory_order_acquire)) == NDIS_STATUS_PENDING)
        Sleep(0);
    return status;
}

void OpenInstance::ReleasePools() {
    if (packetPool_ != nullptr) {
        NdisFreePacketPool(packetPool_);
        packetPool_ = nullptr;
    }
    if (bufferPool_ != nullptr) {
        NdisFreeBufferPool(bufferPool_);
        bufferPool_ = nullptr;
    }
}

NdisStatus OpenInstance::Close() {
    std::lock_guard lock(requestMutex_);
    if (closed_)
        return closeStatus_;
    closed_ = true;
    // A stream's frame may be waiting for room in the receive handler, and
    // the close waits for the receive handler to return.
    ring_.EndWaits();
    NdisStatus status = NDIS_STATUS_SUCCESS;
    status_.store(NDIS_STATUS_PENDING);
    NdisCloseAdapter(&status, bindingHandle_);
    if (status != NDIS_STATUS_PENDING)
        OnCloseComplete(this, status);
    closeStatus_ = WaitForCompletion();
    // The close completion released the ring's buffer and program and set
    // the event, so that a waiting read returns.
    return closeStatus_;
}

NdisStatus OpenInstance::Send(std::span<const std::uint8_t> frame) {
    if (frame.empty())
        return NDIS_STATUS_SUCCESS;
    std::lock_guard lock(requestMutex_);
    if (closed_)
        return NDIS_STATUS_ADAPTER_NOT_OPEN;
    status_.store(NDIS_STATUS_PENDING);
    NdisStatus status = NDIS_STATUS_SUCCESS;
    NdisPacket* packet = nullptr;
    NdisAllocatePacket(&status, &packet, packetPool_);
    if (status != NDIS_STATUS_SUCCESS)
        return NDIS_STATUS_RESOURCES;
    NdisBuffer* buffer = nullptr;
    // NDIS only reads a frame it sends.
    NdisAllocateBuffer(&status, &buffer, bufferPool_, const_cast<std::uint8_t*>(frame.data()),
                       static_cast<std::uint32_t>(frame.size()));
    if (status != NDIS_STATUS_SUCCESS) {
        NdisFreePacket(packet);
        return NDIS_STATUS_RESOURCES;
    }
    NdisChainBufferAtFront(packet, buffer);
    NdisSend(&status, bindingHandle_, packet);
    if (status != NDIS_STATUS_PENDING)
        OnSendComplete(this, packet, status);
    return WaitForCompletion();
}

NdisStatus OpenInstance::Reset() {
    std::lock_guard lock(requestMutex_);
    if (closed_)
        return NDIS_STATUS_ADAPTER_NOT_OPEN;
    status_.store(NDIS_STATUS_PENDING);
    NdisStatus status = NDIS_STATUS_SUCCESS;
    NdisReset(&status, bindingHandle_);
    if (status != NDIS_STATUS_PENDING)
        OnResetComplete(this, status);
    return WaitForCompletion();
}

OpenInstance::RequestOutcome OpenInstance::Request(NdisRequestType type, NdisOid oid,
                                                   std::uint8_t* data, std::uint32_t length) {
    std::lock_guard lock(requestMutex_);
    if (closed_)
        return {NDIS_STATUS_ADAPTER_NOT_OPEN, 0};
    request_ = NdisRequestBlock{};
    request_.requestType = type;
    request_.oid = oid;
    request_.informationBuffer = data;
    request_.informationBufferLength = length;
    status_.store(NDIS_STATUS_PENDING);
    NdisStatus status = NDIS_STATUS_SUCCESS;
    NdisRequest(&status, bindingHandle_, &request_);
    if (status != NDIS_STATUS_PENDING)
        OnRequestComplete(this, &request_, status);
    status = WaitForCompletion();
    const std::uint32_t bytes =
        type == NdisRequestType::SetInformation ? request_.bytesRead : request_.bytesWritten;
    return {status, bytes};
}

void OpenInstance::OnOpenComplete(NdisHandle context, NdisStatus status, NdisStatus) {
    OpenInstance* instance = InstanceOf(context);
    if (status != NDIS_STATUS_SUCCESS)
        instance->ReleasePools();
    instance->status_.store(status, std::memory_order_release);
}

void OpenInstance::OnCloseComplete(NdisHandle context, NdisStatus status) {
    OpenInstance* instance = InstanceOf(context);
    instance->ring_.Close();
    instance->ReleasePools();
    instance->status_.store(status, std::memory_order_release);
}

void OpenInstance::FreeSendDescriptors(NdisPacket* packet) {
    NdisBuffer* buffer = nullptr;
    NdisUnchainBufferAtFront(packet, &buffer);
    while (buffer != nullptr) {
        NdisFreeBuffer(buffer);
        NdisUnchainBufferAtFront(packet, &buffer);
    }
    NdisFreePacket(packet);
}

void OpenInstance::OnSendComplete(NdisHandle context, NdisPacket* packet, NdisStatus status) {
    FreeSendDescriptors(packet);
    InstanceOf(context)->status_.store(status, std::memory_order_release);
}

void OpenInstance::OnResetComplete(NdisHandle context, NdisStatus status) {
    InstanceOf(context)->status_.store(status, std::memory_order_release);
}

void OpenInstance::OnRequestComplete(NdisHandle context, NdisRequestBlock*, NdisStatus status) {
    InstanceOf(context)->status_.store(status, std::memory_order_release);
}

NdisStatus OpenInstance::OnReceive(NdisHandle context, NdisHandle, const void* header,
                                   std::uint32_t headerSize, const void* lookahead,
                                   std::uint32_t lookaheadSize, std::uint32_t packetSize) {
    OpenInstance* instance = InstanceOf(context);
    Indication frame;
    frame.header = static_cast<const std::uint8_t*>(header);
    frame.headerLength = header != nullptr ? headerSize : 0;
    frame.lookahead = static_cast<const std::uint8_t*>(lookahead);
    frame.lookaheadLength = lookahead != nullptr ? lookaheadSize : 0;
    frame.packetSize = packetSize;
    frame.link = NdisReceiveLinkKind();
    frame.arrivalCounter = NdisReceiveArrivalCounter();
    const RoomWait wait = NdisReceiveIsLossless() ? RoomWait::UntilRoom
                          : NdisReceiveMayWait()  ? RoomWait::Briefly
                                                  : RoomWait::Never;
    // NDIS follows every receive handler call with the receive-complete
    // handler, after the frame or after its batch: the ring is held until then.
    return instance->ring_.StoreInBatch(frame, instance->clock_, wait);
}

void OpenInstance::OnReceiveComplete(NdisHandle context) {
    RecordRing& ring = InstanceOf(context)->ring_;
    ring.EndBatch();
    ring.SignalReader();
}

} // namespace quillet::driver
