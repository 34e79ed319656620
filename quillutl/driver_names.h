#pragma once

// Where the capture driver is registered and how its device is named: the
// library activates the registration and opens the device, the application
// writes the registration and finds the active key.

namespace quillet {

inline constexpr char16_t kDriverBuiltInKey[] = u"Drivers\\BuiltIn\\QLT";
inline constexpr char16_t kDriversActiveKey[] = u"Drivers\\Active";
inline constexpr char16_t kDriverDeviceName[] = u"QLT0:";

} // namespace quillet
