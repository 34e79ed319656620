// The packet list as shown: sorted by a column over the list's mirror, with live
// rows, removals, a refill held back and the time column's formats.

#include "app/capture/list_control.h"
#include "app/capture/packet_entry.h"
#include "app/capture/packet_store.h"
#include "app/ui/list/row_order.h"
#include "app/ui/list/sorted_packet_model.h"
#include "app/ui/list/time_column.h"
#include "app/ui/list_mirror_model.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>

namespace quillet::ui {
namespace {

constexpr int kSummary = 1;
constexpr int kTime = 4; // after the mirror's four columns

// A store and the packet list's control, its mirror and the sorted model over it.
struct SortedList {
    PacketStore store{1000};
    std::shared_ptr<ListControl> list = std::make_shared<ListControl>(kListColumnsMax);
    ListMirrorModel mirror{list, {"Index", "Summary", "MAC", "Info"}};
    SortedPacketModel shown{store, nullptr};
    QAbstractItemModelTester tester{&shown, QAbstractItemModelTester::FailureReportingMode::Fatal};

    SortedList() {
        mirror.SetPollInterval(0);
        shown.SetRows(&mirror, &mirror);
    }
    // Stores packet `number`, captured at seconds.micros, and gives it a row.
    void Add(std::uint32_t number, std::u16string summary, std::uint32_t seconds,
             std::uint32_t micros = 0, int row = INT_MAX) {
        Store(number, seconds, micros);
        const std::string digits = std::to_string(number);
        list->InsertRow(row, ListRow{std::u16string(digits.begin(), digits.end()),
                                     std::move(summary), u"", u""});
    }
    // Stores packet `number` without a row.
    void Store(std::uint32_t number, std::uint32_t seconds, std::uint32_t micros = 0) {
        CaptureRecordHeader header;
        header.seconds = seconds;
        header.microseconds = micros;
        store.AddPacket(number, PacketEntry::FromParts(header, {}));
    }
    void Sync() {
        mirror.Sync();
        shown.Flush();
    }
    std::vector<std::uint32_t> Numbers() const {
        std::vector<std::uint32_t> numbers;
        for (int row = 0; row < shown.rowCount(); ++row) {
            numbers.push_back(shown.PacketNumberAt(row).value_or(UINT32_MAX));
            // The row's own text says the same number.
            EXPECT_EQ(shown.index(row, 0).data().toString().toUInt(), numbers.back());
        }
        return numbers;
    }
    QStringList Times() const {
        QStringList texts;
        for (int row = 0; row < shown.rowCount(); ++row)
            texts << shown.index(row, kTime).data().toString();
        return texts;
    }
};

// Sets the time zone for one test (the process is the test's own).
class ZoneForTest {
public:
    explicit ZoneForTest(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneForTest() {
        if (old_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_;
};

TEST(SortedPacketModel, SortsByEachKindOfColumnAndIndexGivesTheArrivalOrderBack) {
    SortedList l;
    // Numbers past 9 tell numeric from text order; the times are out of arrival order.
    l.Add(8, u"UDP: b", 100, 5);
    l.Add(9, u"ARP(Req): a", 9);
    l.Add(10, u"TCP: c", 100, 4);
    l.Add(11, u"ARP(Req): a", 1000);
    l.Add(12, u"ICMP: d", 20);
    l.Sync();
    EXPECT_EQ(l.shown.headerData(kTime, Qt::Horizontal).toString(), QStringLiteral("Time"));
    EXPECT_EQ(l.shown.columnCount(), 5);

    struct Case {
        int column;
        Qt::SortOrder order;
        std::vector<std::uint32_t> numbers;
    };
    const Case cases[] = {
        // Equal texts keep their arrival order, both ways.
        {kSummary, Qt::AscendingOrder, {9, 11, 12, 10, 8}},
        {kSummary, Qt::DescendingOrder, {8, 10, 12, 9, 11}},
        {0, Qt::DescendingOrder, {12, 11, 10, 9, 8}},
        {kTime, Qt::AscendingOrder, {9, 12, 10, 8, 11}},
        {kTime, Qt::DescendingOrder, {11, 8, 10, 12, 9}},
        {0, Qt::AscendingOrder, {8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        l.shown.sort(c.column, c.order);
        EXPECT_EQ(l.Numbers(), c.numbers) << c.column << " " << c.order;
        EXPECT_EQ(l.shown.Sorted(), !(c.column == 0 && c.order == Qt::AscendingOrder));
        for (int row = 0; row < l.shown.rowCount(); ++row)
            EXPECT_EQ(l.shown.RowOfSource(l.shown.SourceRowAt(row)), row);
    }
}

TEST(SortedPacketModel, RowsThatArriveWhileSortedGoToTheirPlacesAndTheSelectionFollows) {
    SortedList l;
    l.Add(0, u"UDP: m", 1);
    l.Add(1, u"ARP: a", 2);
    l.Add(2, u"TCP: t", 3);
    l.Sync();
    l.shown.sort(kSummary, Qt::AscendingOrder);
    QItemSelectionModel selection(&l.shown);
    ASSERT_EQ(l.Numbers(), (std::vector<std::uint32_t>{1, 2, 0}));
    selection.setCurrentIndex(l.shown.index(1, 0), QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(l.shown.PacketNumberAt(selection.currentIndex().row()), 2u);

    // A live capture appends; the rows show at the end first, then in their places.
    l.Add(3, u"ICMP: i", 4);
    l.Add(4, u"ARP: a", 5);
    l.mirror.Sync();
    EXPECT_EQ(l.Numbers(), (std::vector<std::uint32_t>{1, 2, 0, 3, 4}));
    l.shown.Flush();
    EXPECT_EQ(l.Numbers(), (std::vector<std::uint32_t>{1, 4, 3, 2, 0}));
    EXPECT_EQ(l.shown.PacketNumberAt(selection.currentIndex().row()), 2u);

    // A row whose sorted text changes moves; a row inserted in the middle of the
    // source, a removed one and the live list's rewritten number all keep the mapping.
    l.list->SetText(0, kSummary, u"AAA: first");
    l.Add(5, u"UDP: n", 6, 0, 1);
    l.Sync();
    EXPECT_EQ(l.Numbers(), (std::vector<std::uint32_t>{0, 1, 4, 3, 2, 5}));
    l.list->DeleteRow(2); // packet 1
    l.Sync();
    EXPECT_EQ(l.Numbers(), (std::vector<std::uint32_t>{0, 4, 3, 2, 5}));
    EXPECT_EQ(l.shown.PacketNumberAt(selection.currentIndex().row()), 2u);
    l.list->DeleteAllRows();
    l.Sync();
    EXPECT_EQ(l.shown.rowCount(), 0);
}

TEST(SortedPacketModel, RowsStayAtTheEndWhileHeldAndTheReleaseSortsThem) {
    SortedList l;
    l.shown.sort(0, Qt::DescendingOrder);
    l.shown.Hold(true);
    for (std::uint32_t k = 0; k < 40; ++k)
        l.Add(k, u"x", k);
    l.Sync();
    EXPECT_EQ(l.shown.PacketNumberAt(0), 0u); // as they came
    l.shown.Hold(false);
    std::vector<std::uint32_t> descending;
    for (std::uint32_t k = 40; k-- > 0;)
        descending.push_back(k);
    EXPECT_EQ(l.Numbers(), descending);
}

TEST(SortedPacketModel, TheTimeColumnShowsEachFormat) {
    const ZoneForTest utc("UTC0");
    SortedList l;
    l.Add(0, u"a", 86399, 999999);
    l.Add(1, u"b", 86400 + 3661, 250);
    l.Add(2, u"c", 86400 + 3662, 500000);
    l.Sync();
    struct Case {
        TimeFormat format;
        QStringList texts;
    };
    const Case cases[] = {
        {TimeFormat::TimeOfDay, {"23:59:59.999999 ", "01:01:01.000250 ", "01:01:02.500000 "}},
        {TimeFormat::SinceFirst, {"0.000000", "3661.000251", "3662.500001"}},
        {TimeFormat::SincePrevious, {"0.000000", "3661.000251", "1.499750"}},
        {TimeFormat::DateAndTime,
         {"1970-01-01 23:59:59.999999", "1970-01-02 01:01:01.000250",
          "1970-01-02 01:01:02.500000"}},
    };
    for (const Case& c : cases) {
        l.shown.SetTimeFormat(c.format);
        EXPECT_EQ(l.Times(), c.texts) << static_cast<int>(c.format);
    }
    // Sorted by the time column, seconds since the previous packet sort by themselves.
    l.shown.SetTimeFormat(TimeFormat::SincePrevious);
    l.shown.sort(kTime, Qt::DescendingOrder);
    EXPECT_EQ(l.Numbers(), (std::vector<std::uint32_t>{1, 2, 0}));
}

TEST(SortedPacketModel, ThePreviousPacketOfTheLiveListIsTheNextLowerNumber) {
    SortedList l;
    l.Add(0, u"a", 10);
    l.Add(1, u"b", 11);
    l.Add(2, u"c", 15);
    l.Sync();
    // The live list rewrites its rows in turn: packet 3 takes row 0.
    l.Store(3, 17);
    l.list->SetText(0, 0, u"3");
    l.Sync();
    l.shown.SetTimeFormat(TimeFormat::SincePrevious);
    EXPECT_EQ(l.Times(), (QStringList{"2.000000", "0.000000", "4.000000"}));
    l.shown.SetTimeFormat(TimeFormat::SinceFirst);
    // The first packet is the first the store held, though its row is gone.
    EXPECT_EQ(l.Times(), (QStringList{"7.000000", "1.000000", "5.000000"}));
}

// Sorted by the seconds since the previous packet, a row whose previous row goes
// (the display filter drops a packet the store let go) has a new time, and a new
// place: the first row shown has none before it.
TEST(SortedPacketModel, ARowWhosePreviousGoesMovesToItsNewPlace) {
    SortedList l;
    l.shown.SetTimeFormat(TimeFormat::SincePrevious);
    l.Add(0, u"a", 0);
    l.Add(1, u"b", 10);
    l.Add(2, u"c", 11);
    l.Add(3, u"d", 20);
    l.Sync();
    l.shown.sort(kTime, Qt::AscendingOrder);
    ASSERT_EQ(l.Numbers(), (std::vector<std::uint32_t>{0, 2, 3, 1}));
    l.list->DeleteRow(0);
    l.Sync();
    EXPECT_EQ(l.Times(), (QStringList{"0.000000", "1.000000", "9.000000"}));
    EXPECT_EQ(l.Numbers(), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(SortedPacketModel, RowsKeepTheirTimesWhenTheStoreLetsThePacketsGo) {
    SortedList l;
    l.shown.SetTimeFormat(TimeFormat::SinceFirst);
    l.Add(0, u"a", 10);
    l.Add(1, u"b", 12);
    l.Sync();
    l.store.SetLimit(1);         // packet 0 goes; details mode keeps its row
    l.list->EnableJournal(true); // the mirror starts again from the whole list
    l.Sync();
    EXPECT_EQ(l.Times(), (QStringList{"0.000000", "2.000000"}));
    // Emptied, the store numbers from 0 again, and so does the first packet's time;
    // the texts that changed with it are told once the new row is in.
    l.list->DeleteAllRows();
    l.Sync();
    l.store.RemoveAllPackets();
    bool inserting = false;
    int timesTold = 0;
    QObject::connect(&l.shown, &QAbstractItemModel::rowsAboutToBeInserted,
                     [&] { inserting = true; });
    QObject::connect(&l.shown, &QAbstractItemModel::rowsInserted, [&] { inserting = false; });
    QObject::connect(&l.shown, &QAbstractItemModel::dataChanged, [&] {
        EXPECT_FALSE(inserting);
        ++timesTold;
    });
    l.Add(0, u"c", 50);
    l.Sync();
    EXPECT_EQ(l.Times(), QStringList{"0.000000"});
    EXPECT_EQ(timesTold, 1);
}

// Every way of ordering rows ends where a plain stable sort of the keys does: one
// sort of them all (with the texts kept or copied) and rows placed a batch at a time.
// The texts share beginnings of every length, end inside one another and hold U+0000,
// and many repeat.
TEST(RowOrder, SortsAndPlacementsMatchAStableSortOfTheKeys) {
    std::mt19937 random(7);
    const std::u16string alphabet = std::u16string(u"ab\0", 3) + u"TCP: 10.";
    std::vector<std::u16string> texts;
    std::vector<std::int64_t> numbers;
    for (int i = 0; i < 3000; ++i) {
        std::u16string text = i % 3 == 0 ? u"TCP: 10.0.0.1(" : u"";
        for (std::uint32_t k = random() % 9; k > 0; --k)
            text += alphabet[random() % alphabet.size()];
        texts.push_back(text);
        numbers.push_back(static_cast<std::int64_t>(random() % 200) - 100);
    }
    const int count = static_cast<int>(texts.size());
    for (const SortChoice choice : {SortChoice{false, false}, SortChoice{false, true},
                                    SortChoice{true, false}, SortChoice{true, true}}) {
        SCOPED_TRACE(testing::Message() << choice.numeric << choice.descending);
        std::vector<int> expected(texts.size());
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const auto i = static_cast<std::size_t>(a);
            const auto j = static_cast<std::size_t>(b);
            if (choice.numeric)
                return choice.descending ? numbers[i] > numbers[j] : numbers[i] < numbers[j];
            return choice.descending ? texts[i] > texts[j] : texts[i] < texts[j];
        });
        const KeyOf keyOf = [&](int row) {
            return SortKey{numbers[static_cast<std::size_t>(row)],
                           texts[static_cast<std::size_t>(row)]};
        };
        EXPECT_EQ(SortRows(count, choice, keyOf, true), expected);
        EXPECT_EQ(SortRows(count, choice, keyOf, false), expected);
        std::vector<int> placed;
        for (int first = 0; first < count;) {
            const int size = 1 + static_cast<int>(random() % 300);
            std::vector<int> batch;
            for (int row = first; row < std::min(count, first + size); ++row)
                batch.push_back(row);
            PlaceRows(placed, batch, choice, keyOf);
            first += size;
        }
        EXPECT_EQ(placed, expected);
    }
}

TEST(TimeColumn, SecondsTextsAndStoredValues) {
    EXPECT_EQ(TimeColumnText(TimeFormat::SinceFirst, 5, 6, 0), "-0.000001");
    EXPECT_EQ(TimeColumnText(TimeFormat::SincePrevious, 7'000'001, std::nullopt, 0), "0.000000");
    EXPECT_EQ(TimeColumnText(TimeFormat::TimeOfDay, 3'600'000'001, std::nullopt, 3600),
              "02:00:00.000001 ");
    EXPECT_EQ(TimeFormatOf(2), TimeFormat::SincePrevious);
    EXPECT_EQ(TimeFormatOf(4), std::nullopt);
    EXPECT_EQ(TimeFormatOf(-1), std::nullopt);
}

} // namespace
} // namespace quillet::ui
