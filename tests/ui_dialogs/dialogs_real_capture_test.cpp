// The four dialogs opened by the main frame's commands of the real program (driver,
// capture library, replay adapter playing the bundled sample), each answered as a user
// would, and their results seen in the next capture.

#include "app/capture/capture_session.h"
#include "app/settings/settings_cipher.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/command_ids.h"
#include "app/ui/dialog_launcher.h"
#include "app/ui/dialogs/adapter_dialog_widget.h"
#include "app/ui/dialogs/buffer_size_dialog_widget.h"
#include "app/ui/dialogs/details_view_widget.h"
#include "app/ui/dialogs/filter_dialog_controls.h"
#include "app/ui/dialogs/filter_dialog_widget.h"
#include "app/ui/driver_link.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/main_frame.h"
#include "app/ui/quillet_app.h"
#include "app/ui/quillet_view.h"
#include "app/ui/user_prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillet::dialogs {
namespace {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Runs `act` on the modal dialog of type T as soon as it is open. `seen` tells whether
// it was.
template <typename T>
void WhenModal(bool& seen, std::function<void(T&)> act) {
    seen = false;
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        seen = true;
        act(*dialog);
    });
    poll->start();
}

// A capture file of `frames` ARP requests of 60 bytes each (the Ethernet minimum), in
// the libpcap format: a second replay adapter whose traffic nothing else has.
bool WriteArpCapture(const QString& path, int frames) {
    QByteArray file;
    auto le32 = [&file](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [&file](std::uint16_t v) {
        file.append(static_cast<char>(v & 0xFF));
        file.append(static_cast<char>(v >> 8));
    };
    le32(0xA1B2C3D4u);
    le16(2);
    le16(4);
    le32(0);
    le32(0);
    le32(65535);
    le32(1); // Ethernet
    const unsigned char arp[42] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x11, 0x22, 0x33, 0x44,
                                   0x55, 0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 0x06, 0x04, 0x00, 0x01,
                                   0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 10,   0,    0,    1,    0,
                                   0,    0,    0,    0,    0,    10,   0,    0,    2};
    for (int n = 0; n < frames; ++n) {
        le32(1700000000u + static_cast<std::uint32_t>(n));
        le32(0);
        le32(60);
        le32(60);
        QByteArray frame(reinterpret_cast<const char*>(arp), sizeof arp);
        frame.append(QByteArray(60 - static_cast<int>(sizeof arp), '\0'));
        file.append(frame);
    }
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

std::vector<std::string> TreeLines(QTreeWidget& tree) {
    std::vector<std::string> lines;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent())
            ++depth;
        lines.push_back(std::string(2 * depth, ' ') + (*it)->text(0).toStdString());
    }
    return lines;
}

QStringList Summaries(ui::CQuilletView& view) {
    view.SyncLists();
    QStringList rows;
    for (int row = 0; row < view.PacketModel()->rowCount(); ++row)
        rows << view.PacketModel()->Text(row, 1);
    return rows;
}

class DialogsRealCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
            const QString path = dir.filePath(QString::fromLatin1(var));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(var, path.toLocal8Bit());
        }
        qputenv("QUILLET_NDIS_LIVE", "0");
        arpCapture = dir.filePath(QStringLiteral("arp-only.cap"));
        ASSERT_TRUE(WriteArpCapture(arpCapture, 8));
        // REPLAY1 plays the sample, REPLAY2 nothing but ARP requests.
        start.replayFiles = {QUILLET_SOURCE_DIR "/data/sample.cap", arpCapture.toStdString()};
        start.replayFlatOut = true;
        ui::PromptHandlers handlers;
        handlers.message = [this](const QString& text) { messages << text; };
        handlers.question = [](const QString&) { return false; };
        ui::SetPromptHandlers(handlers);
        ui::SetDialogLauncher(ui::MakeDialogsLauncher());
    }
    void TearDown() override {
        ui::SetDialogLauncher(nullptr);
        ui::SetPromptHandlers({});
    }

    QTemporaryDir dir;
    QString arpCapture;
    DriverStartConfig start;
    QStringList messages;
};

