// The one worker pool of the pass: the thumbnail pass and the web-sized copies run their pictures
// through it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pictora {

// Runs numbered jobs on worker threads, at most a few ahead of the consumer, and hands the results
// out strictly in job order, so what the caller does with them is what a one-by-one run would do. With
// one thread the jobs run inside take() on the caller's thread. A job that throws anything at all gives
// the result failed makes of the exception: no exception ever leaves a worker thread, which would end
// the process (the desktop program's too).
template <class Result> class OrderedWorkers {
public:
    using Work = std::function<Result(std::size_t)>;
    using Failed = std::function<Result(std::exception_ptr)>;

    OrderedWorkers(Work work, Failed failed, std::size_t count, int threads)
        : work_(std::move(work)), failed_(std::move(failed)), results_(count),
          window_(static_cast<std::size_t>(std::max(threads, 1)) * 4) {
        if (threads <= 1) return;
        for (int i = 0; i < threads && static_cast<std::size_t>(i) < count; ++i)
            threads_.emplace_back([this] { run(); });
    }
    ~OrderedWorkers() { stop(); }
    OrderedWorkers(const OrderedWorkers&) = delete;
    OrderedWorkers& operator=(const OrderedWorkers&) = delete;

    // The result of job i; jobs are taken in increasing order.
    Result take(std::size_t i) {
        if (threads_.empty()) return safely(i);
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return results_[i].has_value(); });
        Result r = std::move(*results_[i]);
        results_[i].reset();
        consumed_ = i + 1;
        lock.unlock();
        room_.notify_all();
        return r;
    }

    // Starts no further job and waits for the running ones.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        room_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

    // The number of threads to use for threads asked (0: one per core) and count jobs.
    static int Threads(int threads, std::size_t count) {
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        return static_cast<int>(std::clamp<std::size_t>(
            static_cast<std::size_t>(threads > 0 ? threads : cores), 1, std::max<std::size_t>(count, 1)));
    }

private:
    Result safely(std::size_t i) {
        try {
            return work_(i);
        } catch (...) {
            return fail(std::current_exception());
        }
    }

    // What failed makes of the exception; should that throw too (out of memory), the empty result.
    Result fail(std::exception_ptr e) {
        try {
            return failed_(e);
        } catch (...) {
            return Result{};
        }
    }

    void run() {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [&] {
                    return stopping_ || next_ >= results_.size() || next_ < consumed_ + window_;
                });
                if (stopping_ || next_ >= results_.size()) return;
                i = next_++;
            }
            Result r = safely(i);
            {
                std::lock_guard lock(mutex_);
                results_[i] = std::move(r);
            }
            ready_.notify_all();
        }
    }

    Work work_;
    Failed failed_;
    std::vector<std::optional<Result>> results_;
    std::size_t window_;
    std::size_t next_ = 0;
    std::size_t consumed_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::vector<std::thread> threads_;
};

} // namespace pictora
