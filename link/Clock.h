#pragma once
#include <cstdint>

namespace plotwyn {

/// Monotonic millisecond tick count; every time stamp in the program is one of these.
int64_t TickCount();

/// Milliseconds since the tick count `t`.
inline int64_t ElapsedMs(int64_t t) {
    return TickCount() - t;
}

/// Sleeps the calling thread for `ms` milliseconds.
void SleepMs(int64_t ms);

}  // namespace plotwyn
