// The memory the pictures being decoded at once may use together. Each decoder says what it will
// need before it allocates; a picture that needs more than is free waits for the others to finish.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace pictora {

class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t bytes) : total_(bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // A share of the budget, given back when it goes out of scope.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease() { release(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        std::size_t bytes() const { return bytes_; }
        void release();
        // Part of this share (at most all of it) as a lease of its own, for memory that outlives the
        // rest: it is given back when that part goes.
        Lease split(std::size_t bytes);

    private:
        friend class MemoryBudget;
        Lease(MemoryBudget* owner, std::size_t bytes) : owner_(owner), bytes_(bytes) {}
        MemoryBudget* owner_ = nullptr;
        std::size_t bytes_ = 0;
    };

    // Waits until bytes fit beside what the others hold, then takes them. Requests are served in the
    // order they were made, so a large one is not passed over for ever by small ones; a request
    // larger than the whole budget waits until nothing else is held and then runs alone.
    Lease acquire(std::size_t bytes);

    std::size_t total() const { return total_; }
    std::size_t held() const;
    std::size_t peakHeld() const; // the most held at once so far
    std::size_t waiting() const;  // requests not yet served

private:
    void giveBack(std::size_t bytes);

    const std::size_t total_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t held_ = 0;
    std::size_t peak_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
};

} // namespace pictora
