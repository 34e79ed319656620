// The "Select Filter" widgets with QTest: the controls of the template in place, typing
// into a protocol box, OK and Escape through the real capture session.

#include "app/capture/capture_options.h"
#include "app/capture/capture_session.h"
#include "app/settings/settings_table.h"
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/filter_dialog.h"
#include "app/ui/dialogs/filter_dialog_widget.h"
#include "dialog_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace quillet::dialogs {
namespace {

using testing::N;

class FilterDialogWidgetTest : public ::testing::Test {
protected:
    FilterDialogWidgetTest()
        : library(std::make_shared<testing::FakeCaptureLibrary>()),
          session(true, library, std::make_shared<SettingsFilterStorage>(settings.Store())),
          logic(settings.Store(), settings.Path()) {
        session.SetAdapterName(u"eth0");
        logic.SetSession(&session);
    }
    template <typename T>
    T* Get(FilterDialogWidget& dialog, int id) {
        return qobject_cast<T*>(dialog.Control(id));
    }
    testing::SettingsFixture settings;
    std::shared_ptr<testing::FakeCaptureLibrary> library;
    CaptureSession session;
    CFilterDialog logic;
};

TEST_F(FilterDialogWidgetTest, TheTemplatesControlsAndTexts) {
    FilterDialogWidget dialog(logic);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Filter"));
    EXPECT_EQ(Get<QLabel>(dialog, kFilterTitle)->text(), QStringLiteral("* FILTER SETTINGS *"));
    EXPECT_EQ(Get<QPushButton>(dialog, kFilterOk)->text(), QStringLiteral("&Ok"));
    EXPECT_TRUE(Get<QPushButton>(dialog, kFilterOk)->isDefault());
    EXPECT_EQ(Get<QPushButton>(dialog, kFilterCancel)->text(), QStringLiteral("&Cancel"));
    // The entries in their order: an entry's index is what the settings remember.
    const std::string fields = "Protocol|Source Port|Destination Port|Source IP Address|"
                               "Destination IP Address|Source MAC|Destination MAC";
    const std::string protocols = "ARP|ICMP|IP|TCP|UDP"; // sorted by the box
    const struct {
        int id;
        std::string entries;
    } lists[] = {
        {kFilterField1, fields},
        {kFilterField2, fields},
        {kFilterIs1, "IS|IS NOT"},
        {kFilterIs2, "IS|IS NOT"},
        {kFilterProtocol1, protocols},
        {kFilterProtocol2, protocols},
        {kFilterJoin, "No Condition|AND|OR"},
        {kFilterMode, "Simple|Advanced"},
    };
    for (const auto& list : lists) {
        QComboBox* box = Get<QComboBox>(dialog, list.id);
        ASSERT_NE(box, nullptr) << list.id;
        QStringList entries;
        for (int i = 0; i < box->count(); ++i)
            entries << box->itemText(i);
        EXPECT_EQ(entries.join(QLatin1Char('|')).toStdString(), list.entries) << list.id;
    }
    EXPECT_FALSE(Get<QComboBox>(dialog, kFilterMode)->isVisible());
    // The value box and the protocol box of row 1 share their place.
    EXPECT_EQ(dialog.Control(kFilterValue1)->geometry(),
              dialog.Control(kFilterProtocol1)->geometry());
    EXPECT_TRUE(dialog.Control(kFilterTitle)->font().bold());
    // Every control lies inside the dialog.
    for (int id :
         {kFilterIcon, kFilterTitle, kFilterField1, kFilterIs1, kFilterValue1, kFilterJoin,
          kFilterField2, kFilterIs2, kFilterValue2, kFilterOk, kFilterCancel, kFilterExpression})
        EXPECT_TRUE(dialog.rect().contains(dialog.Control(id)->geometry())) << id;
}

TEST_F(FilterDialogWidgetTest, TypedProtocolLettersBecomeCapitalsAndOkStores) {
    FilterDialogWidget dialog(logic);
    dialog.show();
    EXPECT_EQ(dialog.FocusedControlId(), kFilterProtocol1);
    QComboBox* protocol = Get<QComboBox>(dialog, kFilterProtocol1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(protocol->hasFocus());
    ASSERT_TRUE(protocol->isVisible());
    QTest::keyClicks(protocol->lineEdit(), QStringLiteral("udp"));
    EXPECT_EQ(protocol->currentText(), QStringLiteral("UDP"));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::mouseClick(Get<QPushButton>(dialog, kFilterOk), Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(library->FilterTexts(), std::vector<std::string>{"ip proto 17 "});
    EXPECT_EQ(N(settings.FileText(settings::kFilter, settings::kLastFilter1)), "UDP");
    EXPECT_EQ(N(settings.FileText(settings::kFilter, settings::kFilterExpression)), "ip proto 17 ");
}

TEST_F(FilterDialogWidgetTest, EnterInTheProtocolBoxIsTheDefaultButton) {
    FilterDialogWidget dialog(logic);
    dialog.show();
    QComboBox* protocol = Get<QComboBox>(dialog, kFilterProtocol1);
    QTest::keyClicks(protocol->lineEdit(), QStringLiteral("icmp"));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::keyClick(protocol->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(library->FilterTexts(), std::vector<std::string>{"ip proto 1 "});
}

// Through the widgets: a filter refused by the capture library keeps the dialog open
// with nothing stored; the accepted one is restored at the next opening, and "AND"
// brings row 2 up with "Protocol" "IS" and an empty protocol box.
TEST_F(FilterDialogWidgetTest, RefusedThenAcceptedThenReopened) {
    const std::vector<std::uint8_t> before = settings.FileBytes();
    {
        FilterDialogWidget dialog(logic);
        dialog.show();
        QTest::keyClicks(Get<QComboBox>(dialog, kFilterProtocol1)->lineEdit(),
                         QStringLiteral("tcp"));
        library->bpfOk = false;
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(Get<QPushButton>(dialog, kFilterOk), Qt::LeftButton);
        EXPECT_EQ(accepted.count(), 0);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(settings.FileBytes(), before);
        EXPECT_TRUE(session.FilterText().empty());
        library->bpfOk = true;
        QTest::mouseClick(Get<QPushButton>(dialog, kFilterOk), Qt::LeftButton);
        EXPECT_EQ(accepted.count(), 1);
    }
    CFilterDialog second(settings.Store(), settings.Path());
    second.SetSession(&session);
    FilterDialogWidget dialog(second);
    dialog.show();
    QComboBox* protocol1 = Get<QComboBox>(dialog, kFilterProtocol1);
    EXPECT_TRUE(protocol1->isVisible());
    EXPECT_FALSE(dialog.Control(kFilterValue1)->isVisible());
    EXPECT_EQ(protocol1->currentText(), QStringLiteral("TCP"));
    EXPECT_EQ(Get<QComboBox>(dialog, kFilterField2)->currentIndex(), -1);

    QComboBox* join = Get<QComboBox>(dialog, kFilterJoin);
    join->setCurrentIndex(1);
    emit join->activated(1);
    EXPECT_EQ(Get<QComboBox>(dialog, kFilterField2)->currentText(), QStringLiteral("Protocol"));
    EXPECT_EQ(Get<QComboBox>(dialog, kFilterIs2)->currentText(), QStringLiteral("IS"));
    QComboBox* protocol2 = Get<QComboBox>(dialog, kFilterProtocol2);
    EXPECT_TRUE(protocol2->isVisible());
    EXPECT_FALSE(dialog.Control(kFilterValue2)->isVisible());
    EXPECT_TRUE(protocol2->currentText().isEmpty());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(protocol2->hasFocus());
}

TEST_F(FilterDialogWidgetTest, AdvancedOkOnAnEmptyBoxAsksForACondition) {
    ASSERT_TRUE(settings.Store().SetInt32(settings::kFilter, settings::kLastFilterType, 1));
    ASSERT_TRUE(settings.Store().SetText16(settings::kFilter, settings::kFilterExpression, u"arp"));
    const std::vector<std::uint8_t> before = settings.FileBytes();
    CFilterDialog advanced(settings.Store(), settings.Path());
    advanced.SetSession(&session);
    FilterDialogWidget dialog(advanced);
    dialog.show();
    std::vector<QString> shown;
    SetMessageSink([&shown](const QString& text) { shown.push_back(text); });
    QTest::mouseClick(Get<QPushButton>(dialog, kFilterOk), Qt::LeftButton);
    SetMessageSink({});
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Please enter filter condition")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(settings.FileBytes(), before);
}

TEST_F(FilterDialogWidgetTest, ChoosingAFieldShowsItsValueBox) {
    FilterDialogWidget dialog(logic);
    dialog.show();
    QComboBox* field = Get<QComboBox>(dialog, kFilterField1);
    field->setCurrentIndex(5);
    emit field->activated(5);
    EXPECT_TRUE(dialog.Control(kFilterValue1)->isVisible());
    EXPECT_FALSE(dialog.Control(kFilterProtocol1)->isVisible());
    QTest::keyClicks(Get<QLineEdit>(dialog, kFilterValue1), QStringLiteral("00:11:zz"));
    std::vector<QString> shown;
    SetMessageSink([&shown](const QString& text) { shown.push_back(text); });
    QTest::mouseClick(Get<QPushButton>(dialog, kFilterOk), Qt::LeftButton);
    SetMessageSink({});
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("00:11:zz is not a valid MAC address")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Get<QLineEdit>(dialog, kFilterValue1)->selectedText(), QStringLiteral("00:11:zz"));
}

TEST_F(FilterDialogWidgetTest, AdvancedModeShowsALegibleExpressionBoxAndEscapeStoresNothing) {
    ASSERT_TRUE(settings.Store().SetInt32(settings::kFilter, settings::kLastFilterType, 1));
    ASSERT_TRUE(settings.Store().SetText16(settings::kFilter, settings::kFilterExpression, u"arp"));
    const std::vector<std::uint8_t> before = settings.FileBytes();
    CFilterDialog advanced(settings.Store(), settings.Path());
    advanced.SetSession(&session);
    FilterDialogWidget dialog(advanced);
    dialog.show();
    QWidget* expression = dialog.Control(kFilterExpression);
    ASSERT_TRUE(expression->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), expression);
    EXPECT_FALSE(dialog.Control(kFilterField1)->isVisible());
    EXPECT_GE(expression->width(), dialog.width() / 2);
    EXPECT_GE(expression->height(), dialog.height() / 3);
    QTest::keyClicks(expression, QStringLiteral("tcpport() == 80"));
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(settings.FileBytes(), before);
    EXPECT_EQ(N(session.FilterText()), "arp");
}

// The "Advanced" check box reaches the expression mode from a first use, OK there stores
// the expression mode, the next opening ticks the box, and unticking brings the two rows
// back with the expression box hidden.
TEST_F(FilterDialogWidgetTest, TheAdvancedCheckBoxSwitchesBetweenTheTwoModes) {
    {
        FilterDialogWidget dialog(logic);
        dialog.show();
        QCheckBox* advanced = Get<QCheckBox>(dialog, kFilterAdvancedToggle);
        ASSERT_NE(advanced, nullptr);
        EXPECT_EQ(advanced->text(), QStringLiteral("&Advanced"));
        EXPECT_TRUE(advanced->isVisible());
        EXPECT_TRUE(dialog.rect().contains(advanced->geometry()));
        EXPECT_FALSE(advanced->isChecked());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::mouseClick(advanced, Qt::LeftButton);
        EXPECT_TRUE(advanced->isChecked());
        QWidget* expression = dialog.Control(kFilterExpression);
        EXPECT_TRUE(expression->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), expression);
        for (int id : {kFilterField1, kFilterIs1, kFilterProtocol1, kFilterValue1, kFilterJoin,
                       kFilterField2, kFilterIs2, kFilterProtocol2, kFilterValue2})
            EXPECT_FALSE(dialog.Control(id)->isVisible()) << id;
        QTest::keyClicks(expression, QStringLiteral("udpport(dest) == 53"));
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(Get<QPushButton>(dialog, kFilterOk), Qt::LeftButton);
        EXPECT_EQ(accepted.count(), 1);
        EXPECT_EQ(library->FilterTexts(), std::vector<std::string>{"udp dst port 53"});
        EXPECT_EQ(settings.FileInt(settings::kFilter, settings::kLastFilterType), ModeAdvanced);
    }
    CFilterDialog second(settings.Store(), settings.Path());
    second.SetSession(&session);
    FilterDialogWidget dialog(second);
    dialog.show();
    QCheckBox* advanced = Get<QCheckBox>(dialog, kFilterAdvancedToggle);
    EXPECT_TRUE(advanced->isChecked());
    EXPECT_TRUE(dialog.Control(kFilterExpression)->isVisible());
    QTest::mouseClick(advanced, Qt::LeftButton);
    EXPECT_FALSE(advanced->isChecked());
    EXPECT_EQ(second.Mode(), ModeSimple);
    EXPECT_FALSE(dialog.Control(kFilterExpression)->isVisible());
    EXPECT_TRUE(dialog.Control(kFilterField1)->isVisible());
    EXPECT_TRUE(dialog.Control(kFilterProtocol1)->isVisible());
    EXPECT_EQ(Get<QComboBox>(dialog, kFilterField1)->currentText(), QStringLiteral("Protocol"));
    QTest::keyClicks(Get<QComboBox>(dialog, kFilterProtocol1)->lineEdit(), QStringLiteral("arp"));
    QTest::mouseClick(Get<QPushButton>(dialog, kFilterOk), Qt::LeftButton);
    EXPECT_EQ(library->FilterTexts().back(), "ether proto 2054 ");
    EXPECT_EQ(settings.FileInt(settings::kFilter, settings::kLastFilterType), ModeSimple);
}

// A refused expression keeps "Syntax Error." and selects where the parser stopped, also
// where no term names the offending token: the refused character or operator run, the
// parenthesis without a partner, the last token of a term cut short.
TEST_F(FilterDialogWidgetTest, ARefusedExpressionSelectsWhereTheParserStopped) {
    const struct {
        const char* expression;
        const char* selected;
    } cases[] = {
        {"tcpport() = 80", "="},     {"tcpport() == 80 ;", ";"}, {"a | b", "|"},
        {"  (tcpport() == 80", "("}, {"tcpport() == 80)", ")"},  {"pktsize() >= 100 &&", "&&"},
        {"tcpport() ==", "=="},      {"tcpport() >= 80", ">= "}, // validation's own selection stays
    };
    FilterDialogWidget dialog(logic);
    dialog.show();
    QTest::mouseClick(Get<QCheckBox>(dialog, kFilterAdvancedToggle), Qt::LeftButton);
    auto* expression = Get<QPlainTextEdit>(dialog, kFilterExpression);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        expression->setPlainText(QString::fromUtf8(c.expression));
        std::vector<QString> shown;
        SetMessageSink([&shown](const QString& text) { shown.push_back(text); });
        QTest::mouseClick(Get<QPushButton>(dialog, kFilterOk), Qt::LeftButton);
        SetMessageSink({});
        EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Syntax Error.")});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(expression->textCursor().selectedText(), QString::fromUtf8(c.selected));
    }
    EXPECT_TRUE(library->FilterTexts().empty());
}

// The real message box: "Syntax Error." in a box wide enough for the title bar's text and
// buttons, not only for the message.
TEST_F(FilterDialogWidgetTest, TheErrorBoxIsWideEnoughForItsTitle) {
    FilterDialogWidget dialog(logic);
    dialog.show();
    QTest::mouseClick(Get<QCheckBox>(dialog, kFilterAdvancedToggle), Qt::LeftButton);
    Get<QPlainTextEdit>(dialog, kFilterExpression)->setPlainText(QStringLiteral("80 ="));
    QString title;
    QString text;
    int width = 0;
    int titleWidth = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        width = box->width();
        const QFontMetrics bold(BoldVariant(box->font()));
        titleWidth = bold.horizontalAdvance(title);
        // Room for the title, a window icon and four title-bar buttons as wide as the bar
        // is high (a line and its padding): more than the message and the OK button need.
        titleWidth += 5 * (bold.height() + 8);
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(Get<QPushButton>(dialog, kFilterOk), Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral(" Quillet"));
    EXPECT_EQ(text, QStringLiteral("Syntax Error."));
    EXPECT_GE(width, titleWidth);
    EXPECT_TRUE(dialog.isVisible());
}

} // namespace
} // namespace quillet::dialogs
