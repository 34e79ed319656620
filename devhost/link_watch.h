#pragma once

// Follows the kernel's link notices and keeps the NDIS layer's live adapters
// in step: an interface that appears becomes an adapter, one that goes is
// removed (its binding, if any, ends as when the interface disappears under
// a capture). `changed` runs after each change.

#include <functional>
#include <memory>

namespace quillet::devhost {

class LinkWatch {
public:
    explicit LinkWatch(std::function<void()> changed);
    ~LinkWatch();
    LinkWatch(const LinkWatch&) = delete;
    LinkWatch& operator=(const LinkWatch&) = delete;

    // False when the netlink socket cannot be had (the host then serves the
    // adapters it found at start-up).
    bool Start();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quillet::devhost
