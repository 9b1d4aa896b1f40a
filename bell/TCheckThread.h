#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "link/BellCounter.h"
#include "link/Clock.h"

namespace plotwyn {

class TCheckThread;

/// What the bell thread needs from outside; called on the bell thread. The defaults play no
/// sound and really sleep; tests run the loop on simulated time with their own Sleep and Idle
/// (and a clock of their own given to the thread).
class BellHost {
  public:
    virtual ~BellHost() = default;
    /// Plays one tone to the end: frequency in Hz, duration in ms, volume 0..100, vibrato.
    /// Returns whether a sound device was opened. By default nothing plays.
    virtual bool PlayTone(int32_t frequency, int32_t durationMs, int32_t volume, bool vibrato);
    /// The pause between tones; by default bell.Pause, which Stop cuts short.
    virtual void Sleep(TCheckThread& bell, int64_t ms);
    /// Waits for a request while there is none; by default bell.AwaitRequest.
    virtual void Idle(TCheckThread& bell);
};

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

    /// The tones' pace goes by `clock`, which must outlive the thread. Until a host is set,
    /// the defaults of BellHost apply: requests are used up silently.
    TCheckThread(BellCounter& bellQueue, const std::atomic<uint8_t>& bellVolume,
                 const Clock& clock = SystemClock(), BellHost* host = nullptr);
    ~TCheckThread();
    TCheckThread(const TCheckThread&) = delete;
    TCheckThread& operator=(const TCheckThread&) = delete;

    /// Plays the tones and keeps the time; set before Start (null: the defaults). The host
    /// must outlive the thread, a thread that Stop left behind inside PlayTone included.
    void SetHost(BellHost* host) { host_ = host ? host : &noHost_; }

    /// The real pause: `ms`, cut short by Stop.
    void Pause(int64_t ms);
    /// The real idle wait: until BellQueue is raised or Stop is called.
    void AwaitRequest();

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
    const std::atomic<uint8_t>& volume_;
    const Clock& clock_;
    BellHost noHost_;
    BellHost* host_;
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
