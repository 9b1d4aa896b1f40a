// Soak of the whole receive road: a board on a pseudo-terminal writes a text listing at the
// line's top rate (400,000 bytes/s) for 30 s, through the real serial thread, RxRing and the
// receive pump driven every 15 ms on this thread, as the main tick drives it. Also a board that
// floods requests for replies and never reads.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "bench/ThreadCpu.h"
#include "link/Clock.h"
#include "link/Link.h"
#include "serial/Port.h"
#include "serial/SerialThread.h"
#include "session/ReceivePump.h"
#include "terminal/Terminal.h"

using namespace plotwyn;

namespace {

constexpr int64_t kRate = 400000;  // bytes per second
constexpr int64_t kSoakMs = 30000;

// An endless program listing, as a board prints one.
class Listing {
  public:
    char Next() {
        if (pos_ == line_.size()) {
            ++number_;
            line_ = std::to_string(10 * number_) + " PRINT \"LINE \";" + std::to_string(number_) +
                    ": X = X + " + std::to_string(number_ % 97) + " : IF X > 1000 THEN GOTO " +
                    std::to_string(10 * (number_ / 3 + 1)) + "\r\n";
            pos_ = 0;
        }
        return line_[pos_++];
    }

  private:
    std::string line_;
    size_t pos_ = 0;
    int64_t number_ = 0;
};

// Writes the listing paced at kRate for kSoakMs; a refused write waits, so nothing is lost and
// the figure shows what the pseudo-terminal really carried.
void Board(int master, std::atomic<int64_t>& sent, std::atomic<bool>& done) {
    Listing listing;
    char buf[8192];
    const int64_t t0 = TickCount();
    int64_t total = 0;
    while (ElapsedMs(t0) < kSoakMs) {
        const int64_t owed = std::min<int64_t>(kRate * ElapsedMs(t0) / 1000 - total, sizeof buf);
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

void BM_SerialSoak(benchmark::State& state) {
    const int cols = int(state.range(0));
    const int rows = int(state.range(1));
    for (auto _ : state) {
        auto link = std::make_unique<Link>();
        TerminalHooks hooks(*link);
        auto term = std::make_unique<Terminal>(hooks);
        ScreenFont font;
        font.Font.setFamily("Monospace");
        font.Font.setPixelSize(16);
        term->ApplyLayout(font, cols, rows);
        term->ResetTerminal();

        TSerialThread serial(*link);
        serial.Start();
        int master = -1, slave = -1;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            state.SkipWithError("openpty failed");
            return;
        }
        close(slave);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        if (!OpenPort(*link, name, 4000000, 8, 0, 1)) {
            state.SkipWithError("OpenPort failed");
            return;
        }

        std::atomic<int64_t> sent{0};
        std::atomic<bool> done{false};
        XmodemWatch watch;
        int64_t fed = 0;
        int32_t maxFill = 0;
        int64_t ticks = 0, longestPumpMs = 0, longestGapMs = 0, lastStart = 0;

        const int64_t cpu0 = ThreadCpuMicros();
        const int64_t wall0 = TickCount();
        std::thread board(Board, master, std::ref(sent), std::ref(done));
        int64_t nextTick = wall0;
        int64_t quietSince = 0;
        for (;;) {
            nextTick += 15;
            SleepMs(nextTick - TickCount());
            maxFill = std::max(maxFill, link->RxRing.Used());
            const int64_t start = TickCount();
            if (lastStart != 0) longestGapMs = std::max(longestGapMs, start - lastStart);
            lastStart = start;
            const int64_t n = PumpReceive(*term, watch, start, 30);
            fed += n;
            ++ticks;
            longestPumpMs = std::max(longestPumpMs, ElapsedMs(start));
            if (nextTick < TickCount()) nextTick = TickCount();
            // After the board stops, wait for the line to go quiet and the ring to drain.
            if (done.load() && fed == sent.load()) break;
            if (done.load() && n == 0) {
                if (quietSince == 0) quietSince = TickCount();
                if (ElapsedMs(quietSince) > 1000) break;
            } else {
                quietSince = 0;
            }
        }
        const int64_t wallMs = ElapsedMs(wall0);
        const int64_t cpuUs = ThreadCpuMicros() - cpu0;
        board.join();
        ClosePort(*link);
        close(master);
        serial.Stop();

        const double share = double(cpuUs) / 1000.0 / double(wallMs);
        state.counters["bytes_sent"] = double(sent.load());
        state.counters["bytes_fed"] = double(fed);
        state.counters["lost"] = double(sent.load() - fed);
        state.counters["sent_Bps"] = double(sent.load()) * 1000.0 / double(kSoakMs);
        state.counters["rx_fill_max"] = maxFill;
        state.counters["ui_core_share"] = share;
        state.counters["longest_pump_ms"] = double(longestPumpMs);
        state.counters["longest_tick_gap_ms"] = double(longestGapMs);
        state.counters["ticks"] = double(ticks);
        state.counters["deferred_writes"] = double(serial.DeferredWrites());
        std::printf(
            "%dx%d: sent %lld, fed %lld, max RxRing %d (%d %%), UI thread %.1f %% of a core\n",
            cols, rows, (long long)sent.load(), (long long)fed, maxFill,
            int(int64_t(maxFill) * 100 / RxRingSize), share * 100.0);
    }
}

BENCHMARK(BM_SerialSoak)
    ->Args({80, 24})
    ->Args({160, 60})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// A board that asks for replies as fast as the terminal takes its bytes and never reads, so
// TxRing stays full and every reply waits for room before it is dropped. The main tick must
// still come round: the figure that matters is the longest gap between two ticks.
void BM_BoardNeverReads(benchmark::State& state) {
    static const char* const kRequests[] = {"\x05", "\x1b[6n", "\x10?\r"};
    static const char* const kNames[] = {"ENQ", "cursor report", "graphics size"};
    const std::string request = kRequests[state.range(0)];
    constexpr int64_t kRunMs = 10000;
    for (auto _ : state) {
        auto link = std::make_unique<Link>();
        TerminalHooks hooks(*link);
        auto term = std::make_unique<Terminal>(hooks);
        ScreenFont font;
        font.Font.setFamily("Monospace");
        font.Font.setPixelSize(16);
        term->ApplyLayout(font, 80, 24);
        term->ResetTerminal();

        TSerialThread serial(*link);
        serial.Start();
        int master = -1, slave = -1;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            state.SkipWithError("openpty failed");
            return;
        }
        close(slave);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        if (!OpenPort(*link, name, 4000000, 8, 0, 1)) {
            state.SkipWithError("OpenPort failed");
            return;
        }
        std::atomic<bool> stop{false};
        std::thread board([&] {
            std::string buf;
            while (buf.size() < 4096) buf += request;
            while (!stop.load()) {
                if (write(master, buf.data(), buf.size()) <= 0) {
                    pollfd p{master, POLLOUT, 0};
                    poll(&p, 1, 1);
                }
            }
        });

        XmodemWatch watch;
        int64_t ticks = 0, fed = 0, longestPumpMs = 0, longestGapMs = 0, lastStart = 0;
        const int64_t wall0 = TickCount();
        int64_t nextTick = wall0;
        while (ElapsedMs(wall0) < kRunMs) {
            nextTick += 15;
            SleepMs(nextTick - TickCount());
            const int64_t start = TickCount();
            if (lastStart != 0) longestGapMs = std::max(longestGapMs, start - lastStart);
            lastStart = start;
            fed += PumpReceive(*term, watch, start, 30);
            ++ticks;
            longestPumpMs = std::max(longestPumpMs, ElapsedMs(start));
            if (nextTick < TickCount()) nextTick = TickCount();
        }
        stop.store(true);
        board.join();
        ClosePort(*link);
        close(master);
        serial.Stop();
        state.counters["ticks"] = double(ticks);
        state.counters["bytes_fed"] = double(fed);
        state.counters["longest_pump_ms"] = double(longestPumpMs);
        state.counters["longest_tick_gap_ms"] = double(longestGapMs);
        std::printf("%s flood: %lld ticks in %lld ms, longest pump %lld ms, longest gap %lld ms\n",
                    kNames[state.range(0)], (long long)ticks, (long long)kRunMs,
                    (long long)longestPumpMs, (long long)longestGapMs);
    }
}

BENCHMARK(BM_BoardNeverReads)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
