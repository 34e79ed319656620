// Packet and buffer descriptor pools, descriptor chains and NDIS memory.

#include "platform/ndis/ndis.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace quillet {

namespace {

// Bounds on what one pool may hold, so that a wild count fails cleanly.
constexpr std::uint32_t kMaximumDescriptors = 65536;
constexpr std::uint32_t kMaximumProtocolReserved = 4096;

template <typename Descriptor>
struct Pool {
    std::mutex mutex;
    std::vector<Descriptor> descriptors;
    std::vector<Descriptor*> free;
    std::vector<std::uint8_t> reserved;
    std::uint32_t reservedLength = 0;
    std::uint32_t out = 0;
    bool released = false; // the owner freed the pool; delete with the last descriptor
};

using PacketPool = Pool<NdisPacket>;
using BufferPool = Pool<NdisBuffer>;

template <typename Descriptor>
Pool<Descriptor>* MakePool(std::uint32_t count, std::uint32_t reservedLength) {
    auto* pool = new (std::nothrow) Pool<Descriptor>;
    if (pool == nullptr)
        return nullptr;
    pool->descriptors.resize(count);
    pool->reservedLength = reservedLength;
    pool->reserved.resize(static_cast<std::size_t>(count) * reservedLength);
    pool->free.reserve(count);
    for (std::uint32_t i = count; i-- > 0;)
        pool->free.push_back(&pool->descriptors[i]);
    return pool;
}

template <typename Descriptor>
Descriptor* Take(Pool<Descriptor>* pool) {
    std::lock_guard lock(pool->mutex);
    if (pool->released || pool->free.empty())
        return nullptr;
    Descriptor* d = pool->free.back();
    pool->free.pop_back();
    ++pool->out;
    return d;
}

template <typename Descriptor>
void Give(Pool<Descriptor>* pool, Descriptor* d) {
    bool last = false;
    {
        std::lock_guard lock(pool->mutex);
        pool->free.push_back(d);
        --pool->out;
        last = pool->released && pool->out == 0;
    }
    if (last)
        delete pool;
}

template <typename Descriptor>
void Release(Pool<Descriptor>* pool) {
    if (pool == nullptr)
        return;
    bool now = false;
    {
        std::lock_guard lock(pool->mutex);
        pool->released = true;
        now = pool->out == 0;
    }
    if (now)
        delete pool;
}

} // namespace

void NdisAllocatePacketPool(NdisStatus* status, NdisHandle* poolHandle,
                            std::uint32_t numberOfDescriptors,
                            std::uint32_t protocolReservedLength) {
    *poolHandle = nullptr;
    if (numberOfDescriptors > kMaximumDescriptors ||
        protocolReservedLength > kMaximumProtocolReserved) {
        *status = NDIS_STATUS_RESOURCES;
        return;
    }
    PacketPool* pool = MakePool<NdisPacket>(numberOfDescriptors, protocolReservedLength);
    if (pool == nullptr) {
        *status = NDIS_STATUS_RESOURCES;
        return;
    }
    for (std::uint32_t i = 0; i < numberOfDescriptors; ++i) {
        pool->descriptors[i].pool = pool;
        pool->descriptors[i].protocolReservedLength = protocolReservedLength;
        pool->descriptors[i].protocolReserved =
            protocolReservedLength == 0
                ? nullptr
                : pool->reserved.data() + static_cast<std::size_t>(i) * protocolReservedLength;
    }
    *poolHandle = pool;
    *status = NDIS_STATUS_SUCCESS;
}

void NdisFreePacketPool(NdisHandle poolHandle) {
    Release(static_cast<PacketPool*>(poolHandle));
}

void NdisAllocatePacket(NdisStatus* status, NdisPacket** packet, NdisHandle poolHandle) {
    *packet = nullptr;
    auto* pool = static_cast<PacketPool*>(poolHandle);
    NdisPacket* p = pool == nullptr ? nullptr : Take(pool);
    if (p == nullptr) {
        *status = NDIS_STATUS_RESOURCES;
        return;
    }
    p->head = nullptr;
    p->tail = nullptr;
    p->bufferCount = 0;
    if (p->protocolReservedLength > 0)
        std::memset(p->protocolReserved, 0, p->protocolReservedLength);
    *packet = p;
    *status = NDIS_STATUS_SUCCESS;
}

