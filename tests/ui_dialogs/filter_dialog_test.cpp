// CFilterDialog over fake controls: initialisation by remembered mode, the field and
// joining changes, OK in each mode with the stored values, refusals and Cancel.

#include "app/capture/capture_options.h"
#include "app/capture/capture_session.h"
#include "app/settings/settings_table.h"
#include "app/ui/dialogs/filter_dialog.h"
#include "dialog_test_support.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace quillet::dialogs {
namespace {

using testing::N;
using testing::U;

// The controls as plain fields. Protocol boxes behave as editable drop-down boxes: a
// selection shows its entry as the text, a text clears the selection.
class FakeControls final : public FilterDialogControls {
public:
    struct Control {
        bool visible = true;
        std::u16string text;
        std::int32_t selection = -1;
        bool bold = false;
    };

    FakeControls() {
        for (int id : {kFilterIcon, kFilterTitle, kFilterField1, kFilterIs1, kFilterProtocol1,
                       kFilterValue1, kFilterJoin, kFilterField2, kFilterIs2, kFilterProtocol2,
                       kFilterValue2, kFilterOk, kFilterCancel, kFilterMode, kFilterExpression})
            controls[id] = Control{};
        for (int hidden : {kFilterProtocol1, kFilterProtocol2, kFilterMode, kFilterExpression})
            controls[hidden].visible = false;
    }

    std::map<int, Control> controls;
    int focus = 0;
    std::vector<std::string> messages;
    std::optional<bool> ended;
    struct Range {
        int id, start, end;
    };
    std::vector<Range> ranges;
    std::vector<int> selectedAll;

    static bool IsProtocolBox(int id) { return id == kFilterProtocol1 || id == kFilterProtocol2; }

    void ShowControl(int id, bool show) override { controls.at(id).visible = show; }
    void FocusControl(int id) override { focus = id; }
    std::u16string ControlText(int id) override { return controls.at(id).text; }
    void SetControlText(int id, std::u16string_view text) override {
        controls.at(id).text = text;
        if (IsProtocolBox(id))
            controls.at(id).selection = -1;
    }
    std::int32_t Selection(int id) override { return controls.at(id).selection; }
    void SetSelection(int id, std::int32_t index) override {
        controls.at(id).selection = index;
        if (IsProtocolBox(id))
            controls.at(id).text =
                index >= 0 ? std::u16string(kProtocolBoxEntries.at(index)) : std::u16string();
    }
    void SelectRange(int id, std::int32_t start, std::int32_t end) override {
        ranges.push_back({id, start, end});
    }
    void SelectAllText(int id) override { selectedAll.push_back(id); }
    void SetBoldFont(std::span<const int> ids) override {
        for (int id : ids)
            controls.at(id).bold = true;
    }
    void ShowMessage(std::u16string_view text) override { messages.push_back(N(text)); }
    void EndDialog(bool ok) override { ended = ok; }

    bool Visible(int id) const { return controls.at(id).visible; }
    std::string Text(int id) const { return N(controls.at(id).text); }
    std::int32_t Sel(int id) const { return controls.at(id).selection; }
};

struct Stored {
    std::int32_t type, cnd1, is1;
    std::string filter1;
    std::int32_t second, cnd2, is2;
    std::string filter2, expression;
};

class FilterDialogTest : public ::testing::Test {
protected:
    FilterDialogTest()
        : library(std::make_shared<testing::FakeCaptureLibrary>()),
          session(true, library, std::make_shared<SettingsFilterStorage>(settings.Store())) {
        session.SetAdapterName(u"eth0");
    }

    std::unique_ptr<CFilterDialog> Open(FakeControls& controls) {
        auto dialog = std::make_unique<CFilterDialog>(settings.Store(), settings.Path());
        dialog->SetSession(&session);
        dialog->Initialise(controls);
        return dialog;
    }

    void Remember(std::int32_t type, std::string_view expression) {
        SettingsStore& s = settings.Store();
        ASSERT_TRUE(s.SetInt32(settings::kFilter, settings::kLastFilterType, type));
        ASSERT_TRUE(s.SetText16(settings::kFilter, settings::kFilterExpression, U(expression)));
    }

