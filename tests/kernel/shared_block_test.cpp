#include "base/bytes.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/shared_block.h"
#include "tests/kernel/peer_process.h"
#include "tests/kernel/temp_folders.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

class SharedBlockTest : public ::testing::Test {
protected:
    testing::TempFolders folders_;
};

TEST_F(SharedBlockTest, NewBlockIsZeroAndSecondHolderSeesTheSameBytes) {
    auto first = SharedBlock::Create("SHD_QUILLETCFGFILE", 8);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->Existed());
    EXPECT_EQ(GetLastError(), kErrorSuccess);
    ASSERT_EQ(first->Bytes().size(), 8u);
    EXPECT_EQ(LoadLe64(first->Bytes().data()), 0u);
    StoreLe32(first->Bytes().data() + 4, 7);
    auto second = SharedBlock::Create("SHD_QUILLETCFGFILE", 8);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->Existed());
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    EXPECT_EQ(LoadLe32(second->Bytes().data() + 4), 7u);
}

TEST_F(SharedBlockTest, LastCloseRemovesTheBlock) {
    auto block = SharedBlock::Create("b", 8);
    StoreLe32(block->Bytes().data(), 42);
    block.reset();
    auto again = SharedBlock::Create("b", 8);
    EXPECT_FALSE(again->Existed());
    EXPECT_EQ(LoadLe32(again->Bytes().data()), 0u);
}

TEST_F(SharedBlockTest, BytesAreSharedWithAnotherProcess) {
    auto block = SharedBlock::Create("b", 4);
    StoreLe32(block->Bytes().data(), 1234);
    testing::PeerProcess peer({"block", "b", "5678"});
    EXPECT_EQ(peer.ReadLine(), "existed 1 1234");
    EXPECT_EQ(peer.ReadLine(), "ready");
    EXPECT_EQ(LoadLe32(block->Bytes().data()), 5678u);
}

TEST_F(SharedBlockTest, BlockOfAnotherProcessIsFoundAndRemovedWhenAllLetGo) {
    {
        testing::PeerProcess peer({"block", "b", "99"});
        EXPECT_EQ(peer.ReadLine(), "existed 0 0");
        EXPECT_EQ(peer.ReadLine(), "ready");
        auto block = SharedBlock::Create("b", 4);
        EXPECT_TRUE(block->Existed());
        EXPECT_EQ(LoadLe32(block->Bytes().data()), 99u);
    }
    auto fresh = SharedBlock::Create("b", 4);
    EXPECT_FALSE(fresh->Existed());
}

TEST_F(SharedBlockTest, RefusesEmptyNameOrSize) {
    EXPECT_EQ(SharedBlock::Create("", 8), nullptr);
    EXPECT_EQ(SharedBlock::Create("b", 0), nullptr);
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

} // namespace
} // namespace quillet
