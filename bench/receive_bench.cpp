// Throughput of the receive path: generated board output fed byte by byte through
// Terminal::FeedByte with real glyph drawing. The line delivers at most 400,000 bytes/s; the
// "xLine" counter says how many times faster than that each workload runs.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "link/Clock.h"
#include "link/Link.h"
#include "session/ReceivePump.h"
#include "terminal/Terminal.h"

namespace {

constexpr size_t kWorkloadBytes = 256 * 1024;
constexpr double kLineRate = 400000.0;
constexpr size_t kRepaintBytes = 6000;

// Small deterministic generator so every run sees the same bytes.
struct Lcg {
    uint32_t s = 12345;
    uint32_t Next(uint32_t n) {
        s = s * 1103515245u + 12345u;
        return (s >> 8) % n;
    }
};

std::string Csi(int a) {
    return "\x1b[" + std::to_string(a);
}
std::string Goto(int row, int col) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

const char* const kStatements[] = {
    "PRINT \"HELLO, WORLD\"",
    "FOR I = 1 TO 100 STEP 2",
    "NEXT I",
    "IF A > B THEN GOTO 120",
    "LET X = X * 2 + Y / 3",
    "GOSUB 1000",
    "INPUT \"VALUE\"; V",
    "DIM A(100), B$(20)",
    "REM draw the box outline",
    "PRINT A; B; C; TAB(20); D",
    "RETURN",
    "POKE 53280, 0: POKE 53281, 0",
};

// A program listing: numbered lines ending in CR LF, scrolling the whole screen.
std::string Listing(int cols, int) {
    Lcg rng;
    std::string out;
    int number = 10;
    while (out.size() < kWorkloadBytes) {
        std::string line = std::to_string(number) + " ";
        number += 10;
        do {
            line += kStatements[rng.Next(std::size(kStatements))];
            line += ": ";
        } while (int(line.size()) < cols - 30 && rng.Next(3) != 0);
        if (int(line.size()) > cols) line.resize(size_t(cols));
        out += line + "\r\n";
    }
    return out;
}

// A colour change before every character.
std::string ColourEach(int cols, int) {
    Lcg rng;
    std::string out;
    const int width = std::min(cols, 72);
    while (out.size() < kWorkloadBytes) {
        for (int i = 0; i < width; ++i) {
            out += Csi(30 + int(rng.Next(8))) + "m";
            out += char('!' + rng.Next(94));
        }
        out += "\x1b[0m\r\n";
    }
    return out;
}

// A full-screen editor redrawing: cursor addressing, erase to end of line, occasional clear.
std::string Editor(int cols, int rows) {
    Lcg rng;
    std::string out;
    while (out.size() < kWorkloadBytes) {
        out += rng.Next(4) == 0 ? "\x1b[2J" : "\x1b[H";
        for (int r = 1; r <= rows - 1; ++r) {
            out += Goto(r, 1) + "\x1b[K";
            const int len = int(rng.Next(uint32_t(cols * 3 / 4)));
            for (int i = 0; i < len; ++i) out += char('a' + rng.Next(26));
        }
        out += Goto(rows, 1) + "\x1b[7m -- INSERT -- \x1b[0m" +
               Goto(int(rng.Next(uint32_t(rows))) + 1, 1);
    }
    return out;
}

// A scrolling region with insert line and delete line, text written into the opened lines.
std::string Region(int cols, int rows) {
    Lcg rng;
    const int top = std::min(3, rows), bottom = std::max(top, rows - 2);
    std::string out = "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
    while (out.size() < kWorkloadBytes) {
        const int row = top + int(rng.Next(uint32_t(bottom - top + 1)));
        out += Goto(row, 1) + (rng.Next(2) ? "\x1b[L" : "\x1b[M");
        const int len = int(rng.Next(uint32_t(cols)));
        for (int i = 0; i < len; ++i) out += char('A' + rng.Next(26));
        out += "\r\n";
    }
    return out + "\x1b[r";
}

// A line editor opening and closing gaps: large insert and delete counts, a few letters typed.
std::string InsertDelete(int cols, int rows) {
    Lcg rng;
    std::string out;
    while (out.size() < kWorkloadBytes) {
        out += Goto(int(rng.Next(uint32_t(rows))) + 1, int(rng.Next(uint32_t(cols))) + 1);
        out +=
            Csi(int(rng.Next(2) ? 999 : rng.Next(uint32_t(cols)) + 1)) + (rng.Next(2) ? "@" : "P");
        for (int i = int(rng.Next(4)); i > 0; --i) out += char('a' + rng.Next(26));
    }
    return out;
}

// Code page 437 text: box drawing, shades and accented letters.
std::string Cp437(int cols, int) {
    Lcg rng;
    std::string out;
    while (out.size() < kWorkloadBytes) {
        for (int i = 0; i < cols - 1; ++i) out += char(0x80 + rng.Next(128));
        out += "\r\n";
    }
    return out;
}

void RunWorkload(benchmark::State& state, int cols, int rows,
                 const std::function<std::string(int, int)>& make, size_t repaintBytes) {
    plotwyn::Link link;
    plotwyn::TerminalHooks hooks(link);
    plotwyn::Terminal term(hooks);
    plotwyn::ScreenFont font;  // "Monospace", 16 px
    term.ApplyLayout(font, cols, rows);
    term.ResetTerminal();
    const std::string bytes = make(cols, rows);
    for (auto _ : state) {
        // The window repaints every 15 ms, which at the full line rate is every 6,000 bytes;
        // bring the pixels up to date that often, as the repaint would. The "EveryCell"
        // variants bring them up to date after every byte, so every cell ever written is
        // drawn: the cost of drawing each cell as it arrives.
        size_t sinceRepaint = 0;
        for (char c : bytes) {
            term.FeedByte(uint8_t(c));
            if (++sinceRepaint == repaintBytes) {
                term.TextScreen().Layer().Flush();
                sinceRepaint = 0;
            }
        }
        term.TextScreen().Layer().Flush();
        benchmark::DoNotOptimize(term.TextScreen().CursorCol());
    }
    const auto total = int64_t(state.iterations()) * int64_t(bytes.size());
    state.SetBytesProcessed(total);
    state.counters["xLine"] =
        benchmark::Counter(double(total) / kLineRate, benchmark::Counter::kIsRate);
}

// The same bytes through RxRing and the receive pump, as the main tick takes them: 6,000
// bytes (one tick at the line rate) per slice. Shows what the pump adds to the receive path.
void RunThroughPump(benchmark::State& state, int cols, int rows,
                    const std::function<std::string(int, int)>& make) {
    plotwyn::Link link;
    plotwyn::TerminalHooks hooks(link);
    plotwyn::Terminal term(hooks);
    plotwyn::ScreenFont font;
    term.ApplyLayout(font, cols, rows);
    term.ResetTerminal();
    const std::string bytes = make(cols, rows);
    plotwyn::XmodemWatch watch;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += kRepaintBytes) {
            const auto n = int32_t(std::min(kRepaintBytes, bytes.size() - at));
            link.RxRing().PushSome(reinterpret_cast<const uint8_t*>(bytes.data() + at), n);
            plotwyn::PumpReceive(term, watch, plotwyn::TickCount(), 30);
            term.TextScreen().Layer().Flush();
        }
        benchmark::DoNotOptimize(term.TextScreen().CursorCol());
    }
    const auto total = int64_t(state.iterations()) * int64_t(bytes.size());
    state.SetBytesProcessed(total);
    state.counters["xLine"] =
        benchmark::Counter(double(total) / kLineRate, benchmark::Counter::kIsRate);
}

void RegisterAll() {
    struct Workload {
        const char* name;
        std::string (*make)(int, int);
    };
    const Workload workloads[] = {{"Listing", Listing},     {"ColourEachChar", ColourEach},
                                  {"EditorRedraw", Editor}, {"RegionInsertDelete", Region},
                                  {"Cp437", Cp437},         {"InsertDeleteCells", InsertDelete}};
    const int grids[][2] = {{80, 24}, {160, 60}};
    for (const size_t repaint : {kRepaintBytes, size_t(1)}) {
        for (const auto& w : workloads) {
            for (const auto& g : grids) {
                const std::string name = std::string(w.name) + (repaint == 1 ? "EveryCell" : "") +
                                         "/" + std::to_string(g[0]) + "x" + std::to_string(g[1]);
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                    RunWorkload(state, g[0], g[1], w.make, repaint);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
    for (const auto& g : grids) {
        const std::string name =
            "ListingThroughPump/" + std::to_string(g[0]) + "x" + std::to_string(g[1]);
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
            RunThroughPump(state, g[0], g[1], Listing);
        })->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