    // The nine values as a second store reads them from the file.
    Stored FromFile() const {
        using namespace settings;
        return {settings.FileInt(kFilter, kLastFilterType),
                settings.FileInt(kFilter, kLastFilterCnd1),
                settings.FileInt(kFilter, kLastFilterIs1),
                N(settings.FileText(kFilter, kLastFilter1)),
                settings.FileInt(kFilter, kLastFilterSecond),
                settings.FileInt(kFilter, kLastFilterCnd2),
                settings.FileInt(kFilter, kLastFilterIs2),
                N(settings.FileText(kFilter, kLastFilter2)),
                N(settings.FileText(kFilter, settings::kFilterExpression))};
    }

    static void ExpectStored(const Stored& got, const Stored& want) {
        EXPECT_EQ(got.type, want.type);
        EXPECT_EQ(got.cnd1, want.cnd1);
        EXPECT_EQ(got.is1, want.is1);
        EXPECT_EQ(got.filter1, want.filter1);
        EXPECT_EQ(got.second, want.second);
        EXPECT_EQ(got.cnd2, want.cnd2);
        EXPECT_EQ(got.is2, want.is2);
        EXPECT_EQ(got.filter2, want.filter2);
        EXPECT_EQ(got.expression, want.expression);
    }

    testing::SettingsFixture settings;
    std::shared_ptr<testing::FakeCaptureLibrary> library;
    CaptureSession session;
};

TEST_F(FilterDialogTest, FirstUseShowsOneProtocolConditionAndAnEmptySecondRow) {
    FakeControls c;
    auto dialog = Open(c);
    EXPECT_EQ(dialog->Mode(), ModeSimple);
    EXPECT_EQ(c.Sel(kFilterField1), 0);
    EXPECT_EQ(c.Sel(kFilterIs1), 0);
    EXPECT_EQ(c.Sel(kFilterJoin), 0);
    EXPECT_EQ(c.Sel(kFilterField2), -1);
    EXPECT_EQ(c.Sel(kFilterIs2), -1);
    EXPECT_EQ(c.Sel(kFilterMode), 0);
    EXPECT_TRUE(c.Visible(kFilterProtocol1));
    EXPECT_FALSE(c.Visible(kFilterValue1));
    EXPECT_EQ(c.focus, kFilterProtocol1);
    EXPECT_EQ(c.Text(kFilterProtocol1), "");
    // Row 2 keeps the template's visibility: lists and value box shown, empty.
    EXPECT_TRUE(c.Visible(kFilterField2));
    EXPECT_TRUE(c.Visible(kFilterIs2));
    EXPECT_TRUE(c.Visible(kFilterValue2));
    EXPECT_EQ(c.Text(kFilterValue2), "");
    EXPECT_FALSE(c.Visible(kFilterExpression));
    for (int id : kFilterBoldControls)
        EXPECT_TRUE(c.controls.at(id).bold) << id;
    EXPECT_FALSE(c.controls.at(kFilterOk).bold);
}

TEST_F(FilterDialogTest, SimpleOkStoresTheNineValuesAndReopeningRestoresThem) {
    {
        FakeControls c;
        auto dialog = Open(c);
        c.SetControlText(kFilterProtocol1, u"TCP");
        dialog->OnOk();
        ASSERT_EQ(c.ended, std::optional<bool>(true));
        EXPECT_TRUE(c.messages.empty());
    }
    EXPECT_EQ(library->FilterTexts(), std::vector<std::string>{"ip proto 6 "});
    EXPECT_EQ(N(session.FilterText()), "ip proto 6 ");
    ExpectStored(FromFile(), {0, 0, 0, "TCP", 0, -1, -1, "", "ip proto 6 "});
    // The strings are stored without terminator.
    EXPECT_EQ(settings.FileValueBytes(settings::kFilter, settings::kLastFilter1).size(), 6u);

    FakeControls again;
    auto reopened = Open(again);
    EXPECT_EQ(reopened->Mode(), ModeSimple);
    EXPECT_EQ(again.Sel(kFilterField1), 0);
    EXPECT_TRUE(again.Visible(kFilterProtocol1));
    EXPECT_FALSE(again.Visible(kFilterValue1));
    EXPECT_EQ(again.Text(kFilterProtocol1), "TCP");
    EXPECT_EQ(again.Sel(kFilterProtocol1), 3); // "TCP" in the sorted list
    EXPECT_EQ(again.Sel(kFilterJoin), 0);
    EXPECT_EQ(again.Sel(kFilterField2), -1);
    EXPECT_EQ(again.Text(kFilterValue2), "");
    EXPECT_EQ(again.focus, kFilterProtocol1);
}

TEST_F(FilterDialogTest, RowOneStoresTheValueBoxOrTheProtocolBoxByItsField) {
    struct Case {
        std::int32_t field;
        const char* value;
        const char* protocol;
        const char* stored;
        const char* filter;
    };
    const Case cases[] = {
        {3, "10.0.0.1", "UDP", "10.0.0.1", "ip src host 10.0.0.1"},
        {0, "10.0.0.1", "UDP", "UDP", "ip proto 17 "},
        {1, "80", "", "80", " src port 80"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        library->ClearCalls();
        FakeControls c;
        auto dialog = Open(c);
        c.SetSelection(kFilterField1, k.field);
        dialog->OnField1Changed();
        c.SetControlText(kFilterValue1, U(k.value));
        c.SetControlText(kFilterProtocol1, U(k.protocol));
        dialog->OnOk();
        ASSERT_EQ(c.ended, std::optional<bool>(true)) << (c.messages.empty() ? "" : c.messages[0]);
        EXPECT_EQ(N(settings.FileText(settings::kFilter, settings::kLastFilter1)), k.stored);
        EXPECT_EQ(settings.FileInt(settings::kFilter, settings::kLastFilterCnd1), k.field);
        EXPECT_EQ(library->FilterTexts(), std::vector<std::string>{k.filter});
        EXPECT_EQ(N(settings.FileText(settings::kFilter, settings::kFilterExpression)), k.filter);
    }
}

TEST_F(FilterDialogTest, FieldChangeSwapsTheValueAndProtocolBoxes) {
    FakeControls c;
    auto dialog = Open(c);
    c.SetControlText(kFilterValue1, u"stale");
    c.SetSelection(kFilterField1, 2);
    dialog->OnField1Changed();
    EXPECT_TRUE(c.Visible(kFilterValue1));
    EXPECT_FALSE(c.Visible(kFilterProtocol1));
    EXPECT_EQ(c.Text(kFilterValue1), "");
    EXPECT_EQ(c.focus, kFilterValue1);

    c.SetControlText(kFilterProtocol2, u"ARP");
    c.SetSelection(kFilterField2, 0);
    dialog->OnField2Changed();
    EXPECT_TRUE(c.Visible(kFilterProtocol2));
    EXPECT_FALSE(c.Visible(kFilterValue2));
    EXPECT_EQ(c.Text(kFilterProtocol2), "");
    EXPECT_EQ(c.focus, kFilterProtocol2);
}

TEST_F(FilterDialogTest, AndWithAnEmptySecondRowSelectsProtocolIsAndNoConditionClearsIt) {
    for (std::int32_t join : {1, 2}) {
        SCOPED_TRACE(join);
        FakeControls c;
        auto dialog = Open(c);
        c.SetSelection(kFilterJoin, join);
        dialog->OnJoinChanged();
        EXPECT_EQ(c.Sel(kFilterField2), 0);
        EXPECT_EQ(c.Sel(kFilterIs2), 0);
        EXPECT_TRUE(c.Visible(kFilterProtocol2));
        EXPECT_FALSE(c.Visible(kFilterValue2));
        EXPECT_EQ(c.Text(kFilterProtocol2), "");
        EXPECT_EQ(c.focus, kFilterProtocol2);

        c.SetSelection(kFilterJoin, 0);
        dialog->OnJoinChanged();
        EXPECT_EQ(c.Sel(kFilterField2), -1);
        EXPECT_EQ(c.Sel(kFilterIs2), -1);
        EXPECT_EQ(c.Text(kFilterValue2), "");
        EXPECT_EQ(c.Text(kFilterProtocol2), "");
        EXPECT_EQ(c.focus, kFilterField1);
    }
}

TEST_F(FilterDialogTest, JoiningKeepsASecondRowThatHasAValue) {
    FakeControls c;
    auto dialog = Open(c);
    c.SetSelection(kFilterJoin, 1);
    dialog->OnJoinChanged();
    c.SetSelection(kFilterField2, 2);
    dialog->OnField2Changed();
    c.SetSelection(kFilterIs2, 1);
    c.SetControlText(kFilterValue2, u"53");
    c.SetSelection(kFilterJoin, 2);
    dialog->OnJoinChanged();
    EXPECT_EQ(c.Sel(kFilterField2), 2);
    EXPECT_EQ(c.Sel(kFilterIs2), 1);
    EXPECT_EQ(c.Text(kFilterValue2), "53");
    EXPECT_TRUE(c.Visible(kFilterValue2));
    EXPECT_EQ(c.focus, kFilterValue2);

    c.SetControlText(kFilterProtocol1, u"UDP");
    dialog->OnOk();
    ASSERT_EQ(c.ended, std::optional<bool>(true));
    ExpectStored(FromFile(), {0, 0, 0, "UDP", 2, 2, 1, "53", library->FilterTexts().at(0)});
}

TEST_F(FilterDialogTest, BuilderFailureShowsItsMessageSelectsTheBoxAndStoresNothing) {
    const std::vector<std::uint8_t> before = settings.FileBytes();
    FakeControls c;
    auto dialog = Open(c);
    c.SetSelection(kFilterField1, 3);
    dialog->OnField1Changed();
    c.SetControlText(kFilterValue1, u"10.0.0.300");
    dialog->OnOk();
    EXPECT_FALSE(c.ended.has_value());
    ASSERT_EQ(c.messages.size(), 1u);
    EXPECT_EQ(c.messages[0], "10.0.0.300 is not a valid IP address");
    EXPECT_EQ(c.focus, kFilterValue1);
    EXPECT_TRUE(library->FilterTexts().empty());
    EXPECT_EQ(settings.FileBytes(), before);
}

TEST_F(FilterDialogTest, RefusedFilterKeepsTheDialogOpenAndStoresNothing) {
    Remember(0, "udp port 53");
    const std::vector<std::uint8_t> before = settings.FileBytes();
    library->bpfOk = false;
    FakeControls c;
    auto dialog = Open(c);
    c.SetSelection(kFilterField1, 0);
    dialog->OnField1Changed();
    c.SetSelection(kFilterIs1, 0);
    c.SetSelection(kFilterJoin, 0);
    c.SetControlText(kFilterProtocol1, u"ICMP");
    c.focus = 0;
    dialog->OnOk();
    EXPECT_FALSE(c.ended.has_value());
    EXPECT_EQ(library->FilterTexts(), std::vector<std::string>{"ip proto 1 "});
    EXPECT_EQ(c.focus, kFilterProtocol1);
    EXPECT_EQ(N(session.FilterText()), "udp port 53");
    EXPECT_EQ(settings.FileBytes(), before);

    // A second attempt that passes stores everything.
    library->bpfOk = true;
    dialog->OnOk();
    ASSERT_EQ(c.ended, std::optional<bool>(true));
    EXPECT_EQ(N(settings.FileText(settings::kFilter, settings::kFilterExpression)), "ip proto 1 ");
}

TEST_F(FilterDialogTest, AdvancedModeOpensWithAnEmptyBoxAndRefusesItEmpty) {
    Remember(1, "tcp port 80");
    const std::vector<std::uint8_t> before = settings.FileBytes();
    FakeControls c;
    auto dialog = Open(c);
    EXPECT_EQ(dialog->Mode(), ModeAdvanced);
    EXPECT_EQ(c.Sel(kFilterMode), 1);
    EXPECT_TRUE(c.Visible(kFilterExpression));
    EXPECT_EQ(c.Text(kFilterExpression), "");
    EXPECT_EQ(c.focus, kFilterExpression);
    for (int id : {kFilterField1, kFilterIs1, kFilterValue1, kFilterJoin, kFilterField2, kFilterIs2,
                   kFilterValue2, kFilterProtocol1, kFilterProtocol2})
        EXPECT_FALSE(c.Visible(id)) << id;

    dialog->OnOk();
    EXPECT_FALSE(c.ended.has_value());
    EXPECT_EQ(c.messages, std::vector<std::string>{"Please enter filter condition"});
    EXPECT_EQ(settings.FileBytes(), before);

    dialog->OnCancel();
    EXPECT_EQ(c.ended, std::optional<bool>(false));
    EXPECT_EQ(N(session.FilterText()), "tcp port 80");
    EXPECT_EQ(settings.FileBytes(), before);
}

TEST_F(FilterDialogTest, AdvancedSyntaxErrorSelectsTheTokenBehindTheLeadingBlanks) {
    Remember(1, "tcp port 80");
    FakeControls c;
    auto dialog = Open(c);
    c.SetControlText(kFilterExpression, u"  tcpport() >= 80");
    dialog->OnOk();
    EXPECT_FALSE(c.ended.has_value());
    EXPECT_EQ(c.messages, std::vector<std::string>{"Syntax Error."});
    ASSERT_EQ(c.ranges.size(), 1u);
    EXPECT_EQ(c.ranges[0].id, kFilterExpression);
    EXPECT_EQ(c.ranges[0].start, 12); // ">= " in the untrimmed box
    EXPECT_EQ(c.ranges[0].end, 15);
    EXPECT_EQ(c.focus, kFilterExpression);
}

TEST_F(FilterDialogTest, AdvancedOkStoresTheAdvancedValuesButNotTheExpression) {
    Remember(1, "tcp port 80");
    FakeControls c;
    auto dialog = Open(c);
    c.SetControlText(kFilterExpression, u" tcpport(src) == 8080 \n");
    dialog->OnOk();
    ASSERT_EQ(c.ended, std::optional<bool>(true));
    EXPECT_EQ(N(dialog->RememberedExpression()), "tcpport(src) == 8080");
    EXPECT_TRUE(dialog->Tokenized());
    EXPECT_EQ(library->FilterTexts(), std::vector<std::string>{"tcp src port 8080"});
    ExpectStored(FromFile(), {1, 0, 0, "", 0, -1, -1, "", "tcp src port 8080"});
}

TEST_F(FilterDialogTest, AnUnknownRememberedModeOpensWithoutModeAndKeepsTheFilter) {
    Remember(2, "arp");
    FakeControls c;
    auto dialog = Open(c);
    EXPECT_EQ(dialog->Mode(), ModeNone);
    EXPECT_EQ(c.Sel(kFilterMode), -1);
    EXPECT_EQ(c.Sel(kFilterField1), -1);
    // No control changed its visibility.
    EXPECT_TRUE(c.Visible(kFilterValue1));
    EXPECT_FALSE(c.Visible(kFilterProtocol1));
    EXPECT_FALSE(c.Visible(kFilterExpression));
    dialog->OnOk();
    ASSERT_EQ(c.ended, std::optional<bool>(true));
    EXPECT_TRUE(library->FilterTexts().empty());
    // The values restored at construction (the defaults) stay; the mode becomes -1.
    ExpectStored(FromFile(), {-1, -1, -1, "", -1, -1, -1, "", "arp"});
}

TEST_F(FilterDialogTest, AStoredFilterWithoutModeIsTheFirstUse) {
    Remember(-1, "arp");
    FakeControls c;
    auto dialog = Open(c);
    EXPECT_EQ(dialog->Mode(), ModeSimple);
    EXPECT_TRUE(c.Visible(kFilterProtocol1));
    EXPECT_EQ(c.focus, kFilterProtocol1);
}

TEST_F(FilterDialogTest, ReopeningASecondRowRestoresItsBox) {
    SettingsStore& s = settings.Store();
    using namespace settings;
    ASSERT_TRUE(s.SetInt32(kFilter, kLastFilterType, 0));
    ASSERT_TRUE(s.SetInt32(kFilter, kLastFilterCnd1, 4));
    ASSERT_TRUE(s.SetInt32(kFilter, kLastFilterIs1, 1));
    ASSERT_TRUE(s.SetText16(kFilter, kLastFilter1, u"10.1.1.1"));
    ASSERT_TRUE(s.SetInt32(kFilter, kLastFilterSecond, 1));
    ASSERT_TRUE(s.SetInt32(kFilter, kLastFilterCnd2, 0));
    ASSERT_TRUE(s.SetInt32(kFilter, kLastFilterIs2, 0));
    ASSERT_TRUE(s.SetText16(kFilter, kLastFilter2, u"ud"));
    ASSERT_TRUE(s.SetText16(kFilter, settings::kFilterExpression, u"x"));
    FakeControls c;
    auto dialog = Open(c);
    EXPECT_EQ(c.Sel(kFilterField1), 4);
    EXPECT_EQ(c.Sel(kFilterIs1), 1);
    EXPECT_EQ(c.Text(kFilterValue1), "10.1.1.1");
    EXPECT_TRUE(c.Visible(kFilterValue1));
    EXPECT_FALSE(c.Visible(kFilterProtocol1));
    EXPECT_EQ(c.Sel(kFilterJoin), 1);
    // A remembered protocol text selects the first entry it begins, letter case ignored.
    EXPECT_EQ(c.Text(kFilterProtocol2), "UDP");
    EXPECT_TRUE(c.Visible(kFilterProtocol2));
    EXPECT_FALSE(c.Visible(kFilterValue2));
    EXPECT_EQ(c.focus, kFilterProtocol2);
}

} // namespace
} // namespace quillet::dialogs
