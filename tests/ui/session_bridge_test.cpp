#include "app/ui/session_bridge.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <thread>

namespace quillet::ui {
namespace {

TEST(SessionBridge, StatisticsRefreshesFromTheCaptureThreadMergeIntoTheLatestCopy) {
    QObject receiver;
    auto poster = std::make_shared<UiPoster>(&receiver);
    std::vector<std::uint32_t> delivered;
    auto relay = std::make_shared<UiStatisticsRelay>(poster, [&](const PacketCounts& counts) {
        delivered.push_back(counts[TrafficCounter::AllPackets]);
    });
    std::thread capture([&] {
        for (std::uint32_t n = 1; n <= 1000; ++n) {
            PacketCounts counts;
            counts[TrafficCounter::AllPackets] = n;
            relay->SetCounterCopy(counts);
            relay->Refresh();
        }
    });
    capture.join();
    EXPECT_TRUE(delivered.empty()) << "nothing runs off the interface thread";
    QCoreApplication::processEvents();
    ASSERT_FALSE(delivered.empty());
    EXPECT_LT(delivered.size(), 10u);
    EXPECT_EQ(delivered.back(), 1000u);

    // After a detach nothing more arrives.
    const std::size_t before = delivered.size();
    poster->Detach();
    relay->Refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered.size(), before);
}

TEST(SessionBridge, CommandsArePostedEvenFromTheInterfaceThreadAndMessagesAreNot) {
    QObject receiver;
    auto poster = std::make_shared<UiPoster>(&receiver);
    std::vector<int> commands;
    UiCommandPoster commandPoster(poster, [&](int id) { commands.push_back(id); });
    commandPoster.PostCommand(32772);
    EXPECT_TRUE(commands.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, std::vector<int>{32772});

    QStringList shown;
    UiMessagePresenter messages(poster, [&](const QString& text) { shown << text; });
    messages.ShowMessage(u"Unable to open file");
    EXPECT_EQ(shown, QStringList{QStringLiteral("Unable to open file")});
    std::thread capture([&] { messages.ShowMessage(u"from the capture thread"); });
    capture.join();
    EXPECT_EQ(shown.size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), 2);
}

} // namespace
} // namespace quillet::ui
