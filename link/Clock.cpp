/*
 * Reads the system's monotonic and wall clocks as whole milliseconds, and sleeps.
 */
#include "link/Clock.h"

#include <cerrno>
#include <ctime>

namespace plotwyn {

int64_t Clock::Now() const {
    return TickCount();
}

int64_t Clock::WallMs() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

const Clock& SystemClock() {
    static const Clock clock;
    return clock;
}

int64_t TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int64_t ms) {
    if (ms <= 0) return;
    // 1500 ms becomes 1 s and 500000000 ns. A signal makes nanosleep store the remaining time in
    // ts, so the loop sleeps only what is left.
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace plotwyn
