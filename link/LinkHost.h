#pragma once
#include <cstdint>

#include "link/Clock.h"

namespace plotwyn {

class Link;

/// What the link's waits need from the program around them: a way to pump window events, a
/// sleep and an idle wait. The defaults suit a program without a window: nothing to pump, and
/// an idle wait that sleeps until received bytes arrive. Tests replace the waits to run
/// without delay (the time they measure is the link's clock).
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
    /// Between rounds of events, waits up to `ms` milliseconds for received bytes, so a waiting
    /// transfer does not spin a core: by default until the serial thread adds bytes to `link`
    /// (RxArrived) or the time is up.
    virtual void IdleWait(Link& link, int64_t ms);
};

}  // namespace plotwyn
