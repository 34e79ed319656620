// Packet and buffer pools: fixed sizes, reuse, and pools freed while
// descriptors are still out.

#include "platform/ndis/ndis.h"

#include <gtest/gtest.h>
#include <vector>

namespace quillet {
namespace {

TEST(PoolTest, PacketPoolHoldsItsCountAndReusesDescriptors) {
    NdisStatus status;
    NdisHandle pool = nullptr;
    NdisAllocatePacketPool(&status, &pool, 32, 20);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
    std::vector<NdisPacket*> taken;
    for (int i = 0; i < 32; ++i) {
        NdisPacket* p = nullptr;
        NdisAllocatePacket(&status, &p, pool);
        ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
        ASSERT_EQ(p->protocolReservedLength, 20u);
        // The reserved bytes are the protocol's, zeroed, and not shared.
        for (std::uint32_t b = 0; b < 20; ++b)
            ASSERT_EQ(p->protocolReserved[b], 0);
        p->protocolReserved[19] = 0xEE;
        taken.push_back(p);
    }
    NdisPacket* extra = reinterpret_cast<NdisPacket*>(1);
    NdisAllocatePacket(&status, &extra, pool);
    EXPECT_EQ(status, NDIS_STATUS_RESOURCES);
    EXPECT_EQ(extra, nullptr);

    NdisFreePacket(taken[5]);
    NdisPacket* again = nullptr;
    NdisAllocatePacket(&status, &again, pool);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(again, taken[5]);
    EXPECT_EQ(again->protocolReserved[19], 0) << "reserved bytes are cleared on reuse";
    for (NdisPacket* p : taken)
        NdisFreePacket(p);
    NdisFreePacketPool(pool);
}

TEST(PoolTest, FreeingAPoolWithDescriptorsOutWaitsForThem) {
    NdisStatus status;
    NdisHandle packets = nullptr;
    NdisHandle buffers = nullptr;
    NdisAllocatePacketPool(&status, &packets, 2, 8);
    NdisAllocateBufferPool(&status, &buffers, 2);
    NdisPacket* p = nullptr;
    NdisBuffer* b = nullptr;
    std::uint8_t bytes[4] = {};
    NdisAllocatePacket(&status, &p, packets);
    NdisAllocateBuffer(&status, &b, buffers, bytes, 4);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
    NdisChainBufferAtFront(p, b);
    // The owner frees the pools first (a close completion racing a send
    // completion); the descriptors stay usable until they come back.
    NdisFreeBufferPool(buffers);
    NdisFreePacketPool(packets);
    EXPECT_EQ(NdisPacketLength(p), 4u);
    p->protocolReserved[7] = 1;
    NdisBuffer* unchained = nullptr;
    NdisUnchainBufferAtFront(p, &unchained);
    EXPECT_EQ(unchained, b);
    NdisFreeBuffer(unchained);
    NdisFreePacket(p); // the sanitizers see any use after this release
}

TEST(PoolTest, WildCountsFailCleanly) {
    NdisStatus status = NDIS_STATUS_SUCCESS;
    NdisHandle pool = reinterpret_cast<NdisHandle>(1);
    NdisAllocatePacketPool(&status, &pool, 0xFFFFFFFF, 20);
    EXPECT_EQ(status, NDIS_STATUS_RESOURCES);
    EXPECT_EQ(pool, nullptr);
    NdisAllocatePacketPool(&status, &pool, 4, 0xFFFFFFFF);
    EXPECT_EQ(status, NDIS_STATUS_RESOURCES);
    NdisAllocateBufferPool(&status, &pool, 0xFFFFFFFF);
    EXPECT_EQ(status, NDIS_STATUS_RESOURCES);

    NdisPacket* p = nullptr;
    NdisAllocatePacket(&status, &p, nullptr);
    EXPECT_EQ(status, NDIS_STATUS_RESOURCES);
    NdisBuffer* b = nullptr;
    NdisUnchainBufferAtFront(nullptr, &b);
    EXPECT_EQ(b, nullptr);
}

TEST(PoolTest, MemoryIsZeroed) {
    void* memory = nullptr;
    ASSERT_EQ(NdisAllocateMemory(&memory, 64), NDIS_STATUS_SUCCESS);
    const auto* bytes = static_cast<const std::uint8_t*>(memory);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(bytes[i], 0);
    NdisFreeMemory(memory, 64);
}

} // namespace
} // namespace quillet
