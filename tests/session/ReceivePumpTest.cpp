// The receive pump: the window's way of taking received bytes through the terminal, runs of
// text a run at a time, within a time slice.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "link/Clock.h"
#include "session/ReceivePump.h"
#include "session/Session.h"
#include "tests/terminal/Snapshot.h"
#include "terminal/TerminalAccess.h"

using namespace plotwyn;
using plotwyn::test::ExpectSame;
using plotwyn::test::Rig;

#define ESC "\x1b"

TEST(ReceivePumpTest, AReplyWithoutRoomStopsThePumpAndTheRestWaits) {
    // A board that does not read leaves TxRing full. The first reply that finds no room is held
    // and the pump stops right behind its request: the bytes after it stay in RxRing, nothing
    // sleeps. Once the board reads, the held reply goes first and the rest follow in order.
    const struct {
        const char* name;
        std::string request;
        std::string answer;
    } cases[] = {
        {"ENQ", "\x05", "\x06"},
        {"cursor report", ESC "[6n", ESC "[1;1R"},
        {"graphics size", "\x10?\r", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        while (rig.link.TxRing().Push('x')) {
        }
        std::string flood;
        for (int i = 0; i < 40; ++i) flood += c.request;
        for (char ch : flood) ASSERT_TRUE(rig.link.RxRing().Push(uint8_t(ch)));
        XmodemWatch watch;
        EXPECT_EQ(PumpReceive(rig.term, watch, TickCount(), 30), int64_t(c.request.size()));
        EXPECT_TRUE(rig.link.ReplyHeld());
        EXPECT_EQ(rig.link.RxRing().Used(), int32_t(flood.size() - c.request.size()));
        EXPECT_EQ(PumpReceive(rig.term, watch, TickCount(), 30), 0);
        EXPECT_EQ(rig.linkHost.sleeps, 0);
        // The board reads.
        std::string sent = rig.Sent();
        ASSERT_EQ(sent, std::string(size_t(TxRingSize - 1), 'x'));
        while (rig.link.ReplyHeld() || !rig.link.RxRing().Empty()) {
            rig.link.RetryHeldReplies();
            PumpReceive(rig.term, watch, TickCount(), 30);
            sent += rig.Sent();
        }
        const std::string answer = c.answer.empty()
                                       ? std::to_string(rig.term.Graphics().GfxWidth()) + ", " +
                                             std::to_string(rig.term.Graphics().GfxHeight()) + "\r"
                                       : c.answer;
        std::string want;
        for (int i = 0; i < 40; ++i) want += answer;
        EXPECT_EQ(sent.substr(TxRingSize - 1), want);
    }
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
        ESC "[6n",
        "\x10?\r",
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
        // The main tick's way: the session's tick call, which retries held replies first.
        Link tickedLink;
        Session ticked{tickedLink};
        {
            ScreenFont font;
            font.Font.setFamily("DejaVu Sans Mono");
            font.Font.setPixelSize(16);
            ticked.Term().ApplyLayout(font, cols, rows);
            ticked.Term().ResetTerminal();
            ticked.SerialLink().SetLinkState(LinkOnline);
        }
        // The sides get the stream in the same pieces and a board that reads takes their
        // replies as they are sent.
        XmodemWatch watch;
        std::string sentSingle, sentBursts, sentTicked;
        for (size_t at = 0; at < stream.size();) {
            const std::string_view piece =
                std::string_view(stream).substr(at, size_t(1 + rng() % 700));
            at += piece.size();
            single.Feed(piece);
            sentSingle += single.Sent();
            for (char c : piece) ASSERT_TRUE(bursts.link.RxRing().Push(uint8_t(c)));
            while (!bursts.link.RxRing().Empty() || bursts.link.ReplyHeld()) {
                bursts.link.RetryHeldReplies();
                PumpReceive(bursts.term, watch, TickCount());
                sentBursts += bursts.Sent();
            }
            Link& tl = ticked.SerialLink();
            for (char c : piece) ASSERT_TRUE(tl.RxRing().Push(uint8_t(c)));
            while (!tl.RxRing().Empty() || ticked.ReplyHeld()) {
                ticked.Tick(15, TickCount(), 1 << 30);
                sentTicked += test::TakeSent(tl);
            }
            // What the main tick looks at after each slice, and clears.
            Screen &a = TerminalAccess::ScreenOf(single.term),
                   &b = TerminalAccess::ScreenOf(bursts.term);
            ASSERT_EQ(a.CursorMoved(), b.CursorMoved()) << at;
            ASSERT_EQ(a.LastChar(), b.LastChar()) << at;
            a.ClearCursorMoved();
            b.ClearCursorMoved();
        }
        EXPECT_EQ(sentSingle, sentBursts);
        EXPECT_EQ(sentSingle, sentTicked);
        EXPECT_EQ(single.term.TextScreen().CopyText(), ticked.Term().TextScreen().CopyText());
        // The tick sets the backlog mark from the ring's fill itself, and draws every cell here.
        if (!backlog) {
            EXPECT_TRUE(single.term.TextScreen().Layer().ToImage() ==
                        ticked.Term().TextScreen().Layer().ToImage());
        }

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
