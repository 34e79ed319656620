#pragma once

// Window handles and posted messages.
//
// A window (later a Qt view) registers a wake-up function and gets a 32-bit
// handle. PostMessage from any thread queues a message for that window without
// waiting for it and calls the wake-up function on the posting thread; the
// window's owner then takes the queued messages on its own thread. The driver
// posts its resume notice (kWmUser + 1) this way.

#include <cstdint>
#include <functional>
#include <vector>

namespace quillet {

using WindowHandle = std::uint32_t; // 0: no window

inline constexpr std::uint32_t kWmUser = 0x0400;

struct WindowMessage {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;

    friend bool operator==(const WindowMessage&, const WindowMessage&) = default;
};

// Called after a message was queued. It must return at once and must not wait
// for the window's thread (e.g. queue a call on that thread's event loop); it
// may call TakeMessages. May be empty: the owner then polls.
using WindowWake = std::function<void()>;

// Registers a window; the handle is never 0 and not reused while the process runs.
[[nodiscard]] WindowHandle RegisterWindow(WindowWake wake);

// Forgets the window and its queued messages. Once this returns, its wake-up
// function is not called any more.
void UnregisterWindow(WindowHandle window);

// Queues a message. False, last error 1400 (invalid window handle), when the
// handle names no registered window.
bool PostMessage(WindowHandle window, std::uint32_t message, std::uint32_t wParam,
                 std::uint32_t lParam);

// The window's queued messages in posting order; the queue is then empty.
[[nodiscard]] std::vector<WindowMessage> TakeMessages(WindowHandle window);

// Registers on construction, unregisters on destruction.
class MessageWindow {
public:
    explicit MessageWindow(WindowWake wake = {}) : handle_(RegisterWindow(std::move(wake))) {}
    ~MessageWindow() { UnregisterWindow(handle_); }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    [[nodiscard]] WindowHandle Handle() const { return handle_; }
    [[nodiscard]] std::vector<WindowMessage> TakeMessages() const {
        return quillet::TakeMessages(handle_);
    }

private:
    WindowHandle handle_;
};

} // namespace quillet
