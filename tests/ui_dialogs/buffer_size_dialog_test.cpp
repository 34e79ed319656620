// The buffer-size dialog: the packet counts, the checks with their messages and order,
// the stored limits, Cancel.

#include "app/settings/settings_table.h"
#include "app/ui/dialogs/buffer_size_dialog.h"
#include "app/ui/dialogs/buffer_size_dialog_widget.h"
#include "app/ui/dialogs/dialog_style.h"
#include "dialog_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace quillet::dialogs {
namespace {

using testing::N;
using testing::U;

TEST(BufferSizeChecks, BoundariesAndMessagesInOrder) {
    const std::string range = N(kPacketSizeRangeText);
    const std::string invalid = N(kLogSizeInvalidText);
    const std::string below = N(kLogSizeBelowPacketText);
    const std::string large = N(kLogSizeTooLargeText);
    const std::string none; // stays open without a message
    const std::string passes = "ok";
    struct Case {
        const char* count;
        const char* size;
        const char* log;
        std::string outcome;
    };
    const Case cases[] = {
        {"100", "68", "1", passes},
        {"100", "65535", "64", passes},
        {"100", "67", "1", range},
        {"100", "65536", "100", range},
        {"100", "0", "100", range},
        {"100", "1536", "1", below},
        {"100", "1536", "2", passes},
        {"100", "1024", "1", passes},
        {"100", "1025", "1", below},
        {"100", "1536", "0", below},
        {"100", "68", "0", below},
        {"100", "1536", "10000", passes},
        {"100", "1536", "10001", large},
        {"100", "1536", "-1", invalid},
        // A log size whose byte count passes 32 bits is too large, not too small.
        {"100", "1536", "4194304", large},
        {"100", "1536", "99999999999", large},
        // Empty texts and packet counts out of range say nothing.
        {"", "1536", "100", none},
        {"100", "", "100", none},
        {"100", "1536", "", none},
        {"49", "1536", "100", none},
        {"50", "1536", "100", passes},
        {"10000", "1536", "100", passes},
        {"10001", "1536", "100", none},
        // The checks run in order: the packet count first, then the packet size.
        {"49", "1", "-1", none},
        {"100", "1", "-1", range},
        // Leading digits count.
        {"300 packets", "1536 bytes", "2KB", passes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.count) + "/" + c.size + "/" + c.log);
        const BufferSizeCheck check = CheckBufferSizes(U(c.count), U(c.size), U(c.log));
        if (c.outcome == passes) {
            EXPECT_TRUE(check.values.has_value());
            EXPECT_FALSE(check.message.has_value());
        } else {
            EXPECT_FALSE(check.values.has_value());
            EXPECT_EQ(check.message ? N(*check.message) : std::string(), c.outcome);
        }
    }
}

TEST(BufferSizeChecks, TheSystemsOwnTexts) {
    EXPECT_EQ(N(kPacketSizeRangeText), "Packet size must be between 68 and 65535");
    EXPECT_EQ(N(kLogSizeInvalidText), "Invaild maximum log file size");
    EXPECT_EQ(N(kLogSizeBelowPacketText),
              "Maximum log file size must be more then capture packet size");
    EXPECT_EQ(N(kLogSizeTooLargeText), "Maximum log file size must be less then 10Mb");
}

TEST(BufferSizeChecks, PacketCountTextsSelectTheirEntryOrTheFirst) {
    struct Case {
        const char* text;
        int entry;
    };
    const Case cases[] = {{"1000", 9}, {"150", 0}, {"100", 0}, {"10000", 99}, {"200", 1}, {"", 0},
                          {"9", 0},    {"0", 0},   {"abc", 0}, {"1500", 14},  {"15", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PacketCountEntryFor(U(c.text)), c.entry) << c.text;
    EXPECT_EQ(N(PacketCountEntry(0)), "100");
    EXPECT_EQ(N(PacketCountEntry(99)), "10000");
}

TEST(BufferSizeChecks, LeadingNumbers) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {{"0", 0},
                          {"68", 68},
                          {"  42x", 42},
                          {"-7", -7},
                          {"+9", 9},
                          {"x1", 0},
                          {"", 0},
                          {"2147483647", 2147483647},
                          {"99999999999", 2147483647},
                          {"-99999999999", -2147483647 - 1}};
    for (const Case& c : cases)
        EXPECT_EQ(LeadingNumber(U(c.text)), c.value) << c.text;
}

