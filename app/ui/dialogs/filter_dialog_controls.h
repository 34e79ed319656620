#pragma once

// The controls of the "Select Filter" dialog as its logic (CFilterDialog) sees them, by
// control id. The Qt dialog implements them over its widgets; tests implement them over
// plain fields.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillet::dialogs {

// Control ids of the dialog template.
inline constexpr int kFilterIcon = 1044;
inline constexpr int kFilterTitle = 1045;
inline constexpr int kFilterField1 = 1009;
inline constexpr int kFilterIs1 = 1010;
inline constexpr int kFilterProtocol1 = 1041;
inline constexpr int kFilterValue1 = 1011;
inline constexpr int kFilterJoin = 1018;
inline constexpr int kFilterField2 = 1012;
inline constexpr int kFilterIs2 = 1013;
inline constexpr int kFilterProtocol2 = 1043;
inline constexpr int kFilterValue2 = 1014;
inline constexpr int kFilterOk = 1003;
inline constexpr int kFilterCancel = 1016;
inline constexpr int kFilterMode = 1017;
inline constexpr int kFilterExpression = 1027;
// Not of the template: the "Advanced" check box that switches the mode.
inline constexpr int kFilterAdvancedToggle = 2001;

// The controls that get the bold font at initialisation.
inline constexpr int kFilterBoldControls[] = {
    kFilterTitle,  kFilterField1, kFilterIs1, kFilterValue1,    kFilterProtocol1,
    kFilterField2, kFilterJoin,   kFilterIs2, kFilterProtocol2, kFilterValue2};

class FilterDialogControls {
public:
    virtual ~FilterDialogControls() = default;

    virtual void ShowControl(int id, bool show) = 0;
    virtual void FocusControl(int id) = 0;
    // The text of an edit box or of an editable drop-down box.
    [[nodiscard]] virtual std::u16string ControlText(int id) = 0;
    virtual void SetControlText(int id, std::u16string_view text) = 0;
    // The selection index of a list, -1 for none.
    [[nodiscard]] virtual std::int32_t Selection(int id) = 0;
    virtual void SetSelection(int id, std::int32_t index) = 0;
    // Selects characters [start, end) of an edit box and scrolls the caret into view.
    virtual void SelectRange(int id, std::int32_t start, std::int32_t end) = 0;
    // Selects the whole text of an edit box (scrolling its caret into view) or of an
    // editable drop-down box.
    virtual void SelectAllText(int id) = 0;
    virtual void SetBoldFont(std::span<const int> ids) = 0;
    virtual void ShowMessage(std::u16string_view text) = 0;
    virtual void EndDialog(bool ok) = 0;
};

} // namespace quillet::dialogs
