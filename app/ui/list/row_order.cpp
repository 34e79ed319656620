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
bool Before(const SortChoice& choice, const SortKey& ka, int a, const SortKey& kb, int b) {
    int order = CompareKeys(choice.numeric, ka, kb);
    if (choice.descending)
        order = -order;
    return order != 0 ? order < 0 : a < b;
}

std::vector<int> SortByNumbers(SortChoice choice, const std::vector<SortKey>& keys) {
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort on the keys alone: equal keys keep the rows' arrival order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c =
            CompareKeys(true, keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
        return choice.descending ? c > 0 : c < 0;
    });
    return order;
}

// Three code units of `text` from `offset` and how many there are (at most 3) in one
// number that orders as the texts do: a text that ends comes before one that goes on.
std::uint64_t PackedUnits(std::u16string_view text, std::size_t offset) {
    std::uint64_t packed = 0;
    const std::size_t left = text.size() > offset ? text.size() - offset : 0;
    for (std::size_t i = 0; i < 3; ++i)
        packed = packed << 16 | (i < left ? text[offset + i] : 0u);
    return packed << 16 | std::min<std::size_t>(left, 3);
}

// The distinct texts in order. Texts in a list share long beginnings ("TCP: 192.168."),
// which make every comparison slow: they are sorted three code units at a time
// instead, each round only over the texts still tied, and small ties by comparison.
std::vector<std::uint32_t> SortDistinct(const std::vector<std::u16string_view>& distinct) {
    struct Item {
        std::uint64_t key;
        std::uint32_t id;
    };
    std::vector<Item> items(distinct.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = {0, static_cast<std::uint32_t>(i)};
    struct Tie {
        std::size_t begin;
        std::size_t end;
        std::size_t offset;
    };
    constexpr std::size_t kCompared = 32;
    std::vector<Tie> ties{{0, items.size(), 0}};
    while (!ties.empty()) {
        const Tie tie = ties.back();
        ties.pop_back();
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(tie.begin);
        const auto last = items.begin() + static_cast<std::ptrdiff_t>(tie.end);
        if (tie.end - tie.begin <= kCompared) {
            std::sort(first, last, [&](const Item& a, const Item& b) {
                return distinct[a.id].substr(tie.offset) < distinct[b.id].substr(tie.offset);
            });
            continue;
        }
        // The beginning all of them share is passed over at once.
        const std::u16string_view base = distinct[first->id];
        std::size_t offset = std::min(base.size(), tie.offset);
        std::size_t shared = base.size() - offset;
        for (auto it = first + 1; it != last && shared > 0; ++it) {
            const std::u16string_view text = distinct[it->id];
            std::size_t k = 0;
            while (k < shared && offset + k < text.size() && text[offset + k] == base[offset + k])
                ++k;
            shared = k;
        }
        offset += shared;
        for (auto it = first; it != last; ++it)
            it->key = PackedUnits(distinct[it->id], offset);
        std::sort(first, last, [](const Item& a, const Item& b) { return a.key < b.key; });
        for (std::size_t i = tie.begin; i < tie.end;) {
            std::size_t j = i + 1;
            while (j < tie.end && items[j].key == items[i].key)
                ++j;
            // Tied on three units that do not end the texts: the next three decide.
            if (j - i > 1 && (items[i].key & 0xffff) == 3)
                ties.push_back({i, j, offset + 3});
            i = j;
        }
    }
    std::vector<std::uint32_t> order(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        order[i] = items[i].id;
    return order;
}

// Rows by their texts, ties in arrival order. A list repeats its texts a great deal
// (every packet of a flow has the same summary), so each distinct text is compared
// only with the other distinct ones, and the rows then go by their text's rank in a
// counting sort, which keeps the arrival order of equal texts in either direction.
std::vector<int> SortByTexts(const std::vector<std::u16string_view>& texts, bool descending) {
    const std::size_t n = texts.size();
    // The distinct texts, found through an open table of their ids (a node per text
    // would cost more than the sort where every text differs).
    std::size_t slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    std::vector<std::uint32_t> table(slots, 0); // id + 1, 0: free
    std::vector<std::u16string_view> distinct;
    std::vector<std::uint32_t> idOf(n);
    for (std::size_t row = 0; row < n; ++row) {
        const std::u16string_view text = texts[row];
        std::uint64_t hash = 1469598103934665603ull; // FNV-1a over the code units
        for (const char16_t unit : text)
            hash = (hash ^ unit) * 1099511628211ull;
        std::size_t slot = static_cast<std::size_t>(hash) & (slots - 1);
        while (table[slot] != 0 && distinct[table[slot] - 1] != text)
            slot = (slot + 1) & (slots - 1);
        if (table[slot] == 0) {
            distinct.push_back(text);
            table[slot] = static_cast<std::uint32_t>(distinct.size());
        }
        idOf[row] = table[slot] - 1;
    }
    const std::size_t d = distinct.size();
    const std::vector<std::uint32_t> byText = SortDistinct(distinct);
    std::vector<std::uint32_t> rank(d);
    for (std::size_t r = 0; r < d; ++r)
        rank[byText[r]] = static_cast<std::uint32_t>(descending ? d - 1 - r : r);
    std::vector<std::size_t> next(d + 1, 0);
    for (std::size_t row = 0; row < n; ++row)
        ++next[rank[idOf[row]] + 1];
    std::partial_sum(next.begin(), next.end(), next.begin());
    std::vector<int> order(n);
    for (std::size_t row = 0; row < n; ++row)
        order[next[rank[idOf[row]]]++] = static_cast<int>(row);
    return order;
}

} // namespace

std::vector<int> SortRows(int count, SortChoice choice, const KeyOf& keyOf, bool textsStay) {
    if (count <= 0)
        return {};
    const auto n = static_cast<std::size_t>(count);
    if (choice.numeric) {
        std::vector<SortKey> keys(n);
        for (std::size_t row = 0; row < n; ++row)
            keys[row] = keyOf(static_cast<int>(row));
        return SortByNumbers(choice, keys);
    }
    std::vector<std::u16string_view> texts(n);
    std::vector<std::u16string> owned; // the texts, where the rows' own do not stay
    if (!textsStay)
        owned.resize(n);
    for (std::size_t row = 0; row < n; ++row) {
        const std::u16string_view text = keyOf(static_cast<int>(row)).text;
        if (textsStay) {
            texts[row] = text;
        } else {
            owned[row] = std::u16string(text);
            texts[row] = owned[row];
        }
    }
    return SortByTexts(texts, choice.descending);
}

void PlaceRows(std::vector<int>& order, std::vector<int> rows, SortChoice choice,
               const KeyOf& keyOf) {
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
        return Before(choice, {keys[a].number, keys[a].text}, rows[a],
                      {keys[b].number, keys[b].text}, rows[b]);
    });
    std::vector<int> merged;
    merged.reserve(order.size() + rows.size());
    auto from = order.begin();
    for (const std::size_t i : byKey) {
        const SortKey key{keys[i].number, keys[i].text};
        const int row = rows[i];
        // The rows placed rise in order, so each search starts where the last ended.
        const auto at = std::upper_bound(from, order.end(), row, [&](int placed, int existing) {
            return Before(choice, key, placed, keyOf(existing), existing);
        });
        merged.insert(merged.end(), from, at);
        merged.push_back(row);
        from = at;
    }
    merged.insert(merged.end(), from, order.end());
    order = std::move(merged);
}

} // namespace quillet::ui
