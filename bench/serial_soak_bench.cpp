// Soak of the whole receive road: a board on a pseudo-terminal writes a text listing at the
// line's top rate (400,000 bytes/s) for 30 s, through the real serial thread, RxRing and the
// receive pump driven every 15 ms on this thread, as the main tick drives it. Also a board that
// floods requests for replies and never reads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "bench/LineRig.h"
#include "bench/ThreadCpu.h"
#include "link/Clock.h"
#include "link/Link.h"
#include "serial/Port.h"
#include "serial/SerialThread.h"
#include "terminal/Terminal.h"

using namespace plotwyn;
using namespace plotwyn::bench;

namespace {

constexpr int64_t kRate = 400000;  // bytes per second
constexpr int64_t kSoakMs = 30000;

// A program listing's lines, as a board prints them.
std::string ListingLine(int64_t n) {
    return std::to_string(10 * n) + " PRINT \"LINE \";" + std::to_string(n) + ": X = X + " +
           std::to_string(n % 97) + " : IF X > 1000 THEN GOTO " + std::to_string(10 * (n / 3 + 1)) +
           "\r\n";
}

void BM_SerialSoak(benchmark::State& state) {
    const int cols = int(state.range(0));
    const int rows = int(state.range(1));
    for (auto _ : state) {
        auto link = std::make_unique<Link>();
        TerminalHooks hooks(*link);
        auto term = std::make_unique<Terminal>(hooks);
        SetUpTerminal(*term, cols, rows);

        TSerialThread serial(*link);
        serial.Start();
        PtyLine line(*link, 4000000);
        if (!line.ok) {
            state.SkipWithError("no pseudo-terminal, or OpenPort failed");
            return;
        }
        line.NonBlocking();

        std::atomic<int64_t> sent{0};
        std::atomic<bool> done{false};
        const int64_t cpu0 = ThreadCpuMicros();
        const int64_t wall0 = TickCount();
        std::thread board([&] {
            Listing listing(ListingLine);
            WritePaced(line.master, listing, kRate, kSoakMs, sent, done);
        });
        // After the board stops, the line goes quiet and the ring drains.
        const TickFigures f = DriveTicks(*term, UntilDrained(done, sent));
        const int64_t wallMs = ElapsedMs(wall0);
        const int64_t cpuUs = ThreadCpuMicros() - cpu0;
        board.join();
        ClosePort(*link);
        serial.Stop();

        const double share = double(cpuUs) / 1000.0 / double(wallMs);
        state.counters["bytes_sent"] = double(sent.load());
        state.counters["bytes_fed"] = double(f.fed);
        state.counters["lost"] = double(sent.load() - f.fed);
        state.counters["sent_Bps"] = double(sent.load()) * 1000.0 / double(kSoakMs);
        state.counters["rx_fill_max"] = f.maxFill;
        state.counters["ui_core_share"] = share;
        state.counters["longest_pump_ms"] = double(f.longestPumpMs);
        state.counters["longest_tick_gap_ms"] = double(f.longestGapMs);
        state.counters["ticks"] = double(f.ticks);
        state.counters["deferred_writes"] = double(serial.DeferredWrites());
        std::printf(
            "%dx%d: sent %lld, fed %lld, max RxRing %d (%d %%), UI thread %.1f %% of a core\n",
            cols, rows, (long long)sent.load(), (long long)f.fed, f.maxFill,
            int(int64_t(f.maxFill) * 100 / RxRingSize), share * 100.0);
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
        SetUpTerminal(*term);

        TSerialThread serial(*link);
        serial.Start();
        PtyLine line(*link, 4000000);
        if (!line.ok) {
            state.SkipWithError("no pseudo-terminal, or OpenPort failed");
            return;
        }
        line.NonBlocking();
        std::atomic<bool> stop{false};
        std::thread board([&] {
            std::string buf;
            while (buf.size() < 4096) buf += request;
            while (!stop.load()) {
                if (write(line.master, buf.data(), buf.size()) <= 0) {
                    pollfd p{line.master, POLLOUT, 0};
                    poll(&p, 1, 1);
                }
            }
        });

        const int64_t wall0 = TickCount();
        const TickFigures f = DriveTicks(
            *term, [&](const TickFigures&, int64_t) { return ElapsedMs(wall0) >= kRunMs; });
        stop.store(true);
        board.join();
        ClosePort(*link);
        serial.Stop();
        state.counters["ticks"] = double(f.ticks);
        state.counters["bytes_fed"] = double(f.fed);
        state.counters["longest_pump_ms"] = double(f.longestPumpMs);
        state.counters["longest_tick_gap_ms"] = double(f.longestGapMs);
        std::printf("%s flood: %lld ticks in %lld ms, longest pump %lld ms, longest gap %lld ms\n",
                    kNames[state.range(0)], (long long)f.ticks, (long long)kRunMs,
                    (long long)f.longestPumpMs, (long long)f.longestGapMs);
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
