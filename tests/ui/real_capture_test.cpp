// Quillet over the real capture path: the driver loaded through the device manager, the
// capture library, and a replay adapter playing the bundled sample capture flat out.

#include "app/capture/capture_session.h"
#include "app/capture/list_row_writer.h"
#include "app/decode/format_packet_details.h"
#include "app/decode/format_packet_row.h"
#include "app/settings/settings_cipher.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/command_ids.h"
#include "app/ui/driver_link.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/main_frame.h"
#include "app/ui/quillet_app.h"
#include "app/ui/quillet_view.h"
#include "app/ui/user_prompts.h"
#include "base/bytes.h"
#include "view_fixture.h"

#include <QFile>
#include <QTableView>
#include <atomic>
#include <gtest/gtest.h>

namespace quillet::ui::testing {
namespace {

// The device manager and the registry stay with the folders of the first start in a
// process, so the suite's tests share one set of folders.
class RealCapture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared_ = std::make_unique<IsolatedFolders>(); }
    static void TearDownTestSuite() { shared_.reset(); }
    static IsolatedFolders& Folders() { return *shared_; }

private:
    static inline std::unique_ptr<IsolatedFolders> shared_;
};

TEST_F(RealCapture, ReplayedFramesReachTheLiveListAndTheDetailsPane) {
    qputenv("QUILLET_NDIS_LIVE", "0");
    QStringList messages;
    PromptHandlers handlers;
    handlers.message = [&](const QString& text) { messages << text; };
    handlers.question = [](const QString&) { return false; };
    SetPromptHandlers(handlers);

    SettingsStore settings("ui_real_capture_" + std::to_string(getpid()), false);
    SettingsCipher cipher;
    DriverStartConfig start;
    start.replayFiles = {QUILLET_SOURCE_DIR "/data/sample.cap"};
    start.replayFlatOut = true;
    CQuilletApp app(settings, cipher, MakeDriverServices(start));
    ASSERT_TRUE(settings.SetInt32(settings::kOptions, settings::kSoundsEnabled, 0).Ok());
    StartOptions options;
    options.adapter = u"REPLAY1";
    ASSERT_EQ(app.InitInstance(options), StartResult::Running) << messages.join('\n').toStdString();
    ASSERT_TRUE(app.DriverLoaded());
    CQuilletView& view = *app.View();
    ASSERT_TRUE(view.Capturing()) << messages.join('\n').toStdString();

    ASSERT_TRUE(WaitUntil([&] { return view.Session().PacketNumber() >= 40; }, 10000));
    app.MainFrame()->RunCommand(kCmdStopCapture);
    EXPECT_FALSE(view.Capturing());
    view.SyncLists();
    // The 15 reused rows show the latest packets, each with the texts its
    // stored copy formats to (the sample's IP fragments have an empty summary).
    EXPECT_EQ(view.PacketModel()->rowCount(), 15);
    for (int row = 0; row < 15; ++row) {
        bool isNumber = false;
        const std::uint32_t number = view.PacketModel()->Text(row, 0).toUInt(&isNumber);
        ASSERT_TRUE(isNumber) << row;
        EXPECT_LT(number, view.Session().PacketNumber()) << row;
        EXPECT_GE(number + 15, view.Session().PacketNumber()) << row;
        const auto stored = view.Session().Store().FindPacket(number);
        ASSERT_TRUE(stored) << number;
        ListRow texts;
        ListRowWriter writer(nullptr, row, &texts);
        // At the session's level: the sample's IPv6 frames read differently at
        // the full level, and which of them are among the last 15 varies.
        FormatPacketRowFromRecord(ByteView(stored->Bytes()), writer, nullptr,
                                  view.Session().Flags().decodeLevel.load());
        EXPECT_EQ(view.PacketModel()->Text(row, 1).toStdU16String(), texts[kSummaryColumn])
            << number;
        EXPECT_EQ(view.PacketModel()->Text(row, 2).toStdU16String(), texts[kMacColumn]) << number;
        EXPECT_FALSE(texts[kMacColumn].empty()) << number;
    }

    app.MainFrame()->RunCommand(kCmdViewPacketDetails);
    ASSERT_TRUE(WaitUntil([&] { return !view.RefillRunning(); }, 10000));
    const std::uint32_t numbered = view.Session().PacketNumber();
    const int stored = static_cast<int>(std::min<std::uint32_t>(numbered, 1000));
    EXPECT_EQ(view.PacketModel()->rowCount(), stored);
    const std::uint32_t last = numbered - 1;
    EXPECT_EQ(view.LastDetailsKey(), last);
    const auto entry = view.Session().Store().FindPacket(last);
    ASSERT_TRUE(entry);
    DetailLines expected;
    FormatPacketDetails(ByteView(entry->Bytes()), expected,
                        view.Session().Flags().decodeLevel.load());
    ASSERT_EQ(view.DetailsModel()->rowCount(), static_cast<int>(expected.size()));
    for (int line = 0; line < view.DetailsModel()->rowCount(); ++line) {
        EXPECT_EQ(view.DetailsModel()->Text(line, 0).toStdString(), expected[line]);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    EXPECT_EQ(app.ExitInstance(0), 0);
    EXPECT_FALSE(app.DriverLoaded());
    SetPromptHandlers({});
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program started with a capture file (Quillet FILE) over the real driver: the
// file shows in the details pane without an adapter, no capture runs, and Save Packets
// To writes the file's packet records byte for byte.
TEST_F(RealCapture, AFileGivenAtTheStartIsShownAndSavedUnchanged) {
    qputenv("QUILLET_NDIS_LIVE", "0");
    const QString sample = QStringLiteral(QUILLET_SOURCE_DIR "/data/sample.cap");
    const QString saved = Folders().Path(QStringLiteral("saved.cap"));
    QStringList messages;
    PromptHandlers handlers;
    handlers.message = [&](const QString& text) { messages << text; };
    handlers.question = [](const QString&) { return false; };
    handlers.saveFile = [&](const QString&, const QString&) { return saved; };
    SetPromptHandlers(handlers);

    SettingsStore settings("ui_real_open_" + std::to_string(getpid()), false);
    SettingsCipher cipher;
    CQuilletApp app(settings, cipher, MakeDriverServices());
    const auto options = ParseStartOptions({sample}, nullptr);
    ASSERT_TRUE(options);
    ASSERT_EQ(app.InitInstance(*options), StartResult::Running)
        << messages.join('\n').toStdString();
    CQuilletView& view = *app.View();
    ASSERT_TRUE(WaitUntil([&] { return !view.RefillRunning(); }, 10000));
    EXPECT_FALSE(view.Capturing());
    EXPECT_TRUE(view.DetailsShown());
    view.SyncLists();
    EXPECT_EQ(view.PacketModel()->rowCount(), 323);
    EXPECT_EQ(view.Session().Store().PacketCount(), 323u);

    app.MainFrame()->RunCommand(kCmdSavePacketsTo);
    const QByteArray written = FileBytes(saved);
    ASSERT_GT(written.size(), 24);
    EXPECT_EQ(written.mid(24), FileBytes(sample).mid(24));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString(); // "... saved"
    EXPECT_EQ(app.ExitInstance(0), 0);
    SetPromptHandlers({});
}

} // namespace
} // namespace quillet::ui::testing
