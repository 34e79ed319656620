// The adapter dialog: the list entries, the layout by screen size, the checkbox and OK
// writes, and the widget over a scripted capture library.

#include "app/settings/settings_table.h"
#include "app/ui/dialogs/adapter_dialog.h"
#include "app/ui/dialogs/adapter_dialog_widget.h"
#include "app/ui/dialogs/adapter_list.h"
#include "app/ui/dialogs/dialog_style.h"
#include "dialog_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <optional>

namespace quillet::dialogs {
namespace {

using testing::N;
using testing::U;

std::u16string List(std::initializer_list<std::string_view> entries) {
    std::u16string out;
    for (std::string_view e : entries) {
        out += U(e);
        out += u'\0';
    }
    out += u'\0';
    return out;
}

TEST(AdapterList, EntriesSplitAtTheirFirstBar) {
    struct Case {
        const char* name;
        std::u16string buffer;
        std::vector<std::pair<std::string, std::string>> entries; // description, name
    };
    const Case cases[] = {
        {"two entries",
         List({"Intel PRO|eth0", "Loopback|lo"}),
         {{"Intel PRO", "eth0"}, {"Loopback", "lo"}}},
        {"no bar: the name is its own description",
         List({"wlan0", "Fast Ethernet|eth1"}),
         {{"wlan0", "wlan0"}, {"Fast Ethernet", "eth1"}}},
        {"only the first bar splits", List({"A|b|c"}), {{"A", "b|c"}}},
        {"empty parts", List({"|eth0", "Desc|"}), {{"", "eth0"}, {"Desc", ""}}},
        {"empty list", List({}), {}},
        {"empty buffer", std::u16string(), {}},
        {"the empty entry ends the list", List({"A|a"}) + List({"B|b"}), {{"A", "a"}}},
        {"an entry that runs into the end of the buffer",
         U("A|a") + u'\0' + U("B|b"),
         {{"A", "a"}, {"B", "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AdapterEntry> entries = ParseAdapterList(c.buffer);
        ASSERT_EQ(entries.size(), c.entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(N(entries[i].description), c.entries[i].first);
            EXPECT_EQ(N(entries[i].name), c.entries[i].second);
        }
    }
}

TEST(AdapterList, LayoutByScreenSize) {
    struct Case {
        int width, height, adapters;
        PixelRect prompt, list, checkbox, ok, cancel;
    };
    const Case cases[] = {
        // Three adapters span 46 to 124.
        {240,
         320,
         3,
         {51, 5, 235, 41},
         {5, 46, 235, 124},
         {5, 126, 235, 143},
         {80, 148, 152, 173},
         {163, 148, 235, 173}},
        // Seven or more stop at 200.
        {240,
         320,
         7,
         {51, 5, 235, 41},
         {5, 46, 235, 200},
         {5, 202, 235, 219},
         {80, 224, 152, 249},
         {163, 224, 235, 249}},
        {240,
         320,
         40,
         {51, 5, 235, 41},
         {5, 46, 235, 200},
         {5, 202, 235, 219},
         {80, 224, 152, 249},
         {163, 224, 235, 249}},
        // A screen below 320 pixels keeps a 12-pixel margin and a taller checkbox.
        {320,
         240,
         1,
         {51, 5, 303, 41},
         {5, 46, 303, 74},
         {5, 76, 303, 106},
         {68, 111, 140, 136},
         {231, 111, 303, 136}},
        {240,
         320,
         0,
         {51, 5, 235, 41},
         {5, 46, 235, 49},
         {5, 51, 235, 68},
         {80, 73, 152, 98},
         {163, 73, 235, 98}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                     std::to_string(c.adapters));
        const AdapterDialogLayout l = LayoutAdapterDialog(c.width, c.height, c.adapters);
        EXPECT_EQ(l.icon, (PixelRect{5, 5, 46, 41}));
        EXPECT_EQ(l.prompt, c.prompt);
        EXPECT_EQ(l.list, c.list);
        EXPECT_EQ(l.checkbox, c.checkbox);
        EXPECT_EQ(l.ok, c.ok);
        EXPECT_EQ(l.cancel, c.cancel);
    }
}

class FakeAdapterControls final : public AdapterDialogControls {
public:
    std::vector<std::u16string> items;
    int selected = -1;
    bool checked = false;
    int promptPixels = 0;
    int placements = 0;
    bool okFocused = false;
    std::vector<std::string> messages;
    std::optional<bool> ended;

    void RemoveAllItems() override {
        items.clear();
        selected = -1;
    }
    void AppendItem(std::u16string_view text) override { items.emplace_back(text); }
    int SelectedItem() override { return selected; }
    std::u16string ItemText(int index) override { return items.at(index); }
    bool Checked() override { return checked; }
    void SetChecked(bool on) override { checked = on; }
    void SetPromptFontPixels(int pixels) override { promptPixels = pixels; }
    void PlaceControls(const AdapterDialogLayout&) override { ++placements; }
    void FocusOk() override { okFocused = true; }
    void ShowMessage(std::u16string_view text) override { messages.push_back(N(text)); }
    void EndDialog(bool ok) override { ended = ok; }
};

class AdapterDialogTest : public ::testing::Test {
protected:
    AdapterDialogTest() : library(std::make_shared<testing::FakeCaptureLibrary>()) {
        library->names = List({"Intel PRO/100|eth0", "Intel PRO/100|eth1", "wlan0"});
    }
    std::unique_ptr<CAdapterDialog> Open(FakeAdapterControls& c, int w = 240, int h = 320) {
        auto dialog = std::make_unique<CAdapterDialog>(settings.Store(), settings.Path(), library);
        dialog->Initialise(c, h);
        dialog->OnSize(w, h);
        return dialog;
    }
    testing::SettingsFixture settings;
    std::shared_ptr<testing::FakeCaptureLibrary> library;
};

TEST_F(AdapterDialogTest, ListsTheAdaptersWithTheirNamesAttached) {
    FakeAdapterControls c;
    auto dialog = Open(c);
    EXPECT_EQ(c.promptPixels, 11);
    EXPECT_TRUE(c.okFocused);
    EXPECT_FALSE(c.checked); // "DefaultAdapter" is 0 by default
    ASSERT_EQ(c.items.size(), 3u);
    EXPECT_EQ(N(c.items[2]), "wlan0");
    EXPECT_EQ(dialog->AdapterCount(), 3);
    EXPECT_EQ(dialog->ItemNames(), (std::vector<std::u16string>{u"eth0", u"eth1", u"wlan0"}));
    EXPECT_EQ(dialog->Layout().list.bottom, 124);
}

TEST_F(AdapterDialogTest, OkYieldsTheSelectedItemsNameAndDescription) {
    struct Case {
        int item;
        const char* name;
        const char* description;
    };
    // Two adapters with the same description are told apart by their names.
    const Case cases[] = {
        {0, "eth0", "Intel PRO/100"}, {1, "eth1", "Intel PRO/100"}, {2, "wlan0", "wlan0"}};
    const std::u16string defaultName =
        settings.FileText(settings::kOptions, settings::kAdapterName);
    for (const Case& k : cases) {
        FakeAdapterControls c;
        auto dialog = Open(c);
        c.selected = k.item;
        dialog->OnOk();
        ASSERT_EQ(c.ended, std::optional<bool>(true));
        std::u16string name = u"x", description = u"y";
        EXPECT_TRUE(dialog->GetChosenAdapter(name, description));
        EXPECT_EQ(N(name), k.name);
        EXPECT_EQ(N(description), k.description);
        EXPECT_TRUE(c.items.empty()); // removed with their names
    }
    // Unchecked: nothing stored.
    EXPECT_EQ(settings.FileText(settings::kOptions, settings::kAdapterName), defaultName);
}

TEST_F(AdapterDialogTest, OkWithTheCheckboxStoresNameAndDescriptionWithoutTerminators) {
    FakeAdapterControls c;
    auto dialog = Open(c);
    c.checked = true;
    dialog->OnCheckboxClicked();
    EXPECT_EQ(settings.FileInt(settings::kOptions, settings::kDefaultAdapter), 1);
    c.selected = 1;
    dialog->OnOk();
    ASSERT_EQ(c.ended, std::optional<bool>(true));
    const std::vector<std::uint8_t> name =
        settings.FileValueBytes(settings::kOptions, settings::kAdapterName);
    EXPECT_EQ(name, (std::vector<std::uint8_t>{'e', 0, 't', 0, 'h', 0, '1', 0}));
    EXPECT_EQ(settings.FileValueBytes(settings::kOptions, settings::kAdapterDescription).size(),
              26u);
    EXPECT_EQ(N(settings.FileText(settings::kOptions, settings::kAdapterDescription)),
              "Intel PRO/100");
}

TEST_F(AdapterDialogTest, UncheckingThenCancellingStillWritesDefaultAdapter) {
    ASSERT_TRUE(settings.Store().SetInt32(settings::kOptions, settings::kDefaultAdapter, 1));
    FakeAdapterControls c;
    auto dialog = Open(c);
    EXPECT_TRUE(c.checked);
    c.checked = false;
    dialog->OnCheckboxClicked();
    dialog->OnCancel();
    EXPECT_EQ(c.ended, std::optional<bool>(false));
    EXPECT_EQ(settings.FileInt(settings::kOptions, settings::kDefaultAdapter), 0);
    std::u16string name = u"x", description = u"y";
    EXPECT_TRUE(dialog->GetChosenAdapter(name, description));
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(description.empty());
}

TEST_F(AdapterDialogTest, OkWithoutSelectionAsksForOne) {
    FakeAdapterControls c;
    auto dialog = Open(c);
    dialog->OnOk();
    EXPECT_FALSE(c.ended.has_value());
    EXPECT_EQ(c.messages, std::vector<std::string>{"Please, select an adapter first."});
}

TEST_F(AdapterDialogTest, AFailedListingLeavesTheListAsItWas) {
    FakeAdapterControls c;
    auto dialog = Open(c);
    library->namesOk = false;
    dialog->OnSize(320, 240); // rotated
    EXPECT_EQ(c.messages, std::vector<std::string>{"Unable to get the list of adapters."});
    EXPECT_EQ(c.items.size(), 3u);

    FakeAdapterControls empty;
    auto none = Open(empty);
    EXPECT_TRUE(empty.items.empty());
    none->OnOk();
    EXPECT_EQ(empty.messages.back(), "Please, select an adapter first.");
}

TEST_F(AdapterDialogTest, OnlyAChangedScreenHeightRefillsTheList) {
    FakeAdapterControls c;
    auto dialog = Open(c);
    EXPECT_EQ(library->namesCalls.load(), 1);
    c.selected = 2;
    dialog->OnSize(300, 320);
    EXPECT_EQ(library->namesCalls.load(), 1);
    EXPECT_EQ(c.selected, 2);
    dialog->OnSize(320, 240);
    EXPECT_EQ(library->namesCalls.load(), 2);
    EXPECT_EQ(c.selected, -1); // the refill drops the selection
    EXPECT_EQ(c.placements, 2);
}

// At 240 x 320 two long descriptions that differ only at their end (the interface
// name) still read differently: the list cuts their middle.
TEST_F(AdapterDialogTest, SimilarLongDescriptionsStayApartOnASmallScreen) {
    library->names = List({"Virtual Ethernet adapter (guiveth0a)|guiveth0a",
                           "Virtual Ethernet adapter (guiveth0b)|guiveth0b"});
    CAdapterDialog logic(settings.Store(), settings.Path(), library);
    AdapterDialogWidget widget(logic, nullptr);
    widget.SetScreenSize(QSize(240, 320));
    widget.resize(240, 260);
    widget.show();
    QApplication::processEvents();
    QTreeWidget* list = widget.List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const int room = list->viewport()->width() - list->iconSize().width() - 8;
    const QFontMetrics metrics(list->font());
    ASSERT_GT(metrics.horizontalAdvance(list->topLevelItem(0)->text(0)), room)
        << "the descriptions fit; nothing to cut";
    QStringList shown;
    for (int i = 0; i < 2; ++i)
        shown << metrics.elidedText(list->topLevelItem(i)->text(0), list->textElideMode(), room);
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("guiveth0b)"))) << shown[1].toStdString();
}

TEST_F(AdapterDialogTest, LongDescriptionsAreCutTo63Characters) {
    library->names = List({std::string(80, 'D') + "|eth9"});
    FakeAdapterControls c;
    auto dialog = Open(c);
    c.selected = 0;
    dialog->OnOk();
    std::u16string name, description;
    ASSERT_TRUE(dialog->GetChosenAdapter(name, description));
    EXPECT_EQ(description.size(), 63u);
    EXPECT_EQ(N(name), "eth9");
}

TEST_F(AdapterDialogTest, SmallScreensUseTheSmallerPromptFont) {
    FakeAdapterControls c;
    auto dialog = Open(c, 320, 240);
    EXPECT_EQ(c.promptPixels, 10);
}

TEST_F(AdapterDialogTest, WidgetListsSelectsAndConfirms) {
    CAdapterDialog logic(settings.Store(), settings.Path(), library);
    AdapterDialogWidget dialog(logic);
    dialog.SetScreenSize(QSize(240, 320));
    dialog.show();
    QTreeWidget* list = dialog.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Adapters Available"));
    EXPECT_EQ(list->geometry().top(), 46);
    EXPECT_GE(list->geometry().bottom() + 1, 124);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Quillet");
    EXPECT_EQ(dialog.Prompt()->text().toStdString(),
              "Please select an adapter to monitor (some adapters can't be monitored).");
    EXPECT_EQ(dialog.Checkbox()->text().toStdString(), "Open selected adapter next startup");
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("Ok"));
    EXPECT_EQ(dialog.CancelButton()->text().toStdString(), "Cancel");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(dialog.OkButton()->hasFocus());

    QTest::mouseClick(dialog.Checkbox(), Qt::LeftButton);
    EXPECT_EQ(settings.FileInt(settings::kOptions, settings::kDefaultAdapter), 1);
    list->topLevelItem(1)->setSelected(true);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    std::u16string name, description;
    ASSERT_TRUE(logic.GetChosenAdapter(name, description));
    EXPECT_EQ(N(name), "eth1");
    EXPECT_EQ(N(settings.FileText(settings::kOptions, settings::kAdapterName)), "eth1");
}

// The layout's 25 pixels an adapter, header included, are too few for the header and
// rows of a desktop font when the list is short: the list grows so that no row is cut
// off, and the check box and buttons stay below it.
TEST_F(AdapterDialogTest, WidgetShowsEveryRowWhole) {
    for (int adapters = 1; adapters <= 8; ++adapters) {
        SCOPED_TRACE(adapters);
        std::u16string names;
        for (int i = 0; i < adapters; ++i) {
            names += U("Adapter " + std::to_string(i) + "|eth" + std::to_string(i));
            names += u'\0';
        }
        library->names = names + u'\0';
        CAdapterDialog logic(settings.Store(), settings.Path(), library);
        AdapterDialogWidget dialog(logic);
        dialog.SetScreenSize(QSize(240, 320));
        dialog.show();
        QTreeWidget* list = dialog.List();
        ASSERT_EQ(list->topLevelItemCount(), adapters);
        EXPECT_LE(list->geometry().bottom() + 1, 200);
        const QRect viewport = list->viewport()->rect();
        const int whole = adapters <= 6 ? adapters : 1;
        for (int i = 0; i < whole; ++i)
            EXPECT_TRUE(viewport.contains(list->visualItemRect(list->topLevelItem(i)))) << i;
        EXPECT_GT(dialog.Checkbox()->geometry().top(), list->geometry().bottom());
        EXPECT_GT(dialog.OkButton()->geometry().top(), dialog.Checkbox()->geometry().bottom());
        EXPECT_TRUE(dialog.rect().contains(dialog.CancelButton()->geometry()));
    }
}

TEST_F(AdapterDialogTest, WidgetDoubleClickChoosesTheAdapterAsOkDoes) {
    CAdapterDialog logic(settings.Store(), settings.Path(), library);
    AdapterDialogWidget dialog(logic);
    dialog.SetScreenSize(QSize(240, 320));
    dialog.show();
    QTreeWidget* list = dialog.List();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // A double click: the first click, then the second one.
    const QPoint third = list->visualItemRect(list->topLevelItem(2)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, third);
    QTRY_COMPARE(accepted.count(), 1);
    std::u16string name, description;
    ASSERT_TRUE(logic.GetChosenAdapter(name, description));
    EXPECT_EQ(N(name), "wlan0");
    EXPECT_EQ(N(description), "wlan0");
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST_F(AdapterDialogTest, WidgetFollowsTheMainWindowTurning) {
    QWidget mainWindow;
    mainWindow.resize(240, 320);
    mainWindow.show();
    CAdapterDialog logic(settings.Store(), settings.Path(), library);
    AdapterDialogWidget dialog(logic, &mainWindow);
    dialog.show();
    EXPECT_EQ(dialog.CancelButton()->geometry().right() + 1, 240 - 5);
    const int calls = library->namesCalls.load();
    dialog.List()->topLevelItem(0)->setSelected(true);
    mainWindow.resize(320, 240);
    EXPECT_EQ(library->namesCalls.load(), calls + 1);
    EXPECT_TRUE(dialog.List()->selectedItems().isEmpty());
    EXPECT_EQ(dialog.CancelButton()->geometry().right() + 1, 320 - 5 - 12);
    // A width change alone is no turn.
    mainWindow.resize(300, 240);
    EXPECT_EQ(library->namesCalls.load(), calls + 1);
}

TEST_F(AdapterDialogTest, WidgetRotationRefillsAndDropsTheSelection) {
    CAdapterDialog logic(settings.Store(), settings.Path(), library);
    AdapterDialogWidget dialog(logic);
    dialog.SetScreenSize(QSize(240, 320));
    dialog.show();
    dialog.List()->topLevelItem(0)->setSelected(true);
    dialog.SetScreenSize(QSize(320, 240));
    EXPECT_TRUE(dialog.List()->selectedItems().isEmpty());
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.CancelButton()->geometry().right() + 1, 320 - 5 - 12);

    std::vector<QString> shown;
    SetMessageSink([&shown](const QString& text) { shown.push_back(text); });
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    SetMessageSink({});
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Please, select an adapter first.")});
    EXPECT_TRUE(dialog.isVisible());
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
}

} // namespace
} // namespace quillet::dialogs
