#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "link/Link.h"
#include "tests/FakeClock.h"

namespace plotwyn::test {

/// A link with no serial thread and a virtual clock: every wait advances the clock at once,
/// and the board, played by `Board`, sees what was queued and answers whenever the
/// user-interface side would handle events. Timeouts of seconds take no time.
struct FakeLine final : LinkHost {
    FakeLine() {
        link.SetHost(this);
        link.SetLinkState(LinkOnline);
        link.SetLastRxTime(clock);
    }
    FakeLine(const FakeLine&) = delete;
    FakeLine& operator=(const FakeLine&) = delete;

    void IdleWait(Link&, int64_t ms) override { clock += ms; }
    void Sleep(int64_t ms) override {
        clock += ms;
        Drain();
    }
    void ProcessMessages() override {
        Drain();
        if (Board) Board(*this);
    }

    /// Moves what was queued into `sent` and `fresh` (the bytes the board has not looked at).
    void Drain() {
        uint8_t b;
        while (link.TxRing().Pop(b)) {
            sent.push_back(char(b));
            fresh.push_back(char(b));
        }
    }
    /// The board sends bytes.
    void Reply(std::string_view bytes) {
        for (char c : bytes) link.RxRing().Push(uint8_t(c));
        link.SetLastRxTime(clock);
    }

    FakeClock clock{100000};
    Link link{clock};
    std::string sent;
    std::string fresh;
    std::function<void(FakeLine&)> Board;
};

}  // namespace plotwyn::test
