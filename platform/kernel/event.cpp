#include "platform/kernel/event.h"

#include "platform/kernel/last_error.h"

#include <chrono>
#include <map>

namespace quillet {
namespace {

// The process's named events; an entry lives as long as its event.
struct NamedEvents {
    std::mutex mutex;
    std::map<std::u16string, std::weak_ptr<Event>> byName;
};

NamedEvents& Table() {
    static NamedEvents* table = new NamedEvents; // never destroyed: events may outlive statics
    return *table;
}

std::filesystem::path PresenceFile(const detail::ObjectGuard& guard, std::u16string_view name) {
    return guard.Folder() / ("event-" + detail::EscapeObjectName(name));
}

} // namespace

Event::Event(Passkey, bool manualReset, bool signaled, std::u16string name,
             detail::FileDescriptor presence)
    : manualReset_(manualReset), name_(std::move(name)), presence_(std::move(presence)),
      signaled_(signaled) {}

Event::~Event() {
    if (name_.empty())
        return;
    NamedEvents& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.byName.find(name_);
    if (it != table.byName.end() && it->second.expired())
        table.byName.erase(it);
}

EventHandle Event::Create(bool manualReset, bool initiallySignaled, std::u16string_view name) {
    if (name.empty()) {
        SetLastError(kErrorSuccess);
        return std::make_shared<Event>(Passkey{}, manualReset, initiallySignaled, std::u16string{},
                                       detail::FileDescriptor{});
    }
    NamedEvents& table = Table();
    std::lock_guard lock(table.mutex);
    const std::u16string key(name);
    if (auto it = table.byName.find(key); it != table.byName.end()) {
        if (auto existing = it->second.lock()) {
            SetLastError(kErrorAlreadyExists);
            return existing;
        }
    }
    detail::ObjectGuard guard;
    if (!guard.Ok()) {
        SetLastError(kErrorPathNotFound);
        return nullptr;
    }
    const auto file = PresenceFile(guard, name);
    const bool elsewhere = detail::IsLockedByAnyone(file);
    detail::FileDescriptor presence = detail::HoldPresence(file);
    if (!presence.Valid()) {
        SetLastError(kErrorAccessDenied);
        return nullptr;
    }
    auto event = std::make_shared<Event>(Passkey{}, manualReset, initiallySignaled, key,
                                         std::move(presence));
    table.byName[key] = event;
    SetLastError(elsewhere ? kErrorAlreadyExists : kErrorSuccess);
    return event;
}

EventHandle Event::Open(std::u16string_view name) {
    if (name.empty()) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    NamedEvents& table = Table();
    std::lock_guard lock(table.mutex);
    const std::u16string key(name);
    if (auto it = table.byName.find(key); it != table.byName.end()) {
        if (auto existing = it->second.lock())
            return existing;
    }
    detail::ObjectGuard guard;
    if (!guard.Ok()) {
        SetLastError(kErrorPathNotFound);
        return nullptr;
    }
    const auto file = PresenceFile(guard, name);
    if (!detail::IsLockedByAnyone(file)) {
        SetLastError(kErrorFileNotFound);
        return nullptr;
    }
    detail::FileDescriptor presence = detail::HoldPresence(file);
    if (!presence.Valid()) {
        SetLastError(kErrorAccessDenied);
        return nullptr;
    }
    auto event = std::make_shared<Event>(Passkey{}, false, false, key, std::move(presence));
    table.byName[key] = event;
    return event;
}

bool Event::Exists(std::u16string_view name) {
    if (name.empty())
        return false;
    {
        NamedEvents& table = Table();
        std::lock_guard lock(table.mutex);
        if (auto it = table.byName.find(std::u16string(name));
            it != table.byName.end() && !it->second.expired())
            return true;
    }
    detail::ObjectGuard guard;
    return guard.Ok() && detail::IsLockedByAnyone(PresenceFile(guard, name));
}

void Event::Set() {
    {
        std::lock_guard lock(mutex_);
        signaled_ = true;
    }
    if (manualReset_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    signaled_ = false;
}

bool Event::IsSignaled() const {
    std::lock_guard lock(mutex_);
    return signaled_;
}

WaitResult Event::Wait(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return signaled_; };
    if (timeoutMs == kInfinite) {
        changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return WaitResult::Timeout;
    }
    if (!manualReset_)
        signaled_ = false;
    return WaitResult::Signaled;
}

} // namespace quillet