void NdisFreePacket(NdisPacket* packet) {
    if (packet == nullptr || packet->pool == nullptr)
        return;
    packet->head = nullptr;
    packet->tail = nullptr;
    packet->bufferCount = 0;
    Give(static_cast<PacketPool*>(packet->pool), packet);
}

void NdisAllocateBufferPool(NdisStatus* status, NdisHandle* poolHandle,
                            std::uint32_t numberOfDescriptors) {
    *poolHandle = nullptr;
    if (numberOfDescriptors > kMaximumDescriptors) {
        *status = NDIS_STATUS_RESOURCES;
        return;
    }
    BufferPool* pool = MakePool<NdisBuffer>(numberOfDescriptors, 0);
    if (pool == nullptr) {
        *status = NDIS_STATUS_RESOURCES;
        return;
    }
    for (auto& b : pool->descriptors)
        b.pool = pool;
    *poolHandle = pool;
    *status = NDIS_STATUS_SUCCESS;
}

void NdisFreeBufferPool(NdisHandle poolHandle) {
    Release(static_cast<BufferPool*>(poolHandle));
}

void NdisAllocateBuffer(NdisStatus* status, NdisBuffer** buffer, NdisHandle poolHandle,
                        void* virtualAddress, std::uint32_t length) {
    *buffer = nullptr;
    auto* pool = static_cast<BufferPool*>(poolHandle);
    NdisBuffer* b = pool == nullptr ? nullptr : Take(pool);
    if (b == nullptr) {
        *status = NDIS_STATUS_RESOURCES;
        return;
    }
    b->next = nullptr;
    b->virtualAddress = virtualAddress;
    b->length = length;
    *buffer = b;
    *status = NDIS_STATUS_SUCCESS;
}

void NdisFreeBuffer(NdisBuffer* buffer) {
    if (buffer == nullptr || buffer->pool == nullptr)
        return;
    buffer->next = nullptr;
    buffer->virtualAddress = nullptr;
    buffer->length = 0;
    Give(static_cast<BufferPool*>(buffer->pool), buffer);
}

void NdisChainBufferAtFront(NdisPacket* packet, NdisBuffer* buffer) {
    if (packet == nullptr || buffer == nullptr)
        return;
    buffer->next = packet->head;
    packet->head = buffer;
    if (packet->tail == nullptr)
        packet->tail = buffer;
    ++packet->bufferCount;
}

void NdisChainBufferAtBack(NdisPacket* packet, NdisBuffer* buffer) {
    if (packet == nullptr || buffer == nullptr)
        return;
    buffer->next = nullptr;
    if (packet->tail == nullptr)
        packet->head = buffer;
    else
        packet->tail->next = buffer;
    packet->tail = buffer;
    ++packet->bufferCount;
}

void NdisUnchainBufferAtFront(NdisPacket* packet, NdisBuffer** buffer) {
    *buffer = nullptr;
    if (packet == nullptr || packet->head == nullptr)
        return;
    NdisBuffer* b = packet->head;
    packet->head = b->next;
    if (packet->head == nullptr)
        packet->tail = nullptr;
    b->next = nullptr;
    --packet->bufferCount;
    *buffer = b;
}

std::uint32_t NdisPacketLength(const NdisPacket* packet) {
    std::uint64_t total = 0;
    for (const NdisBuffer* b = packet == nullptr ? nullptr : packet->head; b != nullptr;
         b = b->next)
        total += b->length;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

NdisStatus NdisAllocateMemory(void** virtualAddress, std::uint32_t length) {
    *virtualAddress = std::calloc(length == 0 ? 1 : length, 1);
    return *virtualAddress == nullptr ? NDIS_STATUS_RESOURCES : NDIS_STATUS_SUCCESS;
}

void NdisFreeMemory(void* virtualAddress, std::uint32_t) {
    std::free(virtualAddress);
}

} // namespace quillet
