#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "link/BellCounter.h"

namespace plotwyn {

/// Plays one tone to the end: (frequency in Hz, duration in ms, volume 0..100, vibrato).
/// Returns whether a sound device was opened.
using TonePlayer = std::function<bool(int32_t, int32_t, int32_t, bool)>;

/// The bell thread: takes the requests counted in BellQueue one at a time and plays each as a
/// 100 ms tone at BellVolume, starting at most one tone every 250 ms. A burst is cut down to
/// the four newest requests. The user-interface thread only ever touches the two counters;
/// with nothing to play the thread sleeps until BellQueue is raised.
class TCheckThread {
  public:
    static constexpr int32_t BellFrequency = 440;
    static constexpr int32_t ToneMs = 100;
    static constexpr int64_t TonePeriodMs = 250;
    static constexpr int BacklogLimit = 4;
    /// How long Stop waits for a tone in progress. A sound library stuck in a device that never
    /// takes the samples is left behind: it ends with the process.
    static constexpr int64_t StopWaitMs = 250;

    TCheckThread(BellCounter& bellQueue, std::atomic<uint8_t>& bellVolume, TonePlayer play = {});
    ~TCheckThread();
    TCheckThread(const TCheckThread&) = delete;
    TCheckThread& operator=(const TCheckThread&) = delete;

    /// Plays the tones; set before Start. Without one, requests are used up silently.
    TonePlayer Player;
    /// Millisecond clock, and the pauses between tones (which Stop cuts short); replaceable so
    /// tests can run the loop on simulated time.
    std::function<int64_t()> Clock;
    std::function<void(int64_t)> Sleep;
    /// Waits for a request while there is none: by default until BellQueue is written or Stop
    /// is called. Replaceable for simulated time.
    std::function<void()> Idle;

    /// Starts the thread with a 4 MiB stack. Returns false if it could not be created.
    bool Start();
    /// Ends the thread and waits for it, for at most StopWaitMs; a thread still inside the
    /// player then is left to end with the process and touches nothing of this object again.
    void Stop();
    /// Stop gave up waiting for the thread.
    bool LeftBehind() const { return leftBehind_; }

    /// One turn of the loop: takes a request if there is one and plays it, then waits out the
    /// rest of the 250 ms; with nothing to do it waits for a request (Idle). Returns whether a
    /// request was taken (played or, at volume 0, used up silently).
    bool Execute();

    /// Times the thread woke from waiting for a request.
    int64_t IdleWakeups() const { return idleWakeups_.load(std::memory_order_relaxed); }

  private:
    // Shared with the thread, so a thread left behind by Stop can tell, when its player
    // returns at last, that this object is gone.
    struct Run {
        std::mutex lock;
        bool abandoned = false;
    };
    static void* Body(void* self);

    BellCounter& queue_;
    std::atomic<uint8_t>& volume_;
    pthread_t thread_{};
    bool started_ = false;
    bool leftBehind_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> idleWakeups_{0};
    std::shared_ptr<Run> run_;
    // The run of the thread executing Execute, null when Execute is called directly.
    Run* current_ = nullptr;
};

}  // namespace plotwyn
