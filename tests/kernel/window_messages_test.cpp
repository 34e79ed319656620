#include "platform/kernel/last_error.h"
#include "platform/kernel/window_messages.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace quillet {
namespace {

TEST(WindowMessagesTest, PostedMessagesArriveInOrderFromAnyThread) {
    std::atomic<int> wakes{0};
    MessageWindow window([&] { ++wakes; });
    ASSERT_NE(window.Handle(), 0u);
    std::thread poster([&] {
        for (std::uint32_t i = 0; i < 100; ++i)
            EXPECT_TRUE(PostMessage(window.Handle(), kWmUser + 1, i, 0));
    });
    poster.join();
    const auto messages = window.TakeMessages();
    ASSERT_EQ(messages.size(), 100u);
    for (std::uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(messages[i], (WindowMessage{0x0401, i, 0}));
    EXPECT_EQ(wakes.load(), 100);
    EXPECT_TRUE(window.TakeMessages().empty());
}

TEST(WindowMessagesTest, WakeMayTakeTheMessagesItself) {
    std::vector<WindowMessage> taken;
    WindowHandle handle = 0;
    handle = RegisterWindow([&] {
        auto m = TakeMessages(handle);
        taken.insert(taken.end(), m.begin(), m.end());
    });
    EXPECT_TRUE(PostMessage(handle, 13572, 1, 2));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], (WindowMessage{13572, 1, 2}));
    UnregisterWindow(handle);
}

TEST(WindowMessagesTest, PostToUnknownOrUnregisteredWindowFails) {
    EXPECT_FALSE(PostMessage(0, kWmUser + 1, 0, 0));
    EXPECT_EQ(GetLastError(), 1400u);
    const WindowHandle handle = RegisterWindow({});
    UnregisterWindow(handle);
    EXPECT_FALSE(PostMessage(handle, kWmUser + 1, 0, 0));
    const WindowHandle next = RegisterWindow({});
    EXPECT_NE(next, handle);
    UnregisterWindow(next);
}

TEST(WindowMessagesTest, NoWakeAfterUnregisterReturns) {
    std::atomic<bool> unregistered{false};
    std::atomic<bool> lateWake{false};
    std::atomic<int> wakes{0};
    const WindowHandle handle = RegisterWindow([&] {
        ++wakes;
        if (unregistered)
            lateWake = true;
    });
    std::thread poster([&] {
        for (int i = 0; i < 20000; ++i)
            PostMessage(handle, kWmUser + 1, 0, 0);
    });
    // Unregister while the posts are being delivered.
    while (wakes.load() == 0)
        std::this_thread::yield();
    UnregisterWindow(handle);
    unregistered = true;
    poster.join();
    EXPECT_FALSE(lateWake.load());
}

} // namespace
} // namespace quillet
