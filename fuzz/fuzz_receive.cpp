// Arbitrary received bytes through the receive path (Terminal::FeedByte), as the main tick
// feeds them. Input: byte 0 picks the columns (1..160), byte 1 the rows (1..60), byte 2 a few
// switches (bit 0 diagnostics, bit 1 offline, bit 2 a paste running, bit 3 compose the
// picture at the end, bit 4 no log and runs of text fed whole as the receive pump feeds them);
// the rest is the line.
// After every byte the screen state must stay inside the grid and the rings consistent.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "link/Link.h"
#include "terminal/Terminal.h"
#include "terminal/TerminalAccess.h"

namespace {

class FuzzHooks : public plotwyn::TerminalHooks {
  public:
    using TerminalHooks::TerminalHooks;
    bool PasteRunning() const override { return pasteRunning; }
    bool LogActive() const override { return logging; }
    void LogChar(uint8_t b) override { sink += b; }
    void StopLogging() override {}
    void CancelPaste() override { pasteRunning = false; }
    void DiagLine(std::string_view line) override { sink += line.size(); }
    bool pasteRunning = false;
    bool logging = true;
    size_t sink = 0;
};

template <typename Ring>
bool RingConsistent(const Ring& ring) {
    const int32_t w = ring.WriteIndex.load(), r = ring.ReadIndex.load();
    return w >= 0 && w < Ring::Size && r >= 0 && r < Ring::Size;
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckInvariants(const plotwyn::Terminal& term, const plotwyn::Link& link, int cols, int rows) {
    const plotwyn::Screen& s = term.TextScreen();
    Check(s.Columns() == cols && s.Rows() == rows);
    Check(s.CursorRow() >= 1 && s.CursorRow() <= s.Rows());
    Check(s.CursorCol() >= 1 && s.CursorCol() <= s.Columns() + 8);
    Check(s.ScrollTop() >= 1 && s.ScrollTop() <= s.ScrollBottom() && s.ScrollBottom() <= s.Rows());
    Check(s.TextFg() >= 0 && s.TextFg() <= 15 && s.TextBg() >= 0 && s.TextBg() <= 15);
    Check(s.PendingBells() >= 0 && s.PendingBells() <= 16);
    Check(term.Esc().EscLength() >= 0 &&
          term.Esc().EscLength() < plotwyn::EscInterpreter::EscBufferSize);
    Check(term.Gfx().GfxLength() >= 0 &&
          term.Gfx().GfxLength() <= plotwyn::GfxInterpreter::GfxBufferSize);
    Check(RingConsistent(link.RxRing()) && RingConsistent(link.TxRing()));
}

// One terminal for the whole run: building a fresh one allocates and clears several
// megabytes of pixels, which would slow fuzzing a hundredfold. Each input starts from the
// state a reset leaves, with the interpreters idle, so a saved crash input replays the same
// way in a fresh process.
struct Fixture {
    std::unique_ptr<plotwyn::Link> link = std::make_unique<plotwyn::Link>();
    FuzzHooks hooks{*link};
    plotwyn::Terminal term{hooks};
    int cols = 0, rows = 0;
};
Fixture* fixture = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    static QGuiApplication app(qtArgc, qtArgv);
    fixture = new Fixture;
    static struct NoSleep final : plotwyn::LinkHost {
        void Sleep(int64_t) override {}
    } noSleep;
    fixture->link->SetHost(&noSleep);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int cols = 1 + data[0] % plotwyn::MaxColumns;
    const int rows = 1 + data[1] % plotwyn::MaxRows;
    const uint8_t flags = data[2];

    plotwyn::Link& link = *fixture->link;
    plotwyn::Terminal& term = fixture->term;
    if (cols != fixture->cols || rows != fixture->rows) {
        // A small font keeps the layers small, so each input runs quickly.
        plotwyn::ScreenFont font;
        font.Font.setPixelSize(6);
        term.ApplyLayout(font, cols, rows);
        fixture->cols = cols;
        fixture->rows = rows;
    }
    fixture->hooks.pasteRunning = false;
    link.SetLinkState(plotwyn::LinkOffline);
    term.ResetTerminal();
    plotwyn::TerminalAccess::EscOf(term).ResetParser();
    plotwyn::TerminalAccess::GfxOf(term).ResetParser();
    plotwyn::TerminalAccess::GfxLayerOf(term).PenX =
        plotwyn::TerminalAccess::GfxLayerOf(term).PenY = 0;
    term.BellQueue().store(0);
    fixture->hooks.pasteRunning = flags & 4;
    const bool runs = flags & 16;
    fixture->hooks.logging = !runs;
    link.SetDiagMode(flags & 1 ? plotwyn::Diagnostics::Sequences : plotwyn::Diagnostics::Off);
    link.SetLinkState(flags & 2 ? plotwyn::LinkOffline : plotwyn::LinkOnline);

    uint8_t chunk[256];
    for (size_t i = 3; i < size; ++i) {
        const size_t run = runs ? term.FeedText(data + i, size - i) : 0;
        if (run > 0)
            i += run - 1;
        else
            term.FeedByte(data[i]);
        // Take queued replies out as the serial thread would.
        int32_t n;
        while ((n = link.TxRing().Peek(chunk, sizeof chunk)) > 0) link.TxRing().Advance(n);
        CheckInvariants(term, link, cols, rows);
        // The bell thread takes requests too.
        if (term.BellQueue().load() > 0 && (i & 7) == 0) term.BellQueue().fetch_sub(1);
    }
    // Draw what was written; the whole picture only now and then, as copying it dominates.
    term.TextScreen().Layer().Flush();
    if (flags & 8) {
        const QImage picture = term.Compose();
        Check(picture.width() == term.TextScreen().Layer().Width() &&
              picture.height() == term.TextScreen().Layer().Height());
    }
    return 0;
}
