#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace plotwyn {

/// Plays one tone to the end: (frequency in Hz, duration in ms, volume 0..100, vibrato).
/// Returns whether a sound device was opened.
using TonePlayer = std::function<bool(int32_t, int32_t, int32_t, bool)>;

/// The bell thread: takes the requests counted in BellQueue one at a time and plays each as a
/// 100 ms tone at BellVolume, starting at most one tone every 250 ms. A burst is cut down to
/// the four newest requests. The user-interface thread only ever touches the two counters.
class TCheckThread {
  public:
    static constexpr int32_t BellFrequency = 440;
    static constexpr int32_t ToneMs = 100;
    static constexpr int64_t TonePeriodMs = 250;
    static constexpr int BacklogLimit = 4;

    TCheckThread(std::atomic<int>& bellQueue, std::atomic<uint8_t>& bellVolume,
                 TonePlayer play = {});
    ~TCheckThread();
    TCheckThread(const TCheckThread&) = delete;
    TCheckThread& operator=(const TCheckThread&) = delete;

    /// Plays the tones; set before Start. Without one, requests are used up silently.
    TonePlayer Player;
    /// Millisecond clock and sleep; replaceable so tests can run the loop on simulated time.
    std::function<int64_t()> Clock;
    std::function<void(int64_t)> Sleep;

    /// Starts the thread with a 4 MiB stack. Returns false if it could not be created.
    bool Start();
    /// Ends the thread (after the tone in progress) and waits for it.
    void Stop();

    /// One turn of the loop: takes a request if there is one and plays it, then waits out the
    /// rest of the 250 ms; with nothing to do it sleeps 10 ms. Returns whether a request was
    /// taken (played or, at volume 0, used up silently).
    bool Execute();

  private:
    static void* Body(void* self);

    std::atomic<int>& queue_;
    std::atomic<uint8_t>& volume_;
    pthread_t thread_{};
    bool started_ = false;
    std::atomic<bool> stop_{false};
};

}  // namespace plotwyn
