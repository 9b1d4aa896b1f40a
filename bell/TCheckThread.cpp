#include "bell/TCheckThread.h"

#include <algorithm>

#include "link/Clock.h"

namespace plotwyn {

TCheckThread::TCheckThread(std::atomic<int>& bellQueue, std::atomic<uint8_t>& bellVolume,
                           TonePlayer play)
    : Player(std::move(play)),
      Clock(&TickCount),
      Sleep(&SleepMs),
      queue_(bellQueue),
      volume_(bellVolume) {}

TCheckThread::~TCheckThread() {
    Stop();
}

bool TCheckThread::Start() {
    if (started_) return true;
    stop_.store(false);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 4 * 1024 * 1024);
    started_ = pthread_create(&thread_, &attr, &TCheckThread::Body, this) == 0;
    pthread_attr_destroy(&attr);
    return started_;
}

void TCheckThread::Stop() {
    if (!started_) return;
    stop_.store(true);
    pthread_join(thread_, nullptr);
    started_ = false;
}

void* TCheckThread::Body(void* self) {
    auto* t = static_cast<TCheckThread*>(self);
    while (!t->stop_.load()) t->Execute();
    return nullptr;
}

bool TCheckThread::Execute() {
    const int64_t start = Clock();
    // Lowering a burst to the backlog limit and taking one request are a single exchange, so
    // a request added meanwhile by the other thread is never lost.
    int pending = queue_.load();
    do {
        if (pending <= 0) {
            Sleep(10);
            return false;
        }
    } while (!queue_.compare_exchange_weak(pending, std::min(pending, BacklogLimit) - 1));

    const int32_t volume = volume_.load();
    if (volume == 0) {
        Sleep(10);
        return true;
    }
    if (Player) Player(BellFrequency, ToneMs, volume, true);
    while (Clock() - start < TonePeriodMs && !stop_.load()) Sleep(10);
    return true;
}

}  // namespace plotwyn
