#pragma once
// What the benchmarks that run real threads report besides wall time.
#include <sys/resource.h>

#include <cstdint>

/// CPU time the calling thread has used so far, user and system, in microseconds.
inline int64_t ThreadCpuMicros() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return int64_t(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec +
           u.ru_stime.tv_usec;
}
