#include "cli/interrupt_scope.h"

#include <atomic>
#include <csignal>

namespace quillet::cli {
namespace {

std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) {
    interrupted = true;
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGPIPE};
struct sigaction previous[3];
bool installed[3];

} // namespace

InterruptScope::InterruptScope(bool brokenPipe) {
    interrupted = false;
    struct sigaction on {};
    on.sa_handler = OnInterrupt;
    on.sa_flags = SA_RESTART;
    sigemptyset(&on.sa_mask);
    for (int i = 0; i < 3; ++i) {
        installed[i] = (kSignals[i] != SIGPIPE || brokenPipe) &&
                       ::sigaction(kSignals[i], &on, &previous[i]) == 0;
    }
}

InterruptScope::~InterruptScope() {
    for (int i = 0; i < 3; ++i)
        if (installed[i])
            ::sigaction(kSignals[i], &previous[i], nullptr);
}

bool InterruptScope::Interrupted() {
    return interrupted.load();
}

} // namespace quillet::cli
