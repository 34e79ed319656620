#include "platform/kernel/window_messages.h"

#include "platform/kernel/last_error.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace quillet {
namespace {

constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;

struct Window {
    // Guards the queue only, so that a wake-up function may take messages.
    std::mutex queueMutex;
    std::vector<WindowMessage> queue;
    // Held while the wake-up function runs and when the window is closed.
    std::mutex wakeMutex;
    WindowWake wake;
    bool closed = false;
};

struct Windows {
    std::mutex mutex;
    std::map<WindowHandle, std::shared_ptr<Window>> byHandle;
    WindowHandle next = 0x00010000;
};

Windows& Table() {
    static Windows* table = new Windows;
    return *table;
}

std::shared_ptr<Window> Find(WindowHandle handle) {
    Windows& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.byHandle.find(handle);
    return it == table.byHandle.end() ? nullptr : it->second;
}

} // namespace

WindowHandle RegisterWindow(WindowWake wake) {
    auto window = std::make_shared<Window>();
    window->wake = std::move(wake);
    Windows& table = Table();
    std::lock_guard lock(table.mutex);
    WindowHandle handle = table.next++;
    if (handle == 0)
        handle = table.next++;
    table.byHandle[handle] = std::move(window);
    return handle;
}

void UnregisterWindow(WindowHandle handle) {
    std::shared_ptr<Window> window;
    {
        Windows& table = Table();
        std::lock_guard lock(table.mutex);
        auto it = table.byHandle.find(handle);
        if (it == table.byHandle.end())
            return;
        window = std::move(it->second);
        table.byHandle.erase(it);
    }
    std::lock_guard wakeLock(window->wakeMutex);
    window->closed = true;
}

bool PostMessage(WindowHandle handle, std::uint32_t message, std::uint32_t wParam,
                 std::uint32_t lParam) {
    auto window = Find(handle);
    if (!window) {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    {
        std::lock_guard lock(window->queueMutex);
        window->queue.push_back({message, wParam, lParam});
    }
    std::lock_guard wakeLock(window->wakeMutex);
    if (!window->closed && window->wake)
        window->wake();
    return true;
}

std::vector<WindowMessage> TakeMessages(WindowHandle handle) {
    auto window = Find(handle);
    if (!window)
        return {};
    std::lock_guard lock(window->queueMutex);
    return std::exchange(window->queue, {});
}

} // namespace quillet
