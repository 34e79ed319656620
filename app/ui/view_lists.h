#pragma once

// How the view's two lists are made and measured: their first column widths and font
// heights, the gaps around them, and the table settings both share.

class QFont;
class QTableView;
class QWidget;

namespace quillet::ui {

inline constexpr int kIndexColumnWidth = 45;
inline constexpr int kSummaryColumnWidth = 300;
inline constexpr int kMacColumnWidth = 240;
inline constexpr int kDetailsColumnWidth = 500;
inline constexpr int kListFontHeight = 10;
inline constexpr int kDetailsFontHeight = 9;
// The progress bar and its frame while the details pane is being filled.
inline constexpr int kProgressHeight = 10;
// The gap between the packet list and the details list.
inline constexpr int kDetailsGap = 5;
// How often the state line looks at the session.
inline constexpr int kStateRefreshMs = 250;

// A list of whole rows, one selected at a time, without grid or editing; `id` is its
// control id.
QTableView* MakeList(QWidget* parent, int id);

// Rows as high as `font` needs, and a little more.
void ApplyRowHeight(QTableView* list, const QFont& font);

} // namespace quillet::ui
