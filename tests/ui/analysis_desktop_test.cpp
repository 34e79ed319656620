// The analysis of the kept packets in the real program on a desktop: the program's
// own start (settings, driver, the sample capture file opened as from the command
// line), its windows managed by openbox on a private X server, and every key press
// and click sent through the X server with xdotool. One test per behaviour: Find,
// the display filter, follow stream, conversations.

#include "app/capture/capture_session.h"
#include "app/settings/settings_cipher.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/analysis/conversations_window.h"
#include "app/ui/analysis/display_filter_dialog.h"
#include "app/ui/analysis/filtered_packet_model.h"
#include "app/ui/analysis/find_dialog.h"
#include "app/ui/analysis/follow_stream_window.h"
#include "app/ui/command_ids.h"
#include "app/ui/driver_link.h"
#include "app/ui/list/sorted_packet_model.h"
#include "app/ui/list/time_format_setting.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/main_frame.h"
#include "app/ui/owner_draw_menu.h"
#include "app/ui/quillet_app.h"
#include "app/ui/quillet_view.h"
#include "capfile/capture_file_reader.h"
#include "tests/ui/desktop_session.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace quillet::ui::testing {
namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Runs xdotool while the program keeps answering; true when it succeeded.
bool Xdo(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForStarted(5000))
        return false;
    WaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 15000);
    // The events it sent reach the program's queue a moment later.
    WaitFor([] { return false; }, 150);
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool Keys(const QString& keys) {
    return Xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool Type(const QString& text) {
    return Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// A real click of the mouse at the middle of `widget`.
bool Click(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QStringLiteral("1")});
}

// True once `window` is the window the window manager gave the focus to.
bool Activate(QWidget* window) {
    Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
         QString::number(window->winId())});
    return WaitFor([&] { return QApplication::activeWindow() == window; });
}

// A real click on the header of `column`, apart enough from the one before not to
// make a double click.
bool ClickHeader(QTableView* list, int column) {
    WaitFor([] { return false; }, QApplication::doubleClickInterval() + 50);
    QHeaderView* header = list->horizontalHeader();
    const QPoint at = header->viewport()->mapToGlobal(
        QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
               header->height() / 2));
    return Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QStringLiteral("1")});
}

// The texts of `column` down the list as shown.
QStringList ColumnTexts(const QAbstractItemModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

// The X window manager knows a window of this title.
bool DesktopHasWindow(const QString& title) {
    return Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^%1$").arg(title)});
}

class AnalysisDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DesktopSession::Running())
            GTEST_SKIP() << "no Xvfb, openbox or xdotool";
        StartProgram();
    }
    // The program's own start over the sample, with the settings it finds.
    void StartProgram() {
        qputenv("QUILLET_NDIS_LIVE", "0");
        settings_ = std::make_unique<SettingsStore>(std::string(kSettingsStoreName), true);
        app_ = std::make_unique<CQuilletApp>(*settings_, cipher_, MakeDriverServices());
        (void)settings_->SetInt32(settings::kOptions, settings::kSoundsEnabled, 0);
        StartOptions options;
        options.openFile = QUILLET_SOURCE_DIR "/data/sample.cap";
        ASSERT_EQ(app_->InitInstance(options), StartResult::Running);
        frame_ = app_->MainFrame();
        view_ = app_->View();
        frame_->resize(760, 560);
        ASSERT_TRUE(WaitFor([&] {
            return view_->Session().Store().PacketCount() == kSamplePackets &&
                   !view_->RefillRunning();
        }));
        ASSERT_TRUE(Activate(frame_));
    }
    void TearDown() override {
        if (app_)
            app_->ExitInstance(0);
        app_.reset();
        settings_.reset();
    }
    // The program ends as at Exit and starts again.
    void Restart() {
        TearDown();
        StartProgram();
    }

    QString StateLine() {
        view_->UpdateStateLine();
        return view_->StateLine()->text();
    }
    QString SelectedSummary() {
        view_->SyncLists();
        const QModelIndex current = view_->PacketList()->currentIndex();
        return current.isValid() ? current.siblingAtColumn(1).data().toString() : QString();
    }
    // The display filter typed into its dialog from the keyboard.
    void FilterFromTheKeyboard(const QString& text) {
        ASSERT_TRUE(Keys(QStringLiteral("ctrl+shift+f")));
        ASSERT_TRUE(WaitFor([&] {
            return view_->DisplayFilterBox() != nullptr &&
                   QApplication::activeWindow() == view_->DisplayFilterBox();
        }));
        ASSERT_TRUE(Type(text));
        ASSERT_TRUE(Keys(QStringLiteral("Return")));
        ASSERT_TRUE(WaitFor([&] {
            return view_->FilteredModel() != nullptr && view_->FilteredModel()->CaughtUp();
        }));
    }

    static constexpr std::uint32_t kSamplePackets = 323;
    SettingsCipher cipher_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<CQuilletApp> app_;
    CMainFrame* frame_ = nullptr;
    CQuilletView* view_ = nullptr;
};

