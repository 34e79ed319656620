#pragma once

// A private X display for the desktop tests: Xvfb started with -displayfd (it picks a
// free display number, so tests may run at any -j beside other X servers) and openbox
// managing its windows. Both end with the object.

#include <string>
#include <sys/types.h>

namespace quillet::ui::testing {

class DesktopSession {
public:
    DesktopSession() = default;
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // False when Xvfb, openbox or xdotool is missing or the server does not start.
    bool Start();
    // ":N" once started.
    [[nodiscard]] const std::string& Display() const { return display_; }

    // True when Start succeeded in this process (the tests skip otherwise).
    static bool Running();

private:
    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string display_;
};

} // namespace quillet::ui::testing
