#pragma once
#include <atomic>
#include <cstdint>

#include "link/Clock.h"

namespace plotwyn::test {

/// A clock the test moves by hand: it reads as a number and takes += and =. It starts at the
/// system's reading unless told otherwise, so stamps taken from TickCount stay comparable.
/// The time of day is `wall` plus the monotonic reading. Safe to read from other threads.
struct FakeClock final : Clock {
    FakeClock() : now(TickCount()) {}
    explicit FakeClock(int64_t t) : now(t) {}
    int64_t Now() const override { return now.load(); }
    int64_t WallMs() const override { return wall + now.load(); }
    FakeClock& operator+=(int64_t ms) {
        now += ms;
        return *this;
    }
    FakeClock& operator=(int64_t t) {
        now = t;
        return *this;
    }
    operator int64_t() const { return now.load(); }

    std::atomic<int64_t> now;
    int64_t wall = 0;
};

}  // namespace plotwyn::test
