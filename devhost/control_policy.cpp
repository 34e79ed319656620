#include "devhost/control_policy.h"

#include "abi/control_codes.h"
#include "base/bytes.h"

namespace quillet::devhost {

Verdict Judge(ControlUse use, const CallerStanding& standing) {
    switch (use) {
    case ControlUse::Names:
        return Verdict::Run;
    case ControlUse::Bind:
        return standing.otherHolds ? Verdict::InUse : Verdict::Run;
    case ControlUse::Send:
        if (!standing.sendsAllowed)
            return Verdict::SendRefused;
        [[fallthrough]];
    case ControlUse::Binding:
        if (standing.holdsBinding)
            return Verdict::Run;
        return standing.otherHolds ? Verdict::InUse : Verdict::NoBinding;
    }
    return Verdict::NoBinding;
}

bool InputAllowed(std::uint32_t code, std::span<const std::uint8_t> input) {
    if (code == driver::CTL_SET_BUFFER_SIZE && input.size() >= 4)
        return LoadLe32(input.data()) <= kMaxRingBytes;
    return true;
}

} // namespace quillet::devhost
