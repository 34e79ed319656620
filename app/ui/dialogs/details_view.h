#pragma once

// CDetailsView: the statistics tree over a copy of the nine traffic counters. Refresh
// rebuilds the whole tree from the copy through StatisticsTreeControl, so the rules
// (which items exist, their texts, their order, the item made visible) are exercised
// without a widget.

#include "app/decode/packet_statistics.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::dialogs {

// Images of the tree's image list.
inline constexpr int kStatisticsImageRoot = 0;     // icon 164
inline constexpr int kStatisticsImageEthernet = 1; // icon 163
inline constexpr int kStatisticsImageProtocol = 2; // icon 165
inline constexpr int kStatisticsImageTotals = 3;   // icon 166

// An item of the tree; 0 is "no item" (as a parent: the root level).
using TreeItem = std::intptr_t;

// Where an inserted item goes among its siblings.
enum class TreeInsert {
    Sorted, // sorted by text
    Last,   // after the existing ones
};

// The tree styles that Refresh sets.
struct TreeStyles {
    bool lines = true;
    bool linesAtRoot = true;
    bool dragAndDrop = false;
    bool buttons = false;
    bool editLabels = false;
    bool showSelectionAlways = false;
};

class StatisticsTreeControl {
public:
    virtual ~StatisticsTreeControl() = default;
    // False once the tree's window is gone; Refresh then ends quietly.
    [[nodiscard]] virtual bool WindowExists() = 0;
    virtual void SetRedraw(bool on) = 0;
    virtual void DeleteAllItems() = 0;
    virtual TreeItem InsertItem(std::u16string_view text, int image, int selectedImage,
                                TreeItem parent, TreeInsert where) = 0;
    // Scrolls to the item, expanding its ancestors.
    virtual void EnsureVisible(TreeItem item) = 0;
    virtual void SetStyles(const TreeStyles& styles) = 0;
};

// "count × 100 / all" rounded to a whole number, halves away from zero; "0" when all is 0.
[[nodiscard]] std::u16string PercentText(std::uint32_t count, std::uint32_t all);
// "Name: count (percent%)".
[[nodiscard]] std::u16string CountedItemText(std::u16string_view name, std::uint32_t count,
                                             std::uint32_t all);
// "Name: number".
[[nodiscard]] std::u16string TotalItemText(std::u16string_view name, std::uint32_t number);

class CDetailsView {
public:
    // The counter copy; the opener and the live refreshes set it before Refresh.
    void SetCounterCopy(const PacketCounts& counters) { copy_ = counters; }
    [[nodiscard]] const PacketCounts& CounterCopy() const { return copy_; }

    // Rebuilds `tree` from the counter copy. An Ethernet count above all packets is
    // lowered to all packets in the copy.
    void Refresh(StatisticsTreeControl& tree);

private:
    PacketCounts copy_;
};

} // namespace quillet::dialogs
