#include "devhost/link_watch.h"

#include "devhost/link_messages.h"
#include "hostwire/host_socket.h"
#include "platform/ndis/ndis_start.h"

#include <cerrno>
#include <cstdio>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillet::devhost {

using devmgr::wire::Fd;

struct LinkWatch::State {
    std::function<void()> changed;
    Fd netlink;
    Fd stop;
    std::thread thread;
};

namespace {

bool Known(const std::string& name) {
    for (const auto& adapter : NdisAdapters())
        if (adapter.name == name)
            return true;
    return false;
}

// Logs the change once the driver has heard of it.
void Apply(const LinkChange& change, const std::function<void()>& changed) {
    if (change.added) {
        if (Known(change.name) || !NdisAddLiveAdapter(change.name))
            return;
    } else {
        bool live = false;
        for (const auto& adapter : NdisAdapters())
            live = live || (adapter.name == change.name && adapter.kind == "live");
        if (!live || !NdisRemoveAdapter(change.name))
            return;
    }
    if (changed)
        changed();
    std::fprintf(stderr, "quillet-devhost: adapter %s %s\n", change.name.c_str(),
                 change.added ? "appeared" : "went away");
}

} // namespace

LinkWatch::LinkWatch(std::function<void()> changed) : state_(std::make_unique<State>()) {
    state_->changed = std::move(changed);
}

LinkWatch::~LinkWatch() {
    if (state_->thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(state_->stop.Get(), &one, sizeof one);
        state_->thread.join();
    }
}

bool LinkWatch::Start() {
    Fd netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!netlink.Valid())
        return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK;
    if (::bind(netlink.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    Fd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop.Valid())
        return false;
    state_->netlink = std::move(netlink);
    state_->stop = std::move(stop);
    State* s = state_.get();
    state_->thread = std::thread([s] {
        std::vector<std::uint8_t> buffer(65536);
        for (;;) {
            pollfd fds[2] = {{s->netlink.Get(), POLLIN, 0}, {s->stop.Get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            sockaddr_nl from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = ::recvfrom(s->netlink.Get(), buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
            // Only the kernel's notices (port 0) count.
            if (got <= 0 || from.nl_pid != 0)
                continue;
            for (const LinkChange& change :
                 ParseLinkMessages({buffer.data(), static_cast<std::size_t>(got)}))
                Apply(change, s->changed);
        }
    });
    return true;
}

} // namespace quillet::devhost
