#include "driver/adapter_list.h"

#include "abi/control_codes.h"
#include "platform/kernel/last_error.h"
#include "platform/registry/registry.h"

#include <algorithm>

namespace quillet::driver {
namespace {

// Values longer than this many bytes are not read (as with a fixed buffer).
constexpr std::size_t kValueBytes = 512;
constexpr std::size_t kDescriptionWithBarAbove = 5;

std::u16string TextOf(const registry::RegistryValue& value) {
    if (value.data.size() > kValueBytes)
        return {};
    return registry::SzText(value.data);
}

} // namespace

AdapterEntry::AdapterEntry(std::u16string_view name, std::u16string_view description) {
    nameLength_ = std::min(name.size(), kNameUnits - 1);
    std::copy_n(name.begin(), nameLength_, name_.begin());
    descriptionLength_ = std::min(description.size(), kDescriptionUnits - 1);
    std::copy_n(description.begin(), descriptionLength_, description_.begin());
}

NdisString AdapterEntry::NdisName() {
    NdisString s;
    s.length = static_cast<std::uint16_t>(nameLength_ * 2);
    s.maximumLength = static_cast<std::uint16_t>(s.length + 2);
    s.buffer = name_.data();
    return s;
}

Result<AdapterList> BuildAdapterList() {
    Result<registry::RegistryKey> comm = registry::OpenKey(u"Comm");
    if (!comm) {
        // Init reports the cause through the last error.
        SetLastError(comm.ErrorCode());
        return Error{comm.ErrorCode()};
    }

    AdapterList adapters;
    for (std::uint32_t index = 0;; ++index) {
        Result<std::u16string> subkeyName = comm->EnumSubkey(index);
        if (!subkeyName)
            break;
        Result<registry::RegistryKey> subkey = comm->OpenSubkey(*subkeyName);
        if (!subkey)
            continue;
        std::u16string description;
        if (Result<registry::RegistryValue> value = subkey->QueryValue(u"DisplayName"))
            description = TextOf(*value);
        Result<registry::RegistryKey> linkage = subkey->OpenSubkey(u"Linkage");
        if (!linkage)
            continue;
        Result<registry::RegistryValue> route = linkage->QueryValue(u"Route");
        if (!route || route->data.size() > kValueBytes)
            continue;
        // The first string of the list is the adapter's name.
        adapters.emplace_back(registry::SzText(route->data), description);
    }

    if (adapters.empty()) {
        SetLastError(kErrorBadNetName);
        return Error{kErrorBadNetName};
    }
    return adapters;
}

std::uint32_t WriteAdapterNames(const AdapterList& adapters, char16_t* out,
                                std::uint32_t capacity) {
    if (out == nullptr || capacity == 0)
        return 0;
    std::uint64_t written = 0;
    for (const AdapterEntry& adapter : adapters) {
        std::u16string text;
        if (adapter.Description().size() > kDescriptionWithBarAbove) {
            text.append(adapter.Description());
            text.push_back(u'|');
        }
        text.append(adapter.Name());
        // The entry, its terminator and the list's final terminator must fit.
        if (written + text.size() + 2 > capacity)
            break;
        std::copy(text.begin(), text.end(), out + written);
        written += text.size();
        out[written++] = u'\0';
    }
    out[written] = u'\0';
    return static_cast<std::uint32_t>(written);
}

AdapterEntry* FindAdapter(AdapterList& adapters, std::u16string_view name) {
    if (name.empty())
        return nullptr;
    for (AdapterEntry& adapter : adapters) {
        if (adapter.Name() == name)
            return &adapter;
    }
    return nullptr;
}

} // namespace quillet::driver