class BufferSizeDialogTest : public ::testing::Test {
protected:
    std::int32_t Option(std::string_view key) const {
        return settings.FileInt(settings::kOptions, key);
    }
    testing::SettingsFixture settings;
};

TEST_F(BufferSizeDialogTest, TheTemplatesTexts) {
    CBufferSizeDialog logic(settings.Store(), settings.Path());
    BufferSizeDialogWidget dialog(logic);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Set buffer size ...");
    const struct {
        int id;
        const char* text;
    } texts[] = {
        {kBufferTitle, "* BUFFER SIZE *"},
        {kBufferCountLabel, "Maximum number of packets can be stored in memory on capture mode:"},
        {kBufferSizeLabel, "Limit Each Packet Size to (in Bytes):"},
        {kBufferLogLabel, "Maximum Log File Size(in KB):"},
    };
    for (const auto& t : texts) {
        QLabel* label = nullptr;
        for (QLabel* candidate : dialog.findChildren<QLabel*>())
            if (candidate->property("controlId").toInt() == t.id)
                label = candidate;
        ASSERT_NE(label, nullptr) << t.id;
        EXPECT_EQ(label->text().toStdString(), t.text) << t.id;
    }
    EXPECT_EQ(dialog.OkButton()->text().toStdString(), "&Ok");
    EXPECT_EQ(dialog.CancelButton()->text().toStdString(), "&Cancel");
}

TEST_F(BufferSizeDialogTest, OkStoresTheThreeLimitsAndHandsTheTextsBack) {
    CBufferSizeDialog logic(settings.Store(), settings.Path());
    logic.packetCountText = u"1000";
    logic.packetSizeText = u"1536";
    logic.logSizeText = u"0";
    BufferSizeDialogWidget dialog(logic);
    ASSERT_EQ(dialog.CountBox()->count(), 100);
    EXPECT_EQ(dialog.CountBox()->currentText(), QStringLiteral("1000"));
    EXPECT_EQ(dialog.PacketSizeBox()->text(), QStringLiteral("1536"));

    std::vector<QString> shown;
    SetMessageSink([&shown](const QString& text) { shown.push_back(text); });
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(shown, std::vector<QString>{QString::fromUtf16(kLogSizeBelowPacketText.data(),
                                                             kLogSizeBelowPacketText.size())});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(accepted.count(), 0);

    dialog.LogSizeBox()->clear();
    QTest::keyClicks(dialog.LogSizeBox(), QStringLiteral("x2048"));
    EXPECT_EQ(dialog.LogSizeBox()->text(), QStringLiteral("2048")); // digits only
    dialog.CountBox()->setCurrentIndex(4);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    SetMessageSink({});
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(N(logic.packetCountText), "500");
    EXPECT_EQ(N(logic.packetSizeText), "1536");
    EXPECT_EQ(N(logic.logSizeText), "2048");
    EXPECT_EQ(Option(settings::kMaxPacketsInMem), 500);
    EXPECT_EQ(Option(settings::kMaxPacketSize), 1536);
    EXPECT_EQ(Option(settings::kMaxLogFileSize), 2048);
    EXPECT_TRUE(settings.Store().AutoSaveEnabled());
}

TEST_F(BufferSizeDialogTest, ACountMatchingNoEntryStoresTheFirstOne) {
    CBufferSizeDialog logic(settings.Store(), settings.Path());
    logic.packetCountText = u"150";
    logic.packetSizeText = u"68";
    logic.logSizeText = u"10000";
    BufferSizeDialogWidget dialog(logic);
    EXPECT_EQ(dialog.CountBox()->currentIndex(), 0);
    dialog.show();
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(N(logic.packetCountText), "100");
    EXPECT_EQ(Option(settings::kMaxPacketsInMem), 100);
    EXPECT_EQ(Option(settings::kMaxLogFileSize), 10000);
}

TEST_F(BufferSizeDialogTest, CancelAfterChangesLeavesTheFileAlone) {
    const std::vector<std::uint8_t> before = settings.FileBytes();
    CBufferSizeDialog logic(settings.Store(), settings.Path());
    logic.packetCountText = u"1000";
    logic.packetSizeText = u"1536";
    logic.logSizeText = u"64";
    BufferSizeDialogWidget dialog(logic);
    dialog.show();
    dialog.CountBox()->setCurrentIndex(20);
    dialog.PacketSizeBox()->setText(QStringLiteral("100"));
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(settings.FileBytes(), before);
    EXPECT_EQ(N(logic.packetCountText), "1000");
}

} // namespace
} // namespace quillet::dialogs
