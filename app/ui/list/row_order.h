#pragma once

// The order of a sorted list's rows: the rows of the model under it (its source
// rows, in arrival order) put in the order of one column's keys, numbers or texts.
// Rows with equal keys keep their arrival order, whichever way the list is sorted,
// so every order is total and a row placed later lands where a full sort puts it.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quillet::ui {

// A row's key in the column sorted by: `number` for a numeric column, else `text`
// (a view that must stay valid until the next call of the KeyOf that made it).
struct SortKey {
    std::int64_t number = 0;
    std::u16string_view text;
};

struct SortChoice {
    bool numeric = false;
    bool descending = false;
};

using KeyOf = std::function<SortKey(int sourceRow)>;

// The rows 0 to count - 1 in the order of their keys. `textsStay` says whether the
// texts KeyOf gives stay valid across calls; when not, they are copied first.
[[nodiscard]] std::vector<int> SortRows(int count, SortChoice choice, const KeyOf& keyOf,
                                        bool textsStay);

// Puts `rows` into their places in `order`, which holds other rows already in the
// order of `choice`. Looks at k log n keys of `order` for k rows, and moves it once.
void PlaceRows(std::vector<int>& order, std::vector<int> rows, SortChoice choice,
               const KeyOf& keyOf);

} // namespace quillet::ui
