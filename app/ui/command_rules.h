#pragma once

// The enable and check rules of the command table, as plain logic: given the view's
// state, each command's enabled state and check mark. The main frame applies the result
// both to the command bar and to the owner-drawn menu item with the same number.

#include <optional>

namespace quillet::ui {

struct CommandContext {
    bool adapterChosen = false;
    bool capturing = false;
    bool detailsShown = false;
    bool storeEmpty = true;
    bool clearViewOnStart = false;
    bool promiscuous = false;
    bool soundsEnabled = false;
    bool filterEnabled = false;
    // The store holds the packets of an opened capture file: they can be looked at,
    // counted, saved and cleared without an adapter.
    bool filePackets = false;
    bool decodeModern = true; // the full decoding level
    // The time column's format: 0 time of day, 1 seconds since the first packet, 2
    // since the previous one, 3 date and time.
    int timeFormat = 0;
};

struct CommandState {
    bool enabled = false;
    // Set for the commands that carry a check mark.
    std::optional<bool> checked;
};

// The state of command `id`; an unknown id is disabled.
CommandState CommandRule(int id, const CommandContext& context);

// Every command the rules know, in menu and bar order.
inline constexpr int kRuledCommands[] = {57664, 57665, 32784, 32774, 32773, 32788, 32771, 32772,
                                         32787, 32778, 32793, 32794, 32777, 32783, 32785, 32776,
                                         32797, 32808, 32820, 32821, 32840, 32841, 32842, 32843,
                                         32844, 32845, 32850, 32851, 32860, 32861, 32862, 32863};

} // namespace quillet::ui
