#pragma once

// The adapters the driver can bind to, found once at initialisation under
// HKEY_LOCAL_MACHINE\Comm: one subkey per adapter with a "DisplayName" and a
// "Linkage"\"Route" whose first string is the adapter's NDIS name.

#include "base/result.h"
#include "platform/ndis/ndis_types.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::driver {

class AdapterEntry {
public:
    static constexpr std::size_t kNameUnits = 32;        // 31 characters and a terminator
    static constexpr std::size_t kDescriptionUnits = 64; // 63 characters and a terminator

    // Both texts are cut to their fields.
    AdapterEntry(std::u16string_view name, std::u16string_view description);

    [[nodiscard]] std::u16string_view Name() const { return {name_.data(), nameLength_}; }
    [[nodiscard]] std::u16string_view Description() const {
        return {description_.data(), descriptionLength_};
    }
    // The counted string NdisOpenAdapter takes; it points into this entry.
    [[nodiscard]] NdisString NdisName();

private:
    std::array<char16_t, kNameUnits> name_{};
    std::array<char16_t, kDescriptionUnits> description_{};
    std::size_t nameLength_ = 0;
    std::size_t descriptionLength_ = 0;
};

using AdapterList = std::vector<AdapterEntry>;

// Reads HKEY_LOCAL_MACHINE\Comm. Fails with the registry's code when "Comm"
// cannot be opened, and with 67 (ERROR_BAD_NET_NAME, also set as the last
// error) when it holds no adapter. Subkeys without "Linkage"\"Route" are
// skipped; a missing "DisplayName" leaves the description empty.
Result<AdapterList> BuildAdapterList();

// Writes the adapter names list into `out` (`capacity` 16-bit units): for
// each adapter "description|name" (or the name alone when the description has
// 5 characters or fewer) and a terminator, as long as the entry, its
// terminator and the list's final terminator fit; then the final terminator.
// Returns the units written, the entries' terminators included and the final
// one not.
std::uint32_t WriteAdapterNames(const AdapterList& adapters, char16_t* out, std::uint32_t capacity);

// The first adapter whose name equals `name` unit by unit; null when none
// does or `name` is empty.
AdapterEntry* FindAdapter(AdapterList& adapters, std::u16string_view name);

} // namespace quillet::driver
