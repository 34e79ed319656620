#pragma once

// The adapters' keys under HKEY_LOCAL_MACHINE\Comm, as the capture driver
// reads them: "DisplayName" (REG_SZ) and "Linkage"\"Route" (REG_MULTI_SZ whose
// first string is the adapter name). Keys written here also carry the value
// "NdisMiniport" (REG_SZ: live, replay or test), which tells them apart from
// keys of other drivers when the layer removes its own.

#include <string_view>

namespace quillet::ndis_detail {

bool WriteCommKey(std::string_view name, std::string_view displayName, std::string_view kind);
// Removes the key of `name` if this layer wrote it.
bool RemoveCommKey(std::string_view name);
// Removes every key this layer wrote (a previous run's adapters).
bool RemoveAllCommKeys();

} // namespace quillet::ndis_detail