TEST_F(AnalysisDesktopTest, FindFromTheKeyboard) {
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+f")));
    ASSERT_TRUE(WaitFor([&] {
        return view_->FindBox() != nullptr && QApplication::activeWindow() == view_->FindBox();
    }));
    EXPECT_TRUE(DesktopHasWindow(QStringLiteral("Find")));
    ASSERT_TRUE(Type(QStringLiteral("icmp")));
    ASSERT_TRUE(Keys(QStringLiteral("Return"))); // Find Next
    ASSERT_TRUE(WaitFor([&] { return SelectedSummary().startsWith(QStringLiteral("ICMP")); }));
    const auto first = view_->SelectedPacketNumber();

    // F3 and Shift+F3 in the main window go on to the next match and back.
    ASSERT_TRUE(Activate(frame_));
    ASSERT_TRUE(Keys(QStringLiteral("F3")));
    ASSERT_TRUE(WaitFor([&] { return view_->SelectedPacketNumber() != first; }));
    EXPECT_TRUE(SelectedSummary().startsWith(QStringLiteral("ICMP")));
    EXPECT_GT(*view_->SelectedPacketNumber(), *first);
    ASSERT_TRUE(Keys(QStringLiteral("shift+F3")));
    ASSERT_TRUE(WaitFor([&] { return view_->SelectedPacketNumber() == first; }));

    // Nothing matches: the state line says so.
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+f")));
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == view_->FindBox(); }));
    ASSERT_TRUE(Type(QStringLiteral("no such text")));
    ASSERT_TRUE(Keys(QStringLiteral("Return")));
    ASSERT_TRUE(WaitFor(
        [&] { return StateLine().contains(QStringLiteral("\"no such text\" not found")); }));
    EXPECT_EQ(view_->SelectedPacketNumber(), first);
}

TEST_F(AnalysisDesktopTest, DisplayFilterFromTheKeyboardAndClearedWithTheMouse) {
    FilterFromTheKeyboard(QStringLiteral("tcp port 80"));
    EXPECT_TRUE(DesktopHasWindow(QStringLiteral("Display Filter")));
    EXPECT_TRUE(view_->FilteredList()->isVisible());
    EXPECT_TRUE(StateLine().contains(QStringLiteral("| shown 201 of 323")));
    // Every row is a packet of port 80, with the store's number.
    const FilteredPacketModel* model = view_->FilteredModel();
    for (int row = 0; row < model->rowCount(); ++row)
        ASSERT_TRUE(model->Text(row, 1).contains(QStringLiteral("(80)"))) << row;

    auto* clear =
        view_->DisplayFilterBox()->findChild<QPushButton*>(QStringLiteral("DisplayFilterClear"));
    ASSERT_TRUE(Click(clear));
    ASSERT_TRUE(WaitFor([&] { return view_->FilteredList() == nullptr; }));
    EXPECT_TRUE(StateLine().contains(QStringLiteral("| 323 kept")));
}

