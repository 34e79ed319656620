#include "devhost/control_limits.h"

#include "abi/control_codes.h"
#include "hostwire/host_protocol.h"

#include <array>

namespace quillet::devhost {
namespace {

using namespace quillet::driver;

// A word-sized argument, with room for callers that pass a little more.
constexpr std::uint32_t kWord = 16;
// Adapter names are at most 31 characters; a generous bound on the text.
constexpr std::uint32_t kAdapterNameBytes = 1024;
// Programs of up to 4096 instructions.
constexpr std::uint32_t kProgramBytes = 4096 * 8;
constexpr std::uint32_t kFrameBytes = 65536;
constexpr std::uint32_t kOidBytes = 4096;
constexpr std::uint32_t kNamesBytes = 65536;

constexpr std::array kTable = {
    ControlLimits{CTL_SET_MIN_TO_COPY, kWord, kWord},
    ControlLimits{CTL_GET_EVENT_NAME, kWord, 256},
    ControlLimits{CTL_SET_READ_TIMEOUT, kWord, kWord},
    ControlLimits{CTL_NOP, kWord, kWord},
    ControlLimits{CTL_OPEN_ADAPTER, kAdapterNameBytes, kWord, ControlUse::Bind},
    ControlLimits{CTL_CLOSE_ADAPTER, kWord, kWord},
    ControlLimits{CTL_SET_FILTER, kProgramBytes, kWord},
    ControlLimits{CTL_READ_RECORDS, kWord, devmgr::wire::kLaneBulkBytes},
    ControlLimits{CTL_SEND_FRAME, kFrameBytes, kWord, ControlUse::Send},
    ControlLimits{CTL_GET_ADAPTER_NAMES, kWord, kNamesBytes, ControlUse::Names},
    ControlLimits{CTL_RESET_ADAPTER, kWord, kWord},
    ControlLimits{CTL_SET_OID, kOidBytes, kOidBytes},
    ControlLimits{CTL_QUERY_OID, kOidBytes, kOidBytes},
    ControlLimits{CTL_SET_BUFFER_SIZE, kWord, kWord},
    ControlLimits{CTL_SET_NOTIFY_WINDOW, kWord, kWord},
    ControlLimits{CTL_CLEAR_NOTIFY_WINDOW, kWord, kWord},
    ControlLimits{CTL_GET_DROP_COUNT, kWord, kWord},
};

static_assert(kFrameBytes <= devmgr::wire::kLaneBulkBytes &&
              kProgramBytes <= devmgr::wire::kLaneBulkBytes &&
              kNamesBytes <= devmgr::wire::kLaneBulkBytes);

} // namespace

std::optional<ControlLimits> LimitsOf(std::uint32_t code) {
    for (const ControlLimits& limits : kTable)
        if (limits.code == code)
            return limits;
    return std::nullopt;
}

bool WithinLimits(const ControlLimits& limits, std::uint32_t inLength, std::uint32_t outLength) {
    return inLength <= limits.maxInput && outLength <= limits.maxOutput;
}

} // namespace quillet::devhost
