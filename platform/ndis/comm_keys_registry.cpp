// The adapters' "Comm" keys in the registry.
#include "platform/ndis/comm_keys.h"
#include "platform/registry/registry.h"

#include <string>

namespace quillet::ndis_detail {

namespace {

using registry::ValueType;

constexpr std::u16string_view kComm = u"Comm";
constexpr std::u16string_view kMarker = u"NdisMiniport";

std::u16string Widen(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

bool Ours(const registry::RegistryKey& comm, std::u16string_view name) {
    auto key = comm.OpenSubkey(name);
    return key && key->QuerySz(kMarker).has_value();
}

} // namespace

bool WriteCommKey(std::string_view name, std::string_view displayName, std::string_view kind) {
    auto comm = registry::CreateKey(kComm);
    if (!comm)
        return false;
    const std::u16string wideName = Widen(name);
    // A key of the same name that some other driver made stays theirs.
    if (comm->OpenSubkey(wideName) && !Ours(*comm, wideName))
        return false;
    [[maybe_unused]] const auto stale = comm->DeleteSubkey(wideName); // absent is fine
    auto key = comm->CreateSubkey(wideName);
    if (!key)
        return false;
    if (!key->SetValue(u"DisplayName", ValueType::Sz, registry::SzBytes(Widen(displayName))))
        return false;
    if (!key->SetValue(kMarker, ValueType::Sz, registry::SzBytes(Widen(kind))))
        return false;
    auto linkage = key->CreateSubkey(u"Linkage");
    if (!linkage)
        return false;
    const std::u16string route[] = {wideName};
    return linkage->SetValue(u"Route", ValueType::MultiSz, registry::MultiSzBytes(route)).Ok();
}

bool RemoveCommKey(std::string_view name) {
    auto comm = registry::OpenKey(kComm);
    if (!comm)
        return false;
    const std::u16string wideName = Widen(name);
    if (!Ours(*comm, wideName))
        return false;
    return comm->DeleteSubkey(wideName).Ok();
}

bool RemoveAllCommKeys() {
    auto comm = registry::OpenKey(kComm);
    if (!comm)
        return true;
    auto names = comm->SubkeyNames();
    if (!names)
        return false;
    bool removed = true;
    for (const auto& name : *names)
        if (Ours(*comm, name))
            removed = comm->DeleteSubkey(name).Ok() && removed;
    return removed;
}

} // namespace quillet::ndis_detail
