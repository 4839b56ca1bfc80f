// When a failed request is tried again. One object serves every connection of an upload: when one
// of them backs off, they all do, so a server that asked us to slow down hears nothing from the
// others meanwhile either.
#pragma once

#include "publish/failures.h"

#include <chrono>
#include <functional>
#include <mutex>

namespace pictora::publish {

class RetryPolicy {
public:
    // attempts: tries per request in all; pauseMs: the first pause, doubled with each try.
    RetryPolicy(int attempts, int pauseMs);

    // Whether a request whose attempt-th try (from 1) failed with e is tried again. When it is, every
    // connection waits out the pause (at least what the server's Retry-After asked) before its next
    // request.
    bool retries(int attempt, const TransferError& e);
    // Waits until the shared pause is over; false when stop() says so meanwhile.
    bool waitTurn(const std::function<bool()>& stop) const;
    // The pause after the attempt-th try failed with e: doubled with each try, at least what the
    // server's Retry-After asked, never more than MaxWait.
    std::chrono::milliseconds pauseAfter(int attempt, const TransferError& e) const;

    // The longest a server's Retry-After is followed: longer is a server we will not wait for.
    static constexpr std::chrono::seconds MaxWait{60};

private:
    const int attempts_;
    const int pauseMs_;
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point quietUntil_{}; // guarded by mutex_
};

} // namespace pictora::publish
