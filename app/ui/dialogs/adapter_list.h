#pragma once

// The adapter list of the capture library ("description|name" entries, each terminated,
// an empty entry ending the list) and the pixel layout of the adapter dialog.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet::dialogs {

struct AdapterEntry {
    std::u16string description; // the list item's text
    std::u16string name;        // what the item yields
};

// Splits each entry at its first "|". An entry without "|" (an adapter the driver lists
// by its name alone) is shown by its name and yields that name. The walk stops at an
// empty entry or at the end of `buffer`, whichever comes first; an entry that runs into
// the end of the buffer without a terminator is taken as it is.
[[nodiscard]] std::vector<AdapterEntry> ParseAdapterList(std::span<const char16_t> buffer);

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct AdapterDialogLayout {
    PixelRect icon;
    PixelRect prompt;
    PixelRect list;
    PixelRect checkbox;
    PixelRect ok;
    PixelRect cancel;
};

// The screen height from which the larger prompt font and the wide layout are used.
inline constexpr int kTallScreenHeight = 320;

// The controls' places for a screen of `width` x `height` pixels and `adapters` items.
[[nodiscard]] AdapterDialogLayout LayoutAdapterDialog(int width, int height, int adapters);

} // namespace quillet::dialogs
