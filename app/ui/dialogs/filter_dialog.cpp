#include "app/ui/dialogs/filter_dialog.h"

#include "app/capture/capture_session.h"
#include "app/filter/advanced_expression.h"
#include "app/filter/simple_filter.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/dialogs/text_match.h"

#include <utility>

namespace quillet::dialogs {
namespace {

// The remembered strings are read into 512-byte buffers: 255 characters and a terminator.
constexpr std::uint32_t kRememberedTextBytes = 512;

std::int32_t ReadInt(SettingsStore& settings, std::string_view key) {
    Result<std::int32_t> value = settings.GetInt32(settings::kFilter, key);
    return value ? *value : -1;
}

std::u16string ReadText(SettingsStore& settings, std::string_view key) {
    Result<std::u16string> value =
        settings.GetText16(settings::kFilter, key, kRememberedTextBytes - 2);
    return value ? std::move(*value) : std::u16string();
}

int BoxOfFailure(const filter::BuildFailure& failure) {
    if (failure.focus == filter::FocusBox::Value)
        return failure.row == 2 ? kFilterValue2 : kFilterValue1;
    if (failure.focus == filter::FocusBox::Protocol)
        return failure.row == 2 ? kFilterProtocol2 : kFilterProtocol1;
    return 0;
}

} // namespace

RememberedFilter ReadRememberedFilter(SettingsStore& settings) {
    RememberedFilter r;
    r.type = ReadInt(settings, settings::kLastFilterType);
    r.field1 = ReadInt(settings, settings::kLastFilterCnd1);
    r.is1 = ReadInt(settings, settings::kLastFilterIs1);
    r.value1 = ReadText(settings, settings::kLastFilter1);
    r.join = ReadInt(settings, settings::kLastFilterSecond);
    r.field2 = ReadInt(settings, settings::kLastFilterCnd2);
    r.is2 = ReadInt(settings, settings::kLastFilterIs2);
    r.value2 = ReadText(settings, settings::kLastFilter2);
    return r;
}

CFilterDialog::CFilterDialog(SettingsStore& settings, std::filesystem::path settingsPath)
    : settings_(settings), settingsPath_(std::move(settingsPath)),
      remembered_(ReadRememberedFilter(settings)) {}

void CFilterDialog::Initialise(FilterDialogControls& controls) {
    controls_ = &controls;
    controls.SetBoldFont(kFilterBoldControls);
    filterText_ = session_ != nullptr ? session_->ReadStoredFilter() : std::u16string();

    if (filterText_.empty() || remembered_.type < 0) {
        // First use: one protocol condition and nothing else.
        mode_ = ModeSimple;
        field1_ = filter::FieldProtocol;
        is1_ = filter::Is;
        join_ = filter::JoinNoCondition;
        field2_ = -1;
        is2_ = -1;
        value1_.clear();
        value2_.clear();
        protocol1_.clear();
        protocol2_.clear();
        controls.ShowControl(kFilterValue1, false);
        controls.ShowControl(kFilterProtocol1, true);
        controls.FocusControl(kFilterProtocol1);
    } else if (remembered_.type == ModeSimple) {
        InitialiseSimple();
        ShowModeControls();
    } else if (remembered_.type == ModeAdvanced) {
        InitialiseAdvanced();
        ShowModeControls();
    }
    // Any other remembered mode leaves the mode at -1 and the controls as they are.
    WriteControls();
}

void CFilterDialog::InitialiseSimple() {
    mode_ = ModeSimple;
    field1_ = remembered_.field1;
    is1_ = remembered_.is1;
    join_ = remembered_.join;
    field2_ = remembered_.field2;
    is2_ = remembered_.is2;
    protocol1_.clear();
    protocol2_.clear();
    if (field1_ != filter::FieldProtocol)
        value1_ = remembered_.value1;
    else
        protocol1_ = remembered_.value1;
    ShowRow(field1_, kFilterValue1, kFilterProtocol1, true);
    if (join_ > filter::JoinNoCondition) {
        if (field2_ != filter::FieldProtocol)
            value2_ = remembered_.value2;
        else
            protocol2_ = remembered_.value2;
        ShowRow(field2_, kFilterValue2, kFilterProtocol2, true);
    }
}

void CFilterDialog::InitialiseAdvanced() {
    mode_ = ModeAdvanced;
    expression_ = rememberedExpression_;
    controls_->FocusControl(kFilterExpression);
}

// Shows the value box of a row, or its protocol box when the field is "Protocol". The
// two boxes lie on top of each other, so the other one is always hidden.
void CFilterDialog::ShowRow(std::int32_t field, int valueBox, int protocolBox, bool focus) {
    const bool protocol = field == filter::FieldProtocol;
    controls_->ShowControl(protocol ? valueBox : protocolBox, false);
    controls_->ShowControl(protocol ? protocolBox : valueBox, true);
    if (focus)
        controls_->FocusControl(protocol ? protocolBox : valueBox);
}

void CFilterDialog::ShowModeControls() {
    FilterDialogControls& c = *controls_;
    if (mode_ == ModeSimple) {
        for (int id : {kFilterField1, kFilterIs1, kFilterJoin, kFilterField2, kFilterIs2})
            c.ShowControl(id, true);
        ShowRow(field1_, kFilterValue1, kFilterProtocol1, false);
        ShowRow(field2_, kFilterValue2, kFilterProtocol2, false);
        c.ShowControl(kFilterExpression, false);
    } else if (mode_ == ModeAdvanced) {
        for (int id : {kFilterField1, kFilterIs1, kFilterValue1, kFilterJoin, kFilterField2,
                       kFilterIs2, kFilterValue2})
            c.ShowControl(id, false);
        c.ShowControl(kFilterExpression, true);
        tokenized_ = false;
    }
}

void CFilterDialog::OnModeToggled(bool advanced) {
    ReadControls();
    if (advanced == (mode_ == ModeAdvanced))
        return;
    if (advanced) {
        mode_ = ModeAdvanced;
        // The protocol boxes lie over the expression box's place too.
        controls_->ShowControl(kFilterProtocol1, false);
        controls_->ShowControl(kFilterProtocol2, false);
        controls_->FocusControl(kFilterExpression);
    } else {
        mode_ = ModeSimple;
        if (field1_ < 0) {
            // No condition was ever built: the first-use row, one protocol condition.
            field1_ = filter::FieldProtocol;
            is1_ = filter::Is;
            join_ = filter::JoinNoCondition;
        }
        controls_->FocusControl(field1_ == filter::FieldProtocol ? kFilterProtocol1
                                                                 : kFilterValue1);
    }
    ShowModeControls();
    WriteControls();
}

void CFilterDialog::OnField1Changed() {
    ReadControls();
    if (field1_ != filter::FieldProtocol)
        controls_->SetControlText(kFilterValue1, u"");
    else
        controls_->SetControlText(kFilterProtocol1, u"");
    ShowRow(field1_, kFilterValue1, kFilterProtocol1, true);
}

void CFilterDialog::OnField2Changed() {
    ReadControls();
    if (field2_ != filter::FieldProtocol)
        controls_->SetControlText(kFilterValue2, u"");
    else
        controls_->SetControlText(kFilterProtocol2, u"");
    ShowRow(field2_, kFilterValue2, kFilterProtocol2, true);
}

void CFilterDialog::OnJoinChanged() {
    ReadControls();
    if (join_ == filter::JoinAnd || join_ == filter::JoinOr) {
        if (value2_.empty() || field2_ == -1) {
            field2_ = filter::FieldProtocol;
            is2_ = filter::Is;
            value2_.clear();
        }
        if (field2_ == filter::FieldProtocol)
            controls_->SetControlText(kFilterProtocol2, u"");
        ShowRow(field2_, kFilterValue2, kFilterProtocol2, true);
    } else if (join_ == filter::JoinNoCondition) {
        field2_ = -1;
        is2_ = -1;
        value2_.clear();
        protocol2_.clear();
        controls_->FocusControl(kFilterField1);
    }
    WriteControls();
}

DecodeLevel CFilterDialog::Level() const {
    // The session's decoding level: IPv6 addresses are taken at the full one.
    return session_ != nullptr ? session_->Flags().decodeLevel.load() : DecodeLevel::Classic;
}

bool CFilterDialog::BuildSimple(std::u16string& result) {
    const filter::ConditionRow row1{field1_, is1_, value1_, protocol1_};
    const filter::ConditionRow row2{field2_, is2_, value2_, protocol2_};
    filter::SimpleFilterResult built = filter::BuildSimpleFilter(row1, join_, row2, Level());
    if (!built.Ok()) {
        const filter::BuildFailure& failure = built.failure;
        if (failure.message)
            controls_->ShowMessage(*failure.message);
        const int box = BoxOfFailure(failure);
        if (box != 0) {
            if (failure.selectAll)
                controls_->SelectAllText(box);
            controls_->FocusControl(box);
        }
        return false;
    }
    if (session_ == nullptr || !session_->TestFilter(*built.text)) {
        controls_->FocusControl(field1_ == filter::FieldProtocol ? kFilterProtocol1
                                                                 : kFilterValue1);
        return false;
    }
    result = std::move(*built.text);
    return true;
}

bool CFilterDialog::BuildAdvanced(std::u16string& result) {
    expression_ = controls_->ControlText(kFilterExpression);
    filter::AdvancedOutcome outcome = filter::CompileAdvancedExpression(expression_, Level());
    tokenCount_ = outcome.tokenCount;
    tokenized_ = outcome.tokenized;
    if (!outcome.Ok()) {
        if (!outcome.message.empty())
            controls_->ShowMessage(outcome.message);
        // Where validation names no token, the place the parser stopped at is selected.
        const std::optional<filter::SelectionRange>& range =
            outcome.selection ? outcome.selection : outcome.errorAt;
        if (range) {
            // The range counts characters of the trimmed text; the box holds the blanks
            // that trimming cut from the front.
            controls_->SelectRange(kFilterExpression, range->start + outcome.leadingBlanks,
                                   range->end + outcome.leadingBlanks);
        }
        controls_->FocusControl(kFilterExpression);
        return false;
    }
    if (session_ == nullptr || !session_->TestFilter(*outcome.text)) {
        controls_->FocusControl(kFilterExpression);
        return false;
    }
    rememberedExpression_ = outcome.trimmed;
    result = std::move(*outcome.text);
    return true;
}

void CFilterDialog::OnOk() {
    ReadControls();
    std::u16string result;
    if (mode_ == ModeSimple) {
        if (!BuildSimple(result))
            return;
        filterText_ = std::move(result);
    } else if (mode_ == ModeAdvanced) {
        if (!BuildAdvanced(result))
            return;
        filterText_ = std::move(result);
    }
    TakeRememberedValues();
    StoreRememberedValues();
    if (session_ != nullptr)
        session_->StoreFilter(filterText_);
    controls_->EndDialog(true);
}

void CFilterDialog::TakeRememberedValues() {
    RememberedFilter& r = remembered_;
    if (mode_ == ModeSimple) {
        r.field1 = field1_;
        r.is1 = is1_;
        r.value1 = field1_ != filter::FieldProtocol ? value1_ : protocol1_;
        r.join = join_;
        r.field2 = field2_;
        r.is2 = is2_;
        r.value2 = field2_ != filter::FieldProtocol ? value2_ : protocol2_;
        rememberedExpression_.clear();
    } else if (mode_ == ModeAdvanced) {
        r.field1 = filter::FieldProtocol;
        r.is1 = filter::Is;
        r.value1.clear();
        r.join = filter::JoinNoCondition;
        r.field2 = -1;
        r.is2 = -1;
        r.value2.clear();
    }
    r.type = mode_;
}

// The eight values are written with automatic saving off; the session's write of the
// filter text then saves the file with all nine.
void CFilterDialog::StoreRememberedValues() {
    const RememberedFilter& r = remembered_;
    (void)settings_.DisableAutoSave();
    (void)settings_.SetInt32(settings::kFilter, settings::kLastFilterType, r.type);
    (void)settings_.SetInt32(settings::kFilter, settings::kLastFilterCnd1, r.field1);
    (void)settings_.SetInt32(settings::kFilter, settings::kLastFilterIs1, r.is1);
    (void)settings_.SetText16(settings::kFilter, settings::kLastFilter1, r.value1);
    (void)settings_.SetInt32(settings::kFilter, settings::kLastFilterSecond, r.join);
    (void)settings_.SetInt32(settings::kFilter, settings::kLastFilterCnd2, r.field2);
    (void)settings_.SetInt32(settings::kFilter, settings::kLastFilterIs2, r.is2);
    (void)settings_.SetText16(settings::kFilter, settings::kLastFilter2, r.value2);
    (void)settings_.EnableAutoSave(settingsPath_);
}

void CFilterDialog::OnCancel() {
    if (controls_ != nullptr)
        controls_->EndDialog(false);
}

void CFilterDialog::ReadControls() {
    FilterDialogControls& c = *controls_;
    value2_ = c.ControlText(kFilterValue2);
    value1_ = c.ControlText(kFilterValue1);
    expression_ = c.ControlText(kFilterExpression);
    field2_ = c.Selection(kFilterField2);
    field1_ = c.Selection(kFilterField1);
    is1_ = c.Selection(kFilterIs1);
    is2_ = c.Selection(kFilterIs2);
    join_ = c.Selection(kFilterJoin);
    mode_ = c.Selection(kFilterMode);
    protocol1_ = c.ControlText(kFilterProtocol1);
    protocol2_ = c.ControlText(kFilterProtocol2);
}

void CFilterDialog::WriteControls() {
    FilterDialogControls& c = *controls_;
    c.SetControlText(kFilterValue2, value2_);
    c.SetControlText(kFilterValue1, value1_);
    c.SetControlText(kFilterExpression, expression_);
    c.SetSelection(kFilterField2, field2_);
    c.SetSelection(kFilterField1, field1_);
    c.SetSelection(kFilterIs1, is1_);
    c.SetSelection(kFilterIs2, is2_);
    c.SetSelection(kFilterJoin, join_);
    c.SetSelection(kFilterMode, mode_);
    WriteProtocolBox(kFilterProtocol1, protocol1_);
    WriteProtocolBox(kFilterProtocol2, protocol2_);
}

// A protocol text selects the first entry it begins (letter case ignored); a text that
// begins none, and the empty text, become the box's text as they are.
void CFilterDialog::WriteProtocolBox(int id, const std::u16string& text) {
    const std::int32_t index = text.empty() ? -1 : FirstEntryWithPrefix(kProtocolBoxEntries, text);
    if (index >= 0)
        controls_->SetSelection(id, index);
    else
        controls_->SetControlText(id, text);
}

} // namespace quillet::dialogs
