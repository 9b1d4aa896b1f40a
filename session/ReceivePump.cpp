#include "session/ReceivePump.h"

#include <algorithm>

#include "link/Clock.h"
#include "link/Link.h"
#include "terminal/Terminal.h"

namespace plotwyn {

int64_t PumpReceive(Terminal& term, XmodemWatch& watch, int64_t startTick, int64_t sliceMs) {
    auto& ring = term.ReplyLink().RxRing();
    int64_t taken = 0;
    const Link& link = term.ReplyLink();
    // The clock is read once per small batch: cheap enough, and far finer than the slice. A
    // reply that finds no room to send is held, and the pump stops at it: the bytes behind it
    // wait in RxRing until it has gone (Session::ReceiveStep tries it first).
    constexpr int kBatch = 32;
    // Runs of text go to the screen whole, up to this many bytes a step.
    constexpr size_t kRun = 256;
    if (link.ReplyHeld()) return 0;
    while (ElapsedMs(startTick) < sliceMs) {
        for (int i = 0; i < kBatch; ++i) {
            const uint8_t* span = nullptr;
            const int32_t held = ring.PeekSpan(span);
            if (held == 0) return taken;
            if (watch.XmodemWindow() == 0) {
                const size_t run = term.FeedText(span, std::min(size_t(held), kRun));
                if (run > 0) {
                    ring.Advance(int32_t(run));
                    taken += int64_t(run);
                    continue;
                }
            }
            const uint8_t b = span[0];
            ring.Advance(1);
            ++taken;
            term.FeedByte(b);
            if (watch.XmodemWindow() != 0 && watch.Observe(b)) return taken;
            if (link.ReplyHeld()) return taken;
        }
    }
    return taken;
}

}  // namespace plotwyn
