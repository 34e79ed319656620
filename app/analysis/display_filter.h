#pragma once

// The display filter: a filter over the packets kept in memory, in the capture
// library's filter syntax or in the filter expression language ("Advanced"),
// compiled as a capture would install it and run by the prepared filter
// machine over each stored record's captured bytes.

#include "app/capture/packet_entry.h"
#include "app/filter/filter_selection.h"
#include "base/link_kind.h"
#include "driver/filter/filter_program.h"
#include "driver/filter/prepared_filter.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::analysis {

enum class FilterSyntax : std::uint8_t {
    Library,  // "tcp port 80 and host 10.0.0.1"
    Advanced, // the filter expression language
};

class DisplayFilter;

struct DisplayFilterOutcome {
    std::shared_ptr<const DisplayFilter> filter; // set on success
    // On failure: the compiler's or the expression language's message.
    std::u16string message;
    // Where the expression language pins the failure, in the text as given.
    std::optional<filter::SelectionRange> selection;
    // The capture library's text the filter was compiled from.
    std::u16string libraryText;

    [[nodiscard]] bool Ok() const { return filter != nullptr; }
};

class DisplayFilter {
public:
    // Compiles `text` in `syntax`; a blank text is refused as the filter
    // dialog refuses it.
    [[nodiscard]] static DisplayFilterOutcome Compile(std::u16string_view text,
                                                      FilterSyntax syntax);
    // True when the program accepts the record's frame, compiled for the
    // record's link kind ("ip6" tests other bytes on a cooked frame than on an
    // Ethernet one). A record with no captured bytes is run as an empty
    // frame; a link kind the text cannot be compiled for matches nothing.
    [[nodiscard]] bool Matches(const PacketEntry& entry) const;
    [[nodiscard]] bool MatchesFrame(std::span<const std::uint8_t> captured,
                                    std::uint32_t wireLength,
                                    LinkKind link = LinkKind::Ethernet) const;

    // The capture library's text, compiled for Ethernet in `ethernet`.
    DisplayFilter(std::string text, driver::PreparedFilter ethernet);

private:
    // The prepared program for `link`, compiled the first time a frame of it
    // comes; null when the text does not compile for it.
    const driver::PreparedFilter* ProgramFor(LinkKind link) const;

    std::string text_;
    // By link kind; Ethernet's is made at once. Only the interface thread runs
    // a display filter, so filling the others on first use needs no lock.
    mutable std::array<std::optional<driver::PreparedFilter>, kLinkKindCount> prepared_;
    mutable std::array<bool, kLinkKindCount> refused_{};
};

} // namespace quillet::analysis
