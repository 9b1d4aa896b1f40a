#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plotwyn {

/// The count of pending bell requests (BellQueue). It reads and writes like a std::atomic<int>;
/// every write also wakes the bell thread, which waits on it instead of looking every few
/// milliseconds.
class BellCounter {
  public:
    BellCounter() = default;
    BellCounter(const BellCounter&) = delete;
    BellCounter& operator=(const BellCounter&) = delete;

    int load(std::memory_order order = std::memory_order_seq_cst) const {
        return count_.load(order);
    }
    operator int() const { return load(); }

    void store(int value) {
        count_.store(value);
        Wake();
    }
    BellCounter& operator=(int value) {
        store(value);
        return *this;
    }
    int fetch_add(int delta) {
        const int old = count_.fetch_add(delta);
        Wake();
        return old;
    }
    int fetch_sub(int delta) {
        const int old = count_.fetch_sub(delta);
        Wake();
        return old;
    }

    /// The bell thread: lowers a burst to `limit` and takes one request, in one step, so a
    /// request added meanwhile is never lost. False when there was none.
    bool TakeOne(int limit) {
        int pending = count_.load();
        do {
            if (pending <= 0) return false;
        } while (!count_.compare_exchange_weak(pending, (pending < limit ? pending : limit) - 1));
        return true;
    }

    /// Wakes whoever waits in WaitUntil, so it looks at its condition again.
    void Wake() {
        // Pairs with the waiter's count-then-test: either it sees the change or we see it. The
        // count is read with a read-modify-write, which follows the change and reads the latest
        // count (a fence before a plain load would do too, but ThreadSanitizer cannot follow
        // fences).
        if (waiters_.fetch_add(0) == 0) return;
        { std::lock_guard<std::mutex> lock(lock_); }
        wake_.notify_all();
    }

    /// Waits until `done()` holds, looked at again on every Wake, or until `ms` milliseconds
    /// have passed (a negative `ms` waits without a time limit).
    template <class Done>
    void WaitUntil(Done done, int64_t ms) {
        waiters_.fetch_add(1);
        {
            std::unique_lock<std::mutex> lock(lock_);
            if (ms < 0)
                wake_.wait(lock, done);
            else
                wake_.wait_for(lock, std::chrono::milliseconds(ms), done);
        }
        waiters_.fetch_sub(1);
    }

  private:
    std::atomic<int> count_{0};
    std::atomic<int> waiters_{0};
    std::mutex lock_;
    std::condition_variable wake_;
};

}  // namespace plotwyn
