#pragma once
// What the benchmarks that run a board on a pseudo-terminal share: the terminal set up as
// they all use it, the line itself, an endless listing written at a paced rate, and the receive
// pump driven on a 15 ms tick as the window's main tick drives it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "link/Clock.h"
#include "link/Link.h"
#include "serial/Port.h"
#include "session/ReceivePump.h"
#include "terminal/Terminal.h"

namespace plotwyn::bench {

/// Lays `term` out in "Monospace" at 16 pixels, cols x rows, and resets it.
inline void SetUpTerminal(Terminal& term, int cols = 80, int rows = 24) {
    ScreenFont font;
    font.Font.setFamily("Monospace");
    font.Font.setPixelSize(16);
    term.ApplyLayout(font, cols, rows);
    term.ResetTerminal();
}

/// A pseudo-terminal whose device the link opens; the board plays on `master`.
struct PtyLine {
    PtyLine(Link& link, int32_t baud) {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        termios t{};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
        close(slave);
        ok = OpenPort(link, name, baud, 8, 0, 1);
    }
    ~PtyLine() {
        if (master >= 0) close(master);
    }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    void NonBlocking() { fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK); }
    bool ReadByte(uint8_t& b, int ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        return read(master, &b, 1) == 1;
    }
    void Write(const std::string& s) {
        size_t done = 0;
        while (done < s.size()) {
            const ssize_t n = write(master, s.data() + done, s.size() - done);
            if (n > 0) done += size_t(n);
        }
    }
    int master = -1;
    bool ok = false;
};

/// An endless program listing, as a board prints one; `line(n)` is the n-th line, from 1.
template <class LineFn>
class Listing {
  public:
    explicit Listing(LineFn line) : lineFn_(line) {}
    char Next() {
        if (pos_ == line_.size()) {
            line_ = lineFn_(++number_);
            pos_ = 0;
        }
        return line_[pos_++];
    }

  private:
    LineFn lineFn_;
    std::string line_;
    size_t pos_ = 0;
    int64_t number_ = 0;
};

/// Writes `listing` to the non-blocking `master` paced at `rate` bytes per second for `ms`,
/// keeping the count in `sent`, then sets `done`. A refused write waits, so nothing is lost
/// and the figure shows what the pseudo-terminal really carried.
template <class L>
void WritePaced(int master, L& listing, int64_t rate, int64_t ms, std::atomic<int64_t>& sent,
                std::atomic<bool>& done) {
    char buf[8192];
    const int64_t t0 = TickCount();
    int64_t total = 0;
    while (ElapsedMs(t0) < ms) {
        const int64_t owed = std::min<int64_t>(rate * ElapsedMs(t0) / 1000 - total, sizeof buf);
        if (owed <= 0) {
            SleepMs(1);
            continue;
        }
        for (int64_t i = 0; i < owed; ++i) buf[i] = listing.Next();
        int64_t off = 0;
        while (off < owed) {
            const ssize_t n = write(master, buf + off, size_t(owed - off));
            if (n > 0) {
                off += n;
            } else {
                pollfd p{master, POLLOUT, 0};
                poll(&p, 1, 1);
            }
        }
        total += owed;
        sent.store(total);
    }
    done.store(true);
}

/// What driving the receive pump on the tick saw.
struct TickFigures {
    int64_t fed = 0;
    int64_t ticks = 0;
    int64_t longestPumpMs = 0;
    int64_t longestGapMs = 0;
    int32_t maxFill = 0;
};

/// Drives the receive pump every 15 ms with 30 ms slices, as the main tick does, until
/// `finished(figures, bytesThisTick)` says so.
template <class Finished>
TickFigures DriveTicks(Terminal& term, Finished finished) {
    TickFigures f;
    XmodemWatch watch;
    int64_t nextTick = TickCount(), lastStart = 0;
    for (;;) {
        nextTick += 15;
        SleepMs(nextTick - TickCount());
        f.maxFill = std::max(f.maxFill, term.ReplyLink().RxRing().Used());
        const int64_t start = TickCount();
        if (lastStart != 0) f.longestGapMs = std::max(f.longestGapMs, start - lastStart);
        lastStart = start;
        const int64_t n = PumpReceive(term, watch, start, 30);
        f.fed += n;
        ++f.ticks;
        f.longestPumpMs = std::max(f.longestPumpMs, ElapsedMs(start));
        if (nextTick < TickCount()) nextTick = TickCount();
        if (finished(f, n)) return f;
    }
}

/// A `finished` for DriveTicks: once the board is `done`, when everything `sent` was fed or
/// the line has been quiet for a second.
inline auto UntilDrained(const std::atomic<bool>& done, const std::atomic<int64_t>& sent) {
    return [&done, &sent, quietSince = int64_t(0)](const TickFigures& f, int64_t n) mutable {
        if (done.load() && f.fed == sent.load()) return true;
        if (done.load() && n == 0) {
            if (quietSince == 0) quietSince = TickCount();
            return ElapsedMs(quietSince) > 1000;
        }
        quietSince = 0;
        return false;
    };
}

}  // namespace plotwyn::bench
