#include "session/ReceivePump.h"

#include "link/Clock.h"
#include "link/Link.h"
#include "terminal/Terminal.h"

namespace plotwyn {

int64_t PumpReceive(Terminal& term, XmodemWatch& watch, int64_t startTick, int64_t sliceMs) {
    auto& ring = term.link.RxRing;
    int64_t taken = 0;
    const Link& link = term.link;
    // The clock is read once per small batch: cheap enough, and far finer than the slice. A
    // byte that queued a reply may have waited up to 200 ms for room to send (a board that
    // does not read keeps TxRing full), so the clock is read again after each such byte.
    constexpr int kBatch = 32;
    while (ElapsedMs(startTick) < sliceMs) {
        for (int i = 0; i < kBatch; ++i) {
            uint8_t b;
            if (!ring.Pop(b)) return taken;
            ++taken;
            const uint32_t replies = link.QueueCalls;
            term.FeedByte(b);
            if (watch.XmodemWindow != 0 && watch.Observe(b)) return taken;
            if (link.QueueCalls != replies) break;
        }
    }
    return taken;
}

}  // namespace plotwyn
