#include "quillutl/driver_activation.h"

#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/power_events.h"
#include "platform/ndis/ndis_start.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quillet {
namespace {

using registry::RegistryKey;
using registry::RegistryValue;
using registry::ValueType;

// Values are compared over at most this many bytes, as far as they were read.
constexpr std::size_t kValueDataLimit = 4096;

struct Registration {
    const char16_t* name;
    ValueType type;
    std::vector<std::uint8_t> data;
};

// True when some value of `type` starts with `data`, byte for byte over the
// length of `data` (the value's name is not compared).
bool HoldsValue(const std::vector<RegistryValue>& values, ValueType type,
                const std::vector<std::uint8_t>& data) {
    return std::any_of(values.begin(), values.end(), [&](const RegistryValue& v) {
        const std::size_t read = std::min(v.data.size(), kValueDataLimit);
        return v.type == type && read >= data.size() &&
               std::equal(data.begin(), data.end(), v.data.begin());
    });
}

std::u16string Folded(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    return text;
}

// The full paths of the subkeys of "Drivers\Active" whose "Name" is exactly
// "QLT0:" with its terminator, in enumeration order.
std::vector<std::u16string> ActiveDriverKeys(const RegistryKey& active) {
    std::vector<std::u16string> paths;
    const auto expected = registry::SzBytes(kDriverDeviceName);
    for (std::uint32_t i = 0;; ++i) {
        auto sub = active.EnumSubkey(i);
        if (!sub)
            break;
        auto key = active.OpenSubkey(sub.Value());
        if (!key)
            continue;
        for (std::uint32_t j = 0;; ++j) {
            auto value = key->EnumValue(j);
            if (!value)
                break;
            if (value->name == u"Name" && value->type == ValueType::Sz && value->data == expected) {
                paths.push_back(key->Path());
                break;
            }
        }
    }
    return paths;
}

} // namespace

void RegisterDriver() {
    auto key = registry::CreateKey(kDriverBuiltInKey);
    if (!key)
        return;
    const Registration table[] = {
        {u"Dll", ValueType::Sz, registry::SzBytes(u"quilldrv.dll")},
        {u"Prefix", ValueType::Sz, registry::SzBytes(u"QLT")},
        {u"Index", ValueType::Dword, registry::DwordBytes(0)},
    };
    for (const auto& entry : table) {
        auto values = key->Values();
        if (!values)
            return;
        if (!HoldsValue(values.Value(), entry.type, entry.data))
            (void)key->SetValue(entry.name, entry.type, entry.data);
    }
}

bool ActivateDriver(quillutl::CaptureLibrary& library, bool& driverLoaded,
                    const DriverStartConfig& start) {
    if (!start.streamInput.empty())
        NdisSetStreamInput(start.streamInput);
    if (!start.replayFiles.empty())
        NdisSetReplayFiles({start.replayFiles.begin(), start.replayFiles.end()},
                           start.replayFlatOut);
    if (start.host)
        devmgr::SetDriverHost(&devmgr::ChosenDriverHost(*start.host));
    if (!driverLoaded) {
        RegisterDriver();
        if (library.PacketLoadDriver()) {
            driverLoaded = true;
            return true;
        }
        if (library.PacketGetLastError() != quillutl::kPacketErrorDriverActive)
            return false;
    }
    auto active = registry::OpenKey(kDriversActiveKey);
    if (!active)
        return false;
    auto paths = ActiveDriverKeys(active.Value());
    if (paths.empty())
        return false;
    const auto first = std::min_element(
        paths.begin(), paths.end(),
        [](const std::u16string& a, const std::u16string& b) { return Folded(a) < Folded(b); });
    auto key = registry::OpenKey(*first);
    if (!key)
        return false;
    const std::uint32_t handle = key->QueryDword(u"Hnd").value_or(0);
    if (library.PacketAttachDriver(handle))
        driverLoaded = true;
    return true;
}

bool ReleaseDriver(quillutl::CaptureLibrary& library, bool& driverLoaded) {
    if (driverLoaded) {
        driverLoaded = false;
        library.PacketUnloadDriver();
    }
    return true;
}

Result<void> FollowSystemPower() {
    return devmgr::StartSystemPowerWatch();
}

void StopFollowingSystemPower() {
    devmgr::StopSystemPowerWatch();
}

} // namespace quillet