TEST_F(AnalysisDesktopTest, FollowStreamFromTheKeyboard) {
    FilterFromTheKeyboard(QStringLiteral("tcp port 80"));
    ASSERT_TRUE(Activate(frame_));
    view_->FilteredList()->selectRow(0); // the web page's first packet
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+shift+t")));
    ASSERT_TRUE(WaitFor([&] {
        return view_->LastFollowWindow() != nullptr && view_->LastFollowWindow()->Gathered();
    }));
    EXPECT_TRUE(DesktopHasWindow(QStringLiteral("Follow TCP Stream")));
    FollowStreamWindow* window = view_->LastFollowWindow();
    EXPECT_TRUE(window->TextView()->toPlainText().startsWith(QStringLiteral("GET / HTTP/1.1\n")));
    EXPECT_TRUE(window->ClientLine()->text().startsWith(
        QStringLiteral("192.168.1.23:51514 > 203.0.113.5:80: ")));
}

TEST_F(AnalysisDesktopTest, ConversationsFromTheKeyboard) {
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+shift+c")));
    ASSERT_TRUE(WaitFor([&] {
        return view_->LastConversationsWindow() != nullptr &&
               view_->LastConversationsWindow()->Counted();
    }));
    EXPECT_TRUE(DesktopHasWindow(QStringLiteral("Conversations")));
    ConversationsWindow* window = view_->LastConversationsWindow();
    window->LayerBox()->setCurrentIndex(3); // TCP
    QTableView* table = window->Table();
    ASSERT_GT(table->model()->rowCount(), 0);
    const std::uint64_t packets = table->model()->index(0, 2).data().toULongLong() +
                                  table->model()->index(0, 4).data().toULongLong();
    ASSERT_TRUE(Activate(window));
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, 0));
    ASSERT_TRUE(Keys(QStringLiteral("Return"))); // applies it as the display filter
    ASSERT_TRUE(WaitFor(
        [&] { return view_->FilteredModel() != nullptr && view_->FilteredModel()->CaughtUp(); }));
    EXPECT_EQ(static_cast<std::uint64_t>(view_->FilteredModel()->rowCount()), packets);
}

