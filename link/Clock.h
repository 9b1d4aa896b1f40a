#pragma once
#include <cstdint>

namespace plotwyn {

/// The program's one clock: a monotonic millisecond reading, which every time stamp, age and
/// timeout is, and the time of day, for the log's stamps and the receive dump. Given to every
/// part that reads time (through the link for most), so a test sets one fake clock. Safe to
/// read from any thread: the serial and bell threads read it too.
class Clock {
  public:
    Clock() = default;
    virtual ~Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    /// Monotonic milliseconds.
    virtual int64_t Now() const;
    /// Milliseconds since 1970-01-01 00:00 UTC.
    virtual int64_t WallMs() const;
    /// Milliseconds since the reading `t`.
    int64_t Since(int64_t t) const { return Now() - t; }
};

/// The system's clock.
const Clock& SystemClock();

/// Monotonic millisecond tick count of the system's clock, for the few places that measure
/// themselves and need no stand-in (progress lines, dialogs' own countdowns).
int64_t TickCount();

/// Milliseconds since the tick count `t`.
inline int64_t ElapsedMs(int64_t t) {
    return TickCount() - t;
}

/// Sleeps the calling thread for `ms` milliseconds.
void SleepMs(int64_t ms);

}  // namespace plotwyn
