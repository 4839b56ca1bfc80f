/*
 * Shares one fixed byte total among threads under a single mutex. acquire draws a ticket and
 * sleeps until its turn comes and its bytes fit; the Lease it returns brings them back through
 * giveBack, which wakes the sleepers.
 */
#include "imaging/memorybudget.h"

#include <algorithm>
#include <utility>

namespace pictora {

MemoryBudget::Lease::Lease(Lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryBudget::Lease& MemoryBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // The old share must go back first, or its bytes would stay counted in held_.
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void MemoryBudget::Lease::release() {
    if (owner_) owner_->giveBack(bytes_);
    owner_ = nullptr;
    bytes_ = 0;
}

MemoryBudget::Lease MemoryBudget::Lease::split(std::size_t bytes) {
    bytes = std::min(bytes, bytes_);
    bytes_ -= bytes;
    return Lease(owner_, bytes);
}

MemoryBudget::Lease MemoryBudget::acquire(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    // With 100 in total and 60 held, a request for 50 waits, and a later one for 10 waits behind
    // it although it would fit.
    changed_.wait(lock, [&] { return serving_ == ticket && (held_ == 0 || held_ + bytes <= total_); });
    held_ += bytes;
    peak_ = std::max(peak_, held_);
    ++serving_;
    lock.unlock();
    changed_.notify_all();
    return Lease(this, bytes);
}

void MemoryBudget::giveBack(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    changed_.notify_all();
}

std::size_t MemoryBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t MemoryBudget::peakHeld() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

std::size_t MemoryBudget::waiting() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(nextTicket_ - serving_);
}

} // namespace pictora
