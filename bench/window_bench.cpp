// The whole window's share of the work: one main tick and the repaint it asks for, painted into
// the window's backing store as the event loop would, with a tick's worth of line-rate output
// arriving (a program listing: the screen scrolls on every line) or with nothing arriving; and
// the start-up to the first shown frame. The X server's share is not in here: run
// live_cpu.py against a real server for that. On the offscreen platform by default, so CI can
// run it without a display.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <string>
#include <type_traits>

#include "app/CopyView.h"
#include "app/MainWindow.h"
#include "app/StatusLabel.h"
#include "app/StatusText.h"
#include "app/TerminalPanel.h"
#include "link/Clock.h"
#include "link/Link.h"
#include "tests/LinkHosts.h"
#include "tests/app/TestDialogs.h"

using namespace plotwyn;

namespace {

constexpr double kLineRate = 400000;  // bytes/s at 4,000,000 baud
constexpr int kTickMs = 15;
constexpr int kBytesPerTick = int(kLineRate * kTickMs / 1000);

// A program listing: 79 printable characters and CR LF per line, different on every line.
std::string Listing(size_t bytes) {
    std::string out;
    out.reserve(bytes + 100);
    for (int n = 10; out.size() < bytes; n += 10) {
        std::string line = std::to_string(n) + " PRINT \"";
        while (line.size() < 77) line += char('A' + (n / 10 + int(line.size())) % 26);
        line += "\";";
        out += line.substr(0, 79) + "\r\n";
    }
    return out;
}

// The window at a grid size, connected in name only: the bench plays the serial thread.
struct Window {
    Window(int cols, int rows) {
        linkHost.Serve(form.Station().Sess().SerialLink());
        form.FillLayoutChoices();
        form.SizeChoice().Columns = cols;
        form.SizeChoice().Rows = rows;
        form.RelayoutScreen();
        form.show();
        form.ApplicationActivate();
        // The bench calls the tick itself.
        form.Timer1()->stop();
        form.Timer3()->stop();
        form.Timer4()->stop();
        form.Station().Sess().SerialLink().SetLinkState(LinkOnline);
        QApplication::processEvents();
    }
    // One tick as the timer runs it, then what it posted (the paint among it), as the event
    // loop delivers it.
    void Tick() {
        form.Ticks().SetLastIdleTime(TickCount());
        form.Ticks().Timer1Timer();
        QApplication::sendPostedEvents();
    }
    test::TestLinkHost linkHost;
    test::TestDialogs quiet{[](const std::string&) {}};
    TForm1 form{&quiet};
};

// Ticks with 6,000 bytes (15 ms at the line rate) waiting each time. The window repaints on
// every other tick while output keeps coming, so this is the average over both kinds. The
// inverse of xLine is the share of a core the window takes at the line rate.
void BM_TickAtLineRate(benchmark::State& state) {
    Window w(int(state.range(0)), int(state.range(1)));
    const std::string bytes = Listing(size_t(kBytesPerTick) * 64);
    size_t at = 0;
    Link& link = w.form.Station().Sess().SerialLink();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kBytesPerTick; ++i) {
            link.RxRing().Push(uint8_t(bytes[at]));
            at = (at + 1) % bytes.size();
        }
        state.ResumeTiming();
        w.Tick();
    }
    const auto total = int64_t(state.iterations()) * kBytesPerTick;
    state.SetBytesProcessed(total);
    state.counters["xLine"] =
        benchmark::Counter(double(total) / kLineRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickAtLineRate)
    ->Args({80, 24})
    ->Args({160, 60})
    ->ArgNames({"cols", "rows"})
    ->Unit(benchmark::kMicrosecond);

// A tick of a connected terminal with nothing arriving: what every 15 ms costs while idle.
void BM_IdleTick(benchmark::State& state) {
    Window w(80, 24);
    for (int i = 0; i < 10; ++i) w.Tick();
    for (auto _ : state) w.Tick();
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

// One status-row label taking a new text and repainting it into the window, as Label1 does on
// nearly every frame while output arrives: the status row's own label against a plain QLabel
// sized as any widget is.
template <class Label>
void BM_StatusLabelRepaint(benchmark::State& state) {
    QWidget window;
    window.resize(200, 30);
    QFont font(QStringLiteral("Monospace"));
    font.setPixelSize(11);
    auto* label = new Label(QString(), &window);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    // The status row gives its labels fixed sizes, so a new text asks for no layout pass.
    if constexpr (std::is_same_v<Label, StatusLabel>)
        label->setFixedSize(161, QFontMetrics(font).height());
    else
        label->resize(161, QFontMetrics(font).height());
    label->move(4, 2);
    window.show();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        n = (n + 1) % 1920;
        label->setText(Label1Text(uint8_t(n), n / 80 + 1, n % 80 + 1, 0x0d));
        QApplication::sendPostedEvents();
    }
}
struct PlainLabel : QLabel {
    PlainLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}
};
BENCHMARK(BM_StatusLabelRepaint<PlainLabel>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusLabelRepaint<StatusLabel>)->Unit(benchmark::kMicrosecond);

// A 2 MB text pasted into the copy view's find box: the box takes what it holds and finds it
// at once. The view holds a full 160 x 60 screen and the most kept lines of a listing, or of
// rules drawn with "=" and a paste of "=" (every place in the view begins a near match). The
// parts are timed apart too: the box taking the text with no find behind it, and the find
// alone on what the box took.
void BM_FindBoxPaste(benchmark::State& state) {
    const bool rules = state.range(0) != 0;
    const int part = int(state.range(1));  // 0 all, 1 the box alone, 2 the find alone
    Window w(160, 60);
    std::string lines;
    for (int n = 0; n < Screen::HistoryLimit + 60; ++n) {
        std::string line = rules ? std::string() : std::to_string(n) + " REM ";
        while (line.size() < 159) line += rules ? '=' : char('A' + (n + int(line.size())) % 26);
        lines += line + "\r\n";
    }
    for (char c : lines) w.form.Station().Sess().Term().FeedByte(uint8_t(c));
    w.form.PopupMenu1().Item("MenuItem3")->trigger();
    plotwyn::CopyView& view = w.form.CopyView();
    view.OpenFind();
    const QString pasted =
        rules ? QString(2 << 20, QLatin1Char('=')) : QString::fromLatin1(Listing(2 << 20));
    QApplication::clipboard()->setText(pasted);
    if (part == 1) QObject::disconnect(view.FindBox(), &QLineEdit::textEdited, nullptr, nullptr);
    if (part == 2) view.FindBox()->setText(pasted);
    QApplication::processEvents();
    for (auto _ : state) {
        if (part == 2) {
            view.Find(true);
        } else {
            view.FindBox()->clear();
            view.FindBox()->paste();
        }
        QApplication::sendPostedEvents();
        w.form.repaint();
    }
    state.counters["boxChars"] = double(view.FindBox()->text().size());
}
BENCHMARK(BM_FindBoxPaste)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"rules", "part"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// From creating the window to its first frame painted, timers running.
void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        test::TestDialogs quiet{[](const std::string&) {}};
        auto form = std::make_unique<TForm1>(&quiet);
        form->show();
        form->ApplicationActivate();
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        benchmark::DoNotOptimize(form->Panel1()->isVisible());
        state.PauseTiming();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window loads and saves settings: keep the user's own out of reach.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
