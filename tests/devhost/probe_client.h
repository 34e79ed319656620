#pragma once

// A small client of the driver host's wire protocol for the tests: one
// primary connection and the lanes it hands over, calls made exactly as
// given (also ones a real client would never make).

#include "hostwire/host_protocol.h"
#include "hostwire/host_socket.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillet::testing {

class ProbeClient {
public:
    // Connects and says Hello; false with the host's refusal (or the reason)
    // in `why`.
    bool Connect(const std::string& path, std::string* why = nullptr);
    [[nodiscard]] int Primary() const { return primary_.Get(); }

    // One call on lane `lane` (made on first use); `in` goes into the lane's
    // memory first, `out` gets what the reply left there. Nothing when the
    // lane broke. Descriptors that came with the reply go to `files`.
    std::optional<devmgr::wire::Reply> Call(const devmgr::wire::Call& call,
                                            std::span<const std::uint8_t> in = {},
                                            std::vector<std::uint8_t>* out = nullptr,
                                            std::size_t lane = 0,
                                            std::vector<devmgr::wire::Fd>* files = nullptr);

    // The usual steps: the driver's id, the device context, a file.
    std::uint32_t Load();
    std::uint32_t Init(std::uint32_t driver);
    std::uint32_t Open(std::uint32_t driver);
    // A control code on `file`, with a count; the reply.
    std::optional<devmgr::wire::Reply> Control(std::uint32_t driver, std::uint32_t file,
                                               std::uint32_t code, std::span<const std::uint8_t> in,
                                               std::uint32_t outLength,
                                               std::vector<std::uint8_t>* out = nullptr);
    // CTL_OPEN_ADAPTER with the name as UTF-16 and its terminator.
    std::optional<devmgr::wire::Reply> OpenAdapter(std::uint32_t driver, std::uint32_t file,
                                                   const std::string& name);

private:
    struct Lane {
        devmgr::wire::Fd socket;
        devmgr::wire::SharedMemory bulk;
        std::uint32_t sequence = 0;
    };
    bool MakeLane(std::size_t index);

    devmgr::wire::Fd primary_;
    std::vector<Lane> lanes_;
};

} // namespace quillet::testing
