/*
 * Turns failed tries into one pause shared by all threads: retries() sets its end, waitTurn()
 * sleeps until then.
 */
#include "publish/retry_policy.h"

#include <algorithm>
#include <thread>

namespace pictora::publish {

RetryPolicy::RetryPolicy(int attempts, int pauseMs)
    : attempts_(std::max(attempts, 1)), pauseMs_(std::max(pauseMs, 0)) {}

std::chrono::milliseconds RetryPolicy::pauseAfter(int attempt, const TransferError& e) const {
    // A first pause of 500 ms gives 500, 1000 and 2000 ms after tries 1 to 3; the limit of 16
    // keeps the shift within long long.
    const int doublings = std::clamp(attempt - 1, 0, 16);
    const std::chrono::milliseconds grown(static_cast<long long>(pauseMs_) << doublings);
    const std::chrono::milliseconds asked = std::chrono::seconds(std::max(e.retryAfter(), 0));
    return std::min(std::max(grown, asked), std::chrono::milliseconds(MaxWait));
}

bool RetryPolicy::retries(int attempt, const TransferError& e) {
    if (!IsTransient(e.failure()) || attempt >= attempts_) return false;
    const auto pause = pauseAfter(attempt, e);
    std::lock_guard lock(mutex_);
    // A shorter pause must not cut short one another connection has set.
    quietUntil_ = std::max(quietUntil_, std::chrono::steady_clock::now() + pause);
    return true;
}

bool RetryPolicy::waitTurn(const std::function<bool()>& stop) const {
    for (;;) {
        std::chrono::steady_clock::time_point until;
        {
            // Held only for the read, so retries() can move the end while this thread sleeps.
            std::lock_guard lock(mutex_);
            until = quietUntil_;
        }
        const auto now = std::chrono::steady_clock::now();
        // With no pause pending, stop is not asked.
        if (now >= until) return true;
        if (stop && stop()) return false;
        // Short steps: a cancel is seen at once, and a pause made longer meanwhile is kept.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(50)));
    }
}

} // namespace pictora::publish