// Clicks on the headers sort the list; Find, Go To, the details pane and the
// display filter all go through the order shown; Index gives the arrival back.
TEST_F(AnalysisDesktopTest, HeaderClicksSortTheListAndEveryPathFollowsTheOrder) {
    QTableView* list = view_->PacketList();
    SortedPacketModel* shown = view_->ShownPackets();
    ASSERT_TRUE(ClickHeader(list, 1));
    ASSERT_TRUE(WaitFor([&] { return shown->Sorted(); }));
    ASSERT_TRUE(ClickHeader(list, 1));
    ASSERT_TRUE(WaitFor([&] { return shown->SortDirection() == Qt::DescendingOrder; }));
    EXPECT_EQ(list->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(list->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    const QStringList summaries = ColumnTexts(*shown, 1);
    ASSERT_EQ(summaries.size(), static_cast<qsizetype>(kSamplePackets));
    EXPECT_TRUE(std::is_sorted(summaries.begin(), summaries.end(), std::greater<>()));

    // Find goes down the list as shown: the next match is the next row, and the
    // details pane shows the packet found.
    ASSERT_TRUE(Keys(QStringLiteral("ctrl+f")));
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == view_->FindBox(); }));
    ASSERT_TRUE(Type(QStringLiteral("icmp")));
    ASSERT_TRUE(Keys(QStringLiteral("Return")));
    ASSERT_TRUE(WaitFor([&] { return SelectedSummary().startsWith(QStringLiteral("ICMP")); }));
    const int found = list->currentIndex().row();
    ASSERT_TRUE(Activate(frame_));
    ASSERT_TRUE(Keys(QStringLiteral("F3")));
    ASSERT_TRUE(WaitFor([&] { return list->currentIndex().row() == found + 1; }));
    EXPECT_TRUE(SelectedSummary().startsWith(QStringLiteral("ICMP")));
    EXPECT_EQ(view_->LastDetailsKey(), static_cast<std::int64_t>(*view_->SelectedPacketNumber()));

    // Go To selects the row the packet has in this order. The number box is modal:
    // it is answered from a timer while it runs.
    auto goTo = [&](std::uint32_t number) {
        QTimer answer;
        // The keys go to the box only once the window manager has made it the active
        // window; the number is sent again until the box shows it.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (box == nullptr || QApplication::activeWindow() != box)
                return;
            if (box->intValue() != static_cast<int>(number)) {
                Keys(QStringLiteral("ctrl+a"));
                Type(QString::number(number));
                return;
            }
            answer.stop();
            Keys(QStringLiteral("Return"));
        });
        answer.start(50);
        EXPECT_TRUE(Activate(frame_));
        EXPECT_TRUE(Keys(QStringLiteral("ctrl+g")));
        EXPECT_TRUE(WaitFor([&] { return !answer.isActive(); }));
        WaitFor([] { return QApplication::activeModalWidget() == nullptr; });
    };
    goTo(5);
    ASSERT_TRUE(WaitFor([&] { return view_->SelectedPacketNumber() == 5u; }));
    EXPECT_EQ(shown->PacketNumberAt(list->currentIndex().row()), 5u);
    EXPECT_EQ(view_->LastDetailsKey(), 5);

    // The display filter's list comes in the same order, and sorts with its header.
    FilterFromTheKeyboard(QStringLiteral("tcp port 80"));
    SortedPacketModel* filtered = view_->ShownFiltered();
    ASSERT_NE(filtered, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        filtered->Flush();
        return filtered->rowCount() == 201;
    }));
    EXPECT_EQ(filtered->SortColumn(), 1);
    const QStringList matches = ColumnTexts(*filtered, 1);
    EXPECT_TRUE(std::is_sorted(matches.begin(), matches.end(), std::greater<>()));
    EXPECT_TRUE(StateLine().contains(QStringLiteral("| shown 201 of 323")));
    ASSERT_TRUE(Activate(frame_));
    view_->FilteredList()->selectRow(3);
    EXPECT_EQ(view_->LastDetailsKey(), static_cast<std::int64_t>(*filtered->PacketNumberAt(3)));
    // Go To looks in the list shown: a match is selected there, packet 5 (no port 80)
    // is not in it.
    const std::uint32_t match = *filtered->PacketNumberAt(150);
    goTo(match);
    ASSERT_TRUE(WaitFor([&] { return view_->SelectedPacketNumber() == match; }));
    EXPECT_EQ(view_->FilteredList()->currentIndex().row(), 150);
    EXPECT_EQ(view_->LastDetailsKey(), static_cast<std::int64_t>(match));
    goTo(5);
    ASSERT_TRUE(WaitFor(
        [&] { return StateLine().endsWith(QStringLiteral("packet 5 is not in the list")); }));
    EXPECT_EQ(view_->SelectedPacketNumber(), match);

    // Index, on the filtered list's header: both lists in arrival order again.
    ASSERT_TRUE(ClickHeader(view_->FilteredList(), 0));
    ASSERT_TRUE(WaitFor([&] { return !filtered->Sorted() && !shown->Sorted(); }));
    for (int row = 1; row < filtered->rowCount(); ++row)
        ASSERT_LT(*filtered->PacketNumberAt(row - 1), *filtered->PacketNumberAt(row));
    for (int row = 0; row < shown->rowCount(); ++row)
        ASSERT_EQ(shown->PacketNumberAt(row), static_cast<std::uint32_t>(row));
}

