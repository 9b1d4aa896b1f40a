// Receive-path throughput for graphics command streams, fed byte by byte through
// Terminal::FeedByte the way the main tick does.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <random>
#include <string>

#include "link/Link.h"
#include "terminal/Terminal.h"

using namespace plotwyn;

namespace {

// Mixed must stay last: MakeStream casts a number from 0 to 4 to this type to pick one of the five
// real kinds.
enum Stream { Line, Plot, DrawTo, Fill, Scroll, Mixed };

/// About 64 KiB of commands of one kind for a w x h layer, every eighth item a text line.
std::string MakeStream(Stream kind, int w, int h) {
    // The fixed seed gives repeated runs the same commands, so their timings can be compared.
    std::mt19937 rng(1234);
    auto X = [&] { return std::to_string(rng() % unsigned(w)); };
    auto Y = [&] { return std::to_string(rng() % unsigned(h)); };
    auto cmd = [](const std::string& s) { return "\x10" + s + "\r\n"; };
    std::string out;
    int n = 0;
    while (out.size() < 65536) {
        if (++n % 8 == 0) {
            out += "status line " + std::to_string(n) + " all is well\r\n";
            continue;
        }
        // Falls on items 1, 51, 101 and so on. These are odd, so the text branch above never takes
        // them, and the stream opens with an INK before anything is drawn.
        if (n % 50 == 1)
            out += cmd("INK " + std::to_string(rng() % 256) + "," + std::to_string(rng() % 256) +
                       "," + std::to_string(rng() % 256) + ",1");
        Stream k = kind == Mixed ? Stream(rng() % 5) : kind;
        switch (k) {
            case Line:
                out += cmd("LINE " + X() + "," + Y() + "," + X() + "," + Y());
                break;
            case Plot:
                out += cmd("PLOT " + X() + "," + Y());
                break;
            case DrawTo:
                // In the pure DrawTo stream every 16 items hold one MOVETO, two text lines and 13
                // DRAWTOs, so the path regularly starts afresh.
                out += cmd((n % 16 == 1 ? "MOVETO " : "DRAWTO ") + X() + "," + Y());
                break;
            // The corner is at most w - 21, so the far side at x + 16 stays on the layer. Width
            // and height must both exceed 20 for the remainders to work.
            case Fill: {
                // A small closed box, filled inside.
                const int x = int(rng() % unsigned(w - 20)), y = int(rng() % unsigned(h - 20));
                const auto p = [](int a, int b) {
                    return std::to_string(a) + "," + std::to_string(b);
                };
                // The last DRAWTO returns to the starting corner, closing the outline before FILL
                // starts from the middle of the box.
                out += cmd("MOVETO " + p(x, y)) + cmd("DRAWTO " + p(x + 16, y)) +
                       cmd("DRAWTO " + p(x + 16, y + 16)) + cmd("DRAWTO " + p(x, y + 16)) +
                       cmd("DRAWTO " + p(x, y)) + cmd("FILL " + p(x + 8, y + 8));
                break;
            }
            case Scroll: {
                // The corner is at most w - 65, so the 64 x 64 region ends at w - 2 or before;
                // both dimensions must exceed 64.
                const int x = int(rng() % unsigned(w - 64)), y = int(rng() % unsigned(h - 64));
                out += cmd("SCROLL " + std::to_string(x) + "," + std::to_string(y) + "," +
                           std::to_string(x + 63) + "," + std::to_string(y + 63) + ",3,-2");
                break;
            }
            case Mixed:
                break;
        }
    }
    return out;
}

void BM_Gfx(benchmark::State& state, Stream kind) {
    const int cols = int(state.range(0)), rows = int(state.range(1));
    Link link;
    TerminalHooks hooks(link);
    Terminal term(hooks);
    ScreenFont font;  // "Monospace" 16 px
    term.ApplyLayout(font, cols, rows);
    term.ResetTerminal();
    // Built once, outside the timed loop, and only after ApplyLayout, because the coordinates are
    // drawn from the size of the graphics layer.
    const std::string bytes =
        MakeStream(kind, term.Graphics().GfxWidth(), term.Graphics().GfxHeight());
    // The terminal is not reset between passes, so each pass draws over what the one before it
    // left.
    for (auto _ : state) {
        for (char c : bytes) term.FeedByte(uint8_t(c));
        term.TakeGraphicsDirty();
        term.TakeTextDirty();
    }
    // Both figures are rates over the whole run. A pass of 65536 bytes is about 164 ms of line
    // time at the fastest rate, so a pass taking 16.4 ms shows as roughly 10 in xLineRate.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    // Multiples of the fastest line rate, 400,000 bytes/s.
    state.counters["xLineRate"] = benchmark::Counter(double(bytes.size()) / 400000.0,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

// The order of the two arguments matters: BM_Gfx reads range(0) as columns and range(1) as rows.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({80, 24})->Args({160, 60})->ArgNames({"cols", "rows"})->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Gfx, line, Line)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Gfx, plot, Plot)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Gfx, moveto_drawto, DrawTo)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Gfx, small_fill, Fill)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Gfx, scroll, Scroll)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Gfx, mixed, Mixed)->Apply(Sizes);

// One full repaint of the terminal panel, text layer then graphics layer over it, into an
// image of the panel's format, with the graphics layer shown but holding nothing (after a
// board's CLEAR) or holding a drawing.
void BM_PaintPanel(benchmark::State& state) {
    const bool drawn = state.range(0) != 0;
    Link link;
    TerminalHooks hooks(link);
    Terminal term(hooks);
    ScreenFont font;
    term.ApplyLayout(font, 160, 60);
    term.ResetTerminal();
    for (int i = 0; i < 60; ++i) {
        const std::string line = "10 PRINT \"LINE " + std::to_string(i) + "\": GOTO 10\r\n";
        for (char c : line) term.FeedByte(uint8_t(c));
    }
    // The literals are split after \x10 because a hex escape takes in every hex digit that
    // follows: joined up, the C of CLEAR would become part of the escape.
    const std::string cmds = drawn ? "\x10"
                                     "LINE 0,0,1000,700\r"
                                   : "\x10"
                                     "CLEAR 0,0,5000,5000\r";
    for (char c : cmds) term.FeedByte(uint8_t(c));
    QImage panel(term.TextScreen().Layer().Width(), term.TextScreen().Layer().Height(),
                 QImage::Format_RGB32);
    // The painter is created and ended inside the loop, so its set-up is part of the measured
    // repaint.
    for (auto _ : state) {
        QPainter p(&panel);
        term.TextScreen().Layer().Paint(p, QPoint(0, 0), panel.rect());
        term.Graphics().Paint(p, QPoint(0, 0), panel.rect());
    }
    state.SetLabel(drawn ? "graphics drawn" : "graphics empty");
}
BENCHMARK(BM_PaintPanel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which chooses its platform plugin when constructed;
    // with offscreen the benchmarks need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Qt and the benchmark library have each removed the options they know by now, so anything
    // left over is refused with exit status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
