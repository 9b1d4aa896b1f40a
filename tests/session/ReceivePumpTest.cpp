// The receive pump: the window's way of taking received bytes through the terminal, runs of
// text a run at a time, within a time slice.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "link/Clock.h"
#include "session/ReceivePump.h"
#include "tests/terminal/Snapshot.h"
#include "terminal/TerminalAccess.h"

using namespace plotwyn;
using plotwyn::test::ExpectSame;
using plotwyn::test::Rig;

#define ESC "\x1b"

TEST(ReceivePumpTest, OneReplyWaitsAndTheRestAreDroppedAtOnce) {
    // A board that stops reading leaves TxRing full, so a reply waits about 200 ms for room
    // before it is dropped. Only one reply of a tick may wait: 40 waiting replies would hold
    // the window for 8 s. The wait does not use up the slice, so the rest is taken in.
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"ENQ", "\x05"},
        {"cursor report", ESC "[6n"},
        {"graphics size", "\x10?\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.linkHost.realSleep = true;
        while (rig.link.TxRing().Push('x')) {
        }
        std::string flood;
        for (int i = 0; i < 40; ++i) flood += c.request;
        for (char ch : flood) ASSERT_TRUE(rig.link.RxRing().Push(uint8_t(ch)));
        XmodemWatch watch;
        const int64_t t0 = TickCount();
        const int64_t taken = PumpReceive(rig.term, watch, t0, 30);
        EXPECT_EQ(taken, int64_t(flood.size()));
        EXPECT_LT(ElapsedMs(t0), 1000);
    }
    // Replies that find room cost nothing and do not cut the slice short.
    Rig rig;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(rig.link.RxRing().Push(5));
    XmodemWatch watch;
    EXPECT_EQ(PumpReceive(rig.term, watch, TickCount(), 1000), 10);
    EXPECT_EQ(rig.Sent(), std::string(10, '\x06'));
}

// Bytes that reach the pump in bursts take the run-at-a-time path for text; whatever mix of
// text, sequences, graphics commands, replies, wraps and scrolls arrives, the screen, its
// pixels, the log and the replies end as they do when every byte is fed on its own.
TEST(ReceivePumpTest, BurstsEndAsByteByByteFeeding) {
    const std::vector<std::string> pieces = {
        "PRINT \"HELLO\"",
        std::string(79, 'x'),
        std::string(83, 'y'),
        "\xb0\xb1\xb2\xdb\x80\xff",
        "\x7f",
        "\r\n",
        "\n\n\n",
        "\r",
        "\b\b",
        "\t",
        "\x07",
        "\x05",
        ESC "[31m",
        ESC "[7;44m",
        ESC "[1;4m",
        ESC "[0m",
        ESC "[2m",
        ESC "[4h",
        ESC "[4l",
        ESC "[5;12r",
        ESC "[r",
        ESC "[24;75H",
        ESC "[10;1H",
        ESC "[2K",
        ESC "[3L",
        ESC "[2P",
        ESC "[31",  // a sequence cut off by the text that follows
        "\x10PLOT 5,5\r\n",
        "\x10INK 255,0,0,1\r",
        "\x10LINE 0,0",  // a command that text continues
    };
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::string stream;
        const int count = 20 + int(rng() % 200);
        for (int i = 0; i < count; ++i) stream += pieces[rng() % pieces.size()];
        const bool logging = round % 4 == 1;
        const bool backlog = round % 4 == 2;
        const int cols = round % 3 == 0 ? 160 : 80, rows = round % 3 == 0 ? 60 : 24;

        Rig single(cols, rows), bursts(cols, rows);
        for (Rig* rig : {&single, &bursts}) {
            rig->hooks.logActive = logging;
            rig->term.SetRxBacklog(backlog);
        }
        // Both sides get the stream in the same pieces and send their replies out after each
        // (a reply waits while earlier ones are still queued).
        XmodemWatch watch;
        std::string sentSingle, sentBursts;
        for (size_t at = 0; at < stream.size();) {
            const std::string_view piece =
                std::string_view(stream).substr(at, size_t(1 + rng() % 700));
            at += piece.size();
            single.Feed(piece);
            sentSingle += single.Sent();
            for (char c : piece) ASSERT_TRUE(bursts.link.RxRing().Push(uint8_t(c)));
            while (!bursts.link.RxRing().Empty()) PumpReceive(bursts.term, watch, TickCount());
            sentBursts += bursts.Sent();
            // What the main tick looks at after each slice, and clears.
            Screen &a = TerminalAccess::ScreenOf(single.term),
                   &b = TerminalAccess::ScreenOf(bursts.term);
            ASSERT_EQ(a.CursorMoved(), b.CursorMoved()) << at;
            ASSERT_EQ(a.LastChar(), b.LastChar()) << at;
            a.ClearCursorMoved();
            b.ClearCursorMoved();
        }
        EXPECT_EQ(sentSingle, sentBursts);

        const Screen &a = single.term.TextScreen(), &b = bursts.term.TextScreen();
        EXPECT_EQ(a.HistoryCount(), b.HistoryCount());
        EXPECT_EQ(a.CopyText(), b.CopyText());
        EXPECT_EQ(single.hooks.logged, bursts.hooks.logged);
        EXPECT_TRUE(a.Layer().ToImage() == b.Layer().ToImage());
        ExpectSame(single.Snap(), bursts.Snap());
    }
}

// A run that wraps round to where it began (a one-column grid at the bottom) leaves the
// cursor "not moved" exactly when byte-by-byte feeding does; any longer run moves it.
TEST(ReceivePumpTest, RunsThatWrapRoundMoveTheCursorAsSingleBytesDo) {
    for (const int cols : {80, 1}) {
        SCOPED_TRACE(cols);
        Rig single(cols, 24), bursts(cols, 24);
        const std::string line = ESC "[24;1H" + std::string(size_t(cols), 'x');
        const std::string run(size_t(2 * cols), 'z');
        single.Feed(line);
        for (char c : line) ASSERT_TRUE(bursts.link.RxRing().Push(uint8_t(c)));
        XmodemWatch watch;
        PumpReceive(bursts.term, watch, TickCount());
        single.term.ClearCursorMoved();
        bursts.term.ClearCursorMoved();
        single.Feed(run);
        for (char c : run) ASSERT_TRUE(bursts.link.RxRing().Push(uint8_t(c)));
        PumpReceive(bursts.term, watch, TickCount());
        EXPECT_EQ(single.term.TextScreen().CursorMoved(), cols > 1);
        EXPECT_EQ(bursts.term.TextScreen().CursorMoved(), single.term.TextScreen().CursorMoved());
        EXPECT_EQ(bursts.term.TextScreen().CursorCol(), single.term.TextScreen().CursorCol());
    }
}
