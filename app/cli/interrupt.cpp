#include "interrupt.h"

#include <csignal>

namespace pictora::cli {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnInterrupt(int) {
    interrupted.store(true);
}

} // namespace

void StopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Reading and writing go on undisturbed; the second Ctrl+C has the default effect.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() {
    return interrupted.load();
}

const std::atomic<bool>& InterruptFlag() {
    return interrupted;
}

} // namespace pictora::cli
