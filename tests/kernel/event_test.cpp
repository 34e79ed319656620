#include "platform/kernel/event.h"
#include "platform/kernel/last_error.h"
#include "tests/kernel/peer_process.h"
#include "tests/kernel/temp_folders.h"
#include "tests/support/thread_state.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace quillet {
namespace {

class EventTest : public ::testing::Test {
protected:
    testing::TempFolders folders_;
};

TEST_F(EventTest, AutoResetReleasesOneWaitThenResets) {
    auto event = Event::Create(false, true);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->Wait(0), WaitResult::Signaled);
    EXPECT_EQ(event->Wait(0), WaitResult::Timeout);
    event->Set();
    EXPECT_EQ(event->Wait(10), WaitResult::Signaled);
    EXPECT_FALSE(event->IsSignaled());
}

TEST_F(EventTest, ManualResetStaysSignalledUntilReset) {
    auto event = Event::Create(true, false);
    EXPECT_EQ(event->Wait(0), WaitResult::Timeout);
    event->Set();
    EXPECT_EQ(event->Wait(0), WaitResult::Signaled);
    EXPECT_EQ(event->Wait(0), WaitResult::Signaled);
    event->Reset();
    EXPECT_EQ(event->Wait(0), WaitResult::Timeout);
}

TEST_F(EventTest, TimedWaitTimesOutAfterAboutItsTime) {
    auto event = Event::Create(false, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event->Wait(30), WaitResult::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(EventTest, InfiniteWaitEndsWhenAnotherThreadSets) {
    auto event = Event::Create(false, false);
    const pid_t waiter = testing::ThreadId();
    std::thread setter([&] {
        EXPECT_TRUE(testing::WaitUntilAsleep(waiter));
        event->Set();
    });
    EXPECT_EQ(event->Wait(kInfinite), WaitResult::Signaled);
    setter.join();
}

TEST_F(EventTest, ManualResetSetReleasesEveryWaiter) {
    auto event = Event::Create(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    std::mutex mutex;
    std::vector<pid_t> ids;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            {
                std::lock_guard lock(mutex);
                ids.push_back(testing::ThreadId());
            }
            if (event->Wait(kInfinite) == WaitResult::Signaled)
                ++released;
        });
    for (std::size_t seen = 0; seen < 4; std::this_thread::yield()) {
        std::lock_guard lock(mutex);
        seen = ids.size();
    }
    for (const pid_t id : ids)
        EXPECT_TRUE(testing::WaitUntilAsleep(id)); // every waiter waits
    event->Set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 4);
}

TEST_F(EventTest, SameNameInOneProcessIsOneObjectAndReportsAlreadyExists) {
    SetLastError(99);
    auto first = Event::Create(false, false, u"_@QUILLETV22@_");
    ASSERT_TRUE(first);
    EXPECT_EQ(GetLastError(), kErrorSuccess);
    auto second = Event::Create(true, true, u"_@QUILLETV22@_");
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Event::Open(u"_@QUILLETV22@_"), first);
    second->Set();
    EXPECT_EQ(first->Wait(0), WaitResult::Signaled);
}

TEST_F(EventTest, NameVanishesWithItsLastHandle) {
    auto event = Event::Create(false, false, u"QLT0EV00");
    EXPECT_TRUE(Event::Exists(u"QLT0EV00"));
    event.reset();
    EXPECT_FALSE(Event::Exists(u"QLT0EV00"));
    EXPECT_EQ(Event::Open(u"QLT0EV00"), nullptr);
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    Event::Create(false, false, u"QLT0EV00");
    EXPECT_EQ(GetLastError(), kErrorSuccess);
}

TEST_F(EventTest, NamesWithSeparatorsStayApart) {
    auto a = Event::Create(false, false, u"a/b");
    auto b = Event::Create(false, false, u"a%2Fb");
    EXPECT_EQ(GetLastError(), kErrorSuccess);
    EXPECT_NE(a, b);
    EXPECT_TRUE(Event::Exists(u"a/b"));
    EXPECT_FALSE(Event::Exists(u"a"));
}

TEST_F(EventTest, ExistenceIsVisibleToAnotherProcess) {
    auto event = Event::Create(false, false, u"_@QUILLETV22@_");
    testing::PeerProcess peer({"event", "_@QUILLETV22@_"});
    EXPECT_EQ(peer.ReadLine(), "created 183");
    EXPECT_EQ(peer.ReadLine(), "ready");
    EXPECT_EQ(peer.Finish(), 0);
}

TEST_F(EventTest, AnotherProcessesEventExistsUntilItEnds) {
    {
        testing::PeerProcess peer({"event", "held"});
        EXPECT_EQ(peer.ReadLine(), "created 0");
        EXPECT_EQ(peer.ReadLine(), "ready");
        EXPECT_TRUE(Event::Exists(u"held"));
        auto opened = Event::Open(u"held");
        EXPECT_TRUE(opened);
        opened.reset();
        Event::Create(false, false, u"held");
        EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
        peer.Finish();
    }
    EXPECT_FALSE(Event::Exists(u"held"));
    testing::PeerProcess probe({"exists", "held"});
    EXPECT_EQ(probe.ReadLine(), "exists 0");
}

} // namespace
} // namespace quillet
