#pragma once
#include <cstdint>

#include "link/Clock.h"
#include "link/Link.h"
#include "link/LinkHost.h"
#include "tests/FakeClock.h"

namespace plotwyn::test {

/// A link host for tests. Sleeps take no time and are counted; with `clock` set (the link's own
/// clock, as the test built the link), sleeps and idle waits advance it; with `realSleep`,
/// sleeps are real.
/// Events are pumped by `pump` when there is one (the host a window set up, say).
struct TestLinkHost final : LinkHost {
    void ProcessMessages() override {
        if (pump) pump->ProcessMessages();
    }
    void Sleep(int64_t ms) override {
        ++sleeps;
        slept += ms;
        if (clock)
            *clock += ms;
        else if (realSleep)
            SleepMs(ms);
    }
    void IdleWait(Link& link, int64_t ms) override {
        if (clock)
            *clock += ms;
        else
            LinkHost::IdleWait(link, ms);
    }

    /// Takes over `link`, keeping its present host as the event pump.
    void Serve(Link& link) {
        if (&link.Host() != this) pump = &link.Host();
        link.SetHost(this);
    }

    LinkHost* pump = nullptr;
    FakeClock* clock = nullptr;
    bool realSleep = false;
    int sleeps = 0;
    int64_t slept = 0;
};

}  // namespace plotwyn::test
