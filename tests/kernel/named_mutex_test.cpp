#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "tests/kernel/peer_process.h"
#include "tests/kernel/temp_folders.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace quillet {
namespace {

class NamedMutexTest : public ::testing::Test {
protected:
    testing::TempFolders folders_;
};

TEST_F(NamedMutexTest, RecursiveForItsOwnerAndReleasedAsOftenAsTaken) {
    auto mutex = NamedMutex::Create("_@QUILLETCFGFILE@_");
    ASSERT_TRUE(mutex);
    EXPECT_EQ(mutex->Wait(kInfinite), WaitResult::Signaled);
    EXPECT_EQ(mutex->Wait(0), WaitResult::Signaled);
    EXPECT_TRUE(mutex->Release());
    EXPECT_TRUE(mutex->OwnedByCallingThread());
    EXPECT_TRUE(mutex->Release());
    EXPECT_FALSE(mutex->OwnedByCallingThread());
    EXPECT_FALSE(mutex->Release());
    EXPECT_EQ(GetLastError(), kErrorNotOwner);
}

TEST_F(NamedMutexTest, OwnedPerThread) {
    auto mutex = NamedMutex::Create("m");
    ASSERT_EQ(mutex->Wait(kInfinite), WaitResult::Signaled);
    std::thread other([&] {
        EXPECT_EQ(mutex->Wait(20), WaitResult::Timeout);
        EXPECT_FALSE(mutex->Release());
    });
    other.join();
    EXPECT_TRUE(mutex->Release());
    std::thread later([&] {
        EXPECT_EQ(mutex->Wait(0), WaitResult::Signaled);
        EXPECT_TRUE(mutex->Release());
    });
    later.join();
}

TEST_F(NamedMutexTest, SerialisesThreadsOfOneProcess) {
    auto mutex = NamedMutex::Create("m");
    int counter = 0; // guarded by the mutex only
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            auto same = NamedMutex::Create("m");
            for (int i = 0; i < 500; ++i) {
                NamedMutexLock lock(same.get());
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 2000);
}

TEST_F(NamedMutexTest, SecondCreateReportsAlreadyExists) {
    auto first = NamedMutex::Create("m");
    EXPECT_EQ(GetLastError(), kErrorSuccess);
    auto second = NamedMutex::Create(u"m");
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    EXPECT_EQ(first, second);
}

TEST_F(NamedMutexTest, OwnerInAnotherProcessBlocksUntilItLetsGo) {
    auto mutex = NamedMutex::Create("shared");
    testing::PeerProcess peer({"mutex", "shared"});
    ASSERT_EQ(peer.ReadLine(), "owned");
    ASSERT_EQ(peer.ReadLine(), "ready");
    EXPECT_EQ(mutex->Wait(30), WaitResult::Timeout);
    EXPECT_FALSE(mutex->OwnedByCallingThread());
    peer.Finish();
    EXPECT_EQ(mutex->Wait(2000), WaitResult::Signaled);
    testing::PeerProcess blocked({"trymutex", "shared", "30"});
    EXPECT_EQ(blocked.ReadLine(), "timeout");
    EXPECT_TRUE(mutex->Release());
}

TEST_F(NamedMutexTest, ProcessThatEndsWhileOwningReleasesIt) {
    auto mutex = NamedMutex::Create("shared");
    {
        testing::PeerProcess peer({"mutex", "shared"});
        ASSERT_EQ(peer.ReadLine(), "owned");
        // The peer never releases; it just ends.
    }
    EXPECT_EQ(mutex->Wait(2000), WaitResult::Signaled);
    EXPECT_TRUE(mutex->Release());
}

} // namespace
} // namespace quillet
