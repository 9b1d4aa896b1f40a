#pragma once
#include <cstdint>

#include "link/Clock.h"

namespace plotwyn {

class Link;

/// What the link's waits need from the program around them: a way to pump window events, a
/// sleep, a clock and an idle wait. The defaults suit a program without a window: nothing to
/// pump, the real clock, and an idle wait that sleeps until received bytes arrive. Tests replace
/// the clock and the waits to run without delay.
class LinkHost {
  public:
    LinkHost() = default;
    virtual ~LinkHost() = default;
    LinkHost(const LinkHost&) = delete;
    LinkHost& operator=(const LinkHost&) = delete;

    /// Pumps window events while the user-interface thread waits.
    virtual void ProcessMessages() {}
    /// Sleeps between rounds of events while QueueWaiting waits for room.
    virtual void Sleep(int64_t ms) { SleepMs(ms); }
    /// The clock the waits measure their timeouts with.
    virtual int64_t Now() { return TickCount(); }
    /// Between rounds of events, waits up to `ms` milliseconds for received bytes, so a waiting
    /// transfer does not spin a core: by default until the serial thread adds bytes to `link`
    /// (RxArrived) or the time is up.
    virtual void IdleWait(Link& link, int64_t ms);
};

}  // namespace plotwyn
