// The appearance dialogs: opening the font dialog over every installed font, redrawing its
// preview when an adjustment changes, and re-laying out the window from 80 x 24 to 160 x 60.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <memory>

#include "app/FontDialog.h"
#include "app/MainWindow.h"
#include "settings/FontPreview.h"
#include "tests/app/TestDialogs.h"

using namespace plotwyn;

namespace {

FontChoice StartChoice() {
    FontChoice c;
    c.FontName = "DejaVu Sans Mono";
    c.FontHeight = 16;
    c.FontSize = -12;
    c.MaxCellWidth = 40;
    c.MaxCellHeight = 60;
    return c;
}

// From creating the dialog to the list built and the first preview drawn.
void BM_FontDialogOpen(benchmark::State& state) {
    state.counters["fonts"] = double(QFontDatabase::families().size());
    for (auto _ : state) {
        FontChoice choice = StartChoice();
        TForm4 form(choice);
        form.FormActivate();
        benchmark::DoNotOptimize(form.ListBox1->count());
        state.counters["listed"] = form.ListBox1->count();
    }
}

// One adjustment step: the cell, the limit check, the preview picture and the labels.
void BM_PreviewRedraw(benchmark::State& state) {
    FontChoice choice = StartChoice();
    TForm4 form(choice);
    form.FormActivate();
    int step = 0;
    for (auto _ : state) form.SpinEditW->setValue(++step % 2);
}

void BM_RenderFontPreview(benchmark::State& state) {
    PreviewRequest preview;
    preview.Placement.Font = FontIn("DejaVu Sans Mono", int(state.range(0)), false);
    ScreenFont f;
    f.Font = preview.Placement.Font;
    const QSize cell = MeasureCell(f);
    preview.CellWidth = cell.width();
    preview.CellHeight = cell.height();
    for (auto _ : state) benchmark::DoNotOptimize(RenderFontPreview(preview));
}

// RelayoutScreen from 80 x 24 to 160 x 60, with the full reset it ends in.
void BM_Relayout(benchmark::State& state) {
    test::TestDialogs quiet{[](const std::string&) {}};
    TForm1 form(&quiet);
    form.FillLayoutChoices();
    for (auto _ : state) {
        state.PauseTiming();
        form.SizeChoice().Columns = 80;
        form.SizeChoice().Rows = 24;
        form.RelayoutScreen();
        form.SizeChoice().Columns = 160;
        form.SizeChoice().Rows = 60;
        state.ResumeTiming();
        form.RelayoutScreen();
    }
}

}  // namespace

BENCHMARK(BM_FontDialogOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PreviewRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFontPreview)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relayout)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window loads and saves settings: keep the user's own out of reach.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    {
        // The first opening in a fresh process meets no font caches: the one a user sees.
        QElapsedTimer t;
        t.start();
        const std::clock_t cpu = std::clock();
        FontChoice choice = StartChoice();
        TForm4 form(choice);
        form.FormActivate();
        std::printf(
            "font dialog, first opening in this process: %.1f ms (%.1f ms CPU), %d of %d fonts "
            "listed\n",
            t.nsecsElapsed() / 1e6, 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC,
            form.ListBox1->count(), int(QFontDatabase::families().size()));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