// The sample's capture times, in microseconds, read from the file itself.
std::vector<std::int64_t> SampleTimes() {
    std::vector<std::int64_t> times;
    auto reader = capfile::CaptureFileReader::Open(QUILLET_SOURCE_DIR "/data/sample.cap");
    capfile::Packet packet;
    while (reader && reader->Next(&packet) == capfile::ReadStatus::Packet)
        times.push_back(static_cast<std::int64_t>(packet.seconds) * 1000000 +
                        packet.Microseconds());
    return times;
}

QString Seconds(std::int64_t micros) {
    return QStringLiteral("%1.%2").arg(micros / 1000000).arg(micros % 1000000, 6, 10, QChar('0'));
}

// The time column's format from the Options menu: each shows its text, the choice is
// checked in the menu and kept in the settings, and the next start shows it again.
TEST_F(AnalysisDesktopTest, TimeFormatsFromTheOptionsMenuAndKeptAcrossARestart) {
    const std::vector<std::int64_t> times = SampleTimes();
    ASSERT_EQ(times.size(), static_cast<std::size_t>(kSamplePackets));
    const std::vector<std::string> optionKeys = settings_->KeyNames(settings::kOptions);
    SortedPacketModel* shown = view_->ShownPackets();
    const int time = shown->TimeColumn();
    auto text = [&](int row) { return shown->index(row, time).data().toString(); };
    // The default: the time of day, as the details pane writes it.
    EXPECT_EQ(view_->ListTimeFormat(), TimeFormat::TimeOfDay);
    const QString timeOfDay = text(100);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{6} $"))
                    .match(timeOfDay)
                    .hasMatch())
        << timeOfDay.toStdString();

    struct Case {
        char key; // the item's letter in the open Options menu
        int command;
        std::function<QString(int row)> expected;
    };
    const Case cases[] = {
        {'r', kCmdTimeSinceFirst, [&](int row) { return Seconds(times[row] - times[0]); }},
        {'u', kCmdTimeSincePrevious,
         [&](int row) { return Seconds(row == 0 ? 0 : times[row] - times[row - 1]); }},
        {'D', kCmdTimeDateAndTime, [&](int) { return QString(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(Activate(frame_));
        ASSERT_TRUE(Keys(QStringLiteral("alt+o")));
        ASSERT_TRUE(WaitFor([&] { return frame_->OptionsMenu()->isVisible(); }));
        ASSERT_TRUE(Keys(QString(QLatin1Char(c.key)).toLower()));
        ASSERT_TRUE(WaitFor([&] {
            return static_cast<int>(view_->ListTimeFormat()) == c.command - kCmdTimeOfDay;
        }));
        for (int row : {0, 1, 100, 322}) {
            const QString expected = c.expected(row);
            if (!expected.isEmpty()) {
                EXPECT_EQ(text(row), expected) << row;
            }
        }
        frame_->UpdateCommandUi();
        EXPECT_EQ(frame_->OptionsMenu()->FindItem(c.command)->check, 1);
        EXPECT_EQ(frame_->OptionsMenu()->FindItem(kCmdTimeOfDay)->check, 0);
    }
    // Date and time: the day, then the time of day the default showed.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d ")).match(text(100)).hasMatch());
    EXPECT_EQ(text(100).mid(11), timeOfDay.trimmed());

    Restart();
    shown = view_->ShownPackets();
    EXPECT_EQ(view_->ListTimeFormat(), TimeFormat::DateAndTime);
    EXPECT_EQ(text(100).mid(11), timeOfDay.trimmed());
    frame_->UpdateCommandUi();
    EXPECT_EQ(frame_->OptionsMenu()->FindItem(kCmdTimeDateAndTime)->check, 1);
    // Kept in a section of its own; the system's keys are the same.
    EXPECT_EQ(settings_->GetInt32(kListSection, kTimeFormatKey).Value(), 3);
    EXPECT_EQ(settings_->KeyNames(settings::kOptions), optionKeys);
}

} // namespace
} // namespace quillet::ui::testing
