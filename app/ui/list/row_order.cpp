#include "app/ui/list/row_order.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace quillet::ui {
namespace {

// A key that owns its text.
struct OwnedKey {
    std::int64_t number = 0;
    std::u16string text;
};

// -1, 0 or 1 as a's key is below, equal to or above b's.
int CompareKeys(bool numeric, const SortKey& a, const SortKey& b) {
    if (numeric)
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    const int order = a.text.compare(b.text);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Whether row a (key ka) goes before row b (key kb): by key in the sort's direction,
// then by arrival.
bool Before(const SortSpec& spec, const SortKey& ka, int a, const SortKey& kb, int b) {
    int order = CompareKeys(spec.numeric, ka, kb);
    if (spec.descending)
        order = -order;
    return order != 0 ? order < 0 : a < b;
}

template <typename Key>
std::vector<int> SortByKeys(int count, SortSpec spec, const std::vector<Key>& keys) {
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    auto key = [&](int row) -> SortKey {
        const Key& k = keys[static_cast<std::size_t>(row)];
        return {k.number, k.text};
    };
    // A stable sort on the keys alone: equal keys keep the rows' arrival order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = CompareKeys(spec.numeric, key(a), key(b));
        return spec.descending ? c > 0 : c < 0;
    });
    return order;
}

} // namespace

std::vector<int> SortRows(int count, SortSpec spec, const KeyOf& keyOf, bool textsStay) {
    if (count <= 0)
        return {};
    const auto n = static_cast<std::size_t>(count);
    if (spec.numeric || textsStay) {
        std::vector<SortKey> keys(n);
        for (std::size_t row = 0; row < n; ++row)
            keys[row] = keyOf(static_cast<int>(row));
        return SortByKeys(count, spec, keys);
    }
    std::vector<OwnedKey> keys(n);
    for (std::size_t row = 0; row < n; ++row) {
        const SortKey key = keyOf(static_cast<int>(row));
        keys[row] = {key.number, std::u16string(key.text)};
    }
    return SortByKeys(count, spec, keys);
}

void PlaceRows(std::vector<int>& order, std::vector<int> rows, SortSpec spec, const KeyOf& keyOf) {
    if (rows.empty())
        return;
    // The keys of the rows to place, kept: keyOf's views last one call only.
    std::vector<OwnedKey> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SortKey key = keyOf(rows[i]);
        keys[i] = {key.number, std::u16string(key.text)};
    }
    std::vector<std::size_t> byKey(rows.size());
    std::iota(byKey.begin(), byKey.end(), std::size_t{0});
    std::sort(byKey.begin(), byKey.end(), [&](std::size_t a, std::size_t b) {
        return Before(spec, {keys[a].number, keys[a].text}, rows[a], {keys[b].number, keys[b].text},
                      rows[b]);
    });
    std::vector<int> merged;
    merged.reserve(order.size() + rows.size());
    auto from = order.begin();
    for (const std::size_t i : byKey) {
        const SortKey key{keys[i].number, keys[i].text};
        const int row = rows[i];
        // The rows placed rise in order, so each search starts where the last ended.
        const auto at = std::upper_bound(from, order.end(), row, [&](int placed, int existing) {
            return Before(spec, key, placed, keyOf(existing), existing);
        });
        merged.insert(merged.end(), from, at);
        merged.push_back(row);
        from = at;
    }
    merged.insert(merged.end(), from, order.end());
    order = std::move(merged);
}

} // namespace quillet::ui