TEST_F(DialogsRealCapture, EveryDialogTakesEffectInTheNextCapture) {
    SettingsStore settings("dialogs_real_capture_" + std::to_string(getpid()), false);
    SettingsCipher cipher;
    ui::CQuilletApp app(settings, cipher, ui::MakeDriverServices(start));
    ASSERT_TRUE(settings.SetInt32(settings::kOptions, settings::kSoundsEnabled, 0).Ok());
    ui::StartOptions options;
    options.adapter = u"REPLAY1";
    ASSERT_EQ(app.InitInstance(options), ui::StartResult::Running)
        << messages.join('\n').toStdString();
    ui::CQuilletView& view = *app.View();
    ui::CMainFrame& frame = *app.MainFrame();
    CaptureSession& session = view.Session();
    ASSERT_TRUE(view.Capturing()) << messages.join('\n').toStdString();

    // Statistics, open during the capture: the numbers run live.
    bool seen = false;
    int refreshes = 0;
    WhenModal<DetailsViewWidget>(seen, [&](DetailsViewWidget& dialog) {
        QTreeWidget& tree = *dialog.Tree();
        QString last = tree.topLevelItem(1)->text(0);
        WaitUntil([&] {
            const QString now = tree.topLevelItem(1)->text(0);
            if (now != last) {
                last = now;
                ++refreshes;
            }
            return refreshes >= 3;
        });
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    frame.RunCommand(ui::kCmdViewStatistics);
    EXPECT_TRUE(seen);
    EXPECT_GE(refreshes, 3);
    EXPECT_FALSE(session.Flags().statisticsOpen.load());
    frame.RunCommand(ui::kCmdStopCapture);
    ASSERT_FALSE(view.Capturing());

    // Filter: "Protocol" "IS" "TCP", then Enable Filter and a new capture.
    WhenModal<FilterDialogWidget>(seen, [](FilterDialogWidget& dialog) {
        auto* protocol = qobject_cast<QComboBox*>(dialog.Control(kFilterProtocol1));
        QTest::keyClicks(protocol->lineEdit(), QStringLiteral("tcp"));
        QTest::mouseClick(qobject_cast<QPushButton*>(dialog.Control(kFilterOk)), Qt::LeftButton);
    });
    frame.RunCommand(ui::kCmdSetFilter);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(session.FilterText().empty());
    EXPECT_EQ(settings.GetInt32(settings::kFilter, settings::kLastFilterType).Value(), 0);
    frame.RunCommand(ui::kCmdEnableFilter);
    ASSERT_TRUE(session.FilterEnabled());
    frame.RunCommand(ui::kCmdClearView);
    frame.RunCommand(ui::kCmdStartCapture);
    ASSERT_TRUE(view.Capturing()) << messages.join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return session.PacketNumber() >= 40; }));
    frame.RunCommand(ui::kCmdStopCapture);
    const QStringList filtered = Summaries(view);
    ASSERT_FALSE(filtered.isEmpty());
    for (const QString& row : filtered)
        EXPECT_TRUE(row.startsWith(QStringLiteral("TCP"))) << row.toStdString();

    // Buffer size: 100 packets of at most 68 bytes (the installed filter cuts them).
    WhenModal<BufferSizeDialogWidget>(seen, [](BufferSizeDialogWidget& dialog) {
        dialog.CountBox()->setCurrentIndex(0);
        dialog.PacketSizeBox()->setText(QStringLiteral("68"));
        dialog.LogSizeBox()->setText(QStringLiteral("64"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    frame.RunCommand(ui::kCmdSetBufferSize);
    ASSERT_TRUE(seen);
    EXPECT_EQ(session.MaxPacketsInMemory(), 100u);
    EXPECT_EQ(session.SnapshotLength(), 68u);
    EXPECT_EQ(session.Flags().maxCaptureFileSize.load(), 64u * 1024u);
    EXPECT_EQ(settings.GetInt32(settings::kOptions, settings::kMaxPacketSize).Value(), 68);
    frame.RunCommand(ui::kCmdClearView);
    frame.RunCommand(ui::kCmdStartCapture);
    ASSERT_TRUE(view.Capturing()) << messages.join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return session.PacketNumber() >= 400; }));
    frame.RunCommand(ui::kCmdStopCapture);
    EXPECT_LE(session.Store().PacketCount(), 100u);
    bool cut = false;
    for (std::uint32_t n = 0; n < session.PacketNumber(); ++n) {
        if (auto entry = session.Store().FindPacket(n)) {
            EXPECT_LE(entry->CapturedLength(), 68u) << n;
            cut = cut || entry->CapturedLength() == 68u;
        }
    }
    EXPECT_TRUE(cut);
    frame.RunCommand(ui::kCmdEnableFilter);
    ASSERT_FALSE(session.FilterEnabled());

    // Select Adapter: the ARP replay, double-clicked, kept as the default. The next
    // capture comes from it: ARP rows only, and statistics that count exactly them.
    std::u16string listed;
    WhenModal<AdapterDialogWidget>(seen, [&listed](AdapterDialogWidget& dialog) {
        QTreeWidget& list = *dialog.List();
        QTreeWidgetItem* arp = nullptr;
        for (int i = 0; i < list.topLevelItemCount(); ++i) {
            if (list.topLevelItem(i)->text(0) == QStringLiteral("Replay of arp-only.cap"))
                arp = list.topLevelItem(i);
        }
        if (arp == nullptr) {
            ADD_FAILURE() << "no item for the ARP replay";
            dialog.reject();
            return;
        }
        listed = arp->text(0).toStdU16String();
        // On the box itself: a click beside a check box's text does not toggle it.
        QTest::mouseClick(dialog.Checkbox(), Qt::LeftButton, {},
                          QPoint(6, dialog.Checkbox()->height() / 2));
        list.scrollToItem(arp);
        // A double click: the first click, then the second one.
        const QPoint at = list.visualItemRect(arp).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    });
    frame.RunCommand(ui::kCmdSelectAdapter);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(view.AdapterChosen());
    EXPECT_EQ(session.AdapterName(), u"REPLAY2");
    EXPECT_EQ(session.AdapterDescription(), listed);
    EXPECT_EQ(settings.GetInt32(settings::kOptions, settings::kDefaultAdapter).Value(), 1);
    EXPECT_EQ(settings.GetText16(settings::kOptions, settings::kAdapterName).Value(), u"REPLAY2");
    frame.RunCommand(ui::kCmdClearView);
    frame.RunCommand(ui::kCmdStartCapture);
    ASSERT_TRUE(view.Capturing()) << messages.join('\n').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return session.PacketNumber() >= 20; }));
    frame.RunCommand(ui::kCmdStopCapture);
    const QStringList arpRows = Summaries(view);
    ASSERT_FALSE(arpRows.isEmpty());
    for (const QString& row : arpRows)
        EXPECT_TRUE(row.startsWith(QStringLiteral("ARP"))) << row.toStdString();

    const PacketCounts counts = session.TrafficCounts();
    const std::uint32_t all = counts[TrafficCounter::AllPackets];
    ASSERT_GE(all, 20u);
    std::vector<std::string> tree;
    WhenModal<DetailsViewWidget>(seen, [&tree](DetailsViewWidget& dialog) {
        tree = TreeLines(*dialog.Tree());
        dialog.close();
    });
    frame.RunCommand(ui::kCmdViewStatistics);
    ASSERT_TRUE(seen);
    const std::string n = std::to_string(all);
    // Each record counts its 20-byte header and its 60 captured bytes.
    const std::vector<std::string> expected{"All Packets", "  Ethernet: " + n + " (100%)",
                                            "    ARP: " + n + " (100%)", "Total Packets: " + n,
                                            "Total Bytes: " + std::to_string(80 * all)};
    EXPECT_EQ(tree, expected);

    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(app.ExitInstance(0), 0);
}

} // namespace
} // namespace quillet::dialogs
