// Builds without the registry: the "Comm" keys are not written.
#include "platform/ndis/comm_keys.h"

namespace quillet::ndis_detail {

bool WriteCommKey(std::string_view, std::string_view, std::string_view) {
    return false;
}
bool RemoveCommKey(std::string_view) {
    return false;
}
bool RemoveAllCommKeys() {
    return false;
}

} // namespace quillet::ndis_detail
