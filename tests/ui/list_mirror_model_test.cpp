#include "app/capture/list_control.h"
#include "app/ui/list_mirror_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <thread>

namespace quillet::ui {
namespace {

QStringList Column(const ListMirrorModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts << model.Text(row, column);
    }
    return texts;
}

TEST(ListMirrorModel, ReplaysInsertsReusesRemovalsAndClears) {
    auto list = std::make_shared<ListControl>(3);
    list->InsertRow(0, u"old");
    ListMirrorModel model(list, {"Index", "Protocol", "MAC"});
    model.SetPollInterval(0);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(Column(model, 0), QStringList{"old"});

    list->InsertRow(1, u"1");
    list->InsertRow(99, u"2"); // past the end: appended
    list->SetText(1, 1, u"UDP: a > b");
    list->InsertRow(0, u"0");
    model.Sync();
    EXPECT_EQ(Column(model, 0), (QStringList{"0", "old", "1", "2"}));
    EXPECT_EQ(model.Text(2, 1), QStringLiteral("UDP: a > b"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Protocol"));

    QSignalSpy selected(&model, &ListMirrorModel::RowSelected);
    QSignalSpy focus(&model, &ListMirrorModel::FocusRequested);
    list->DeleteRow(1);
    list->SetText(0, 0, u"reused");
    list->Select(2);
    list->Focus();
    model.Sync();
    EXPECT_EQ(Column(model, 0), (QStringList{"reused", "1", "2"}));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 2);
    EXPECT_EQ(focus.count(), 1);

    list->DeleteAllRows();
    list->InsertRow(0, u"fresh");
    model.Sync();
    EXPECT_EQ(Column(model, 0), QStringList{"fresh"});
    EXPECT_EQ(model.Text(5, 0), QString());
}

TEST(ListMirrorModel, AJournalThatOverflowsBecomesOneReset) {
    auto list = std::make_shared<ListControl>(3);
    ListMirrorModel model(list, {"Index", "Protocol", "MAC"});
    model.SetPollInterval(0);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A writer thread, as the capture thread writes the list.
    std::thread writer([&] {
        for (int i = 0; i < static_cast<int>(ListControl::kJournalLimit) + 50; ++i) {
            const int row = list->InsertRow(i % 15 == i ? i : 15, std::u16string(u"n"));
            list->SetText(row, 1, u"x");
            if (list->RowCount() > 15) {
                list->DeleteRow(0);
            }
        }
    });
    writer.join();
    model.Sync();
    EXPECT_EQ(model.rowCount(), list->RowCount());
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.Text(row, 1), QStringLiteral("x"));
    }
}

} // namespace
} // namespace quillet::ui
