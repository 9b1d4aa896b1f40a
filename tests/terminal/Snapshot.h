/*
 * Copies the outwardly visible state of a terminal into a plain struct, so that two outcomes can
 * be compared field by field. A Rig takes bytes directly or through its receive ring, Snap then
 * reads the result, and ExpectSame reports every differing field, since its checks do not stop at
 * the first failure.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "link/Clock.h"
#include "session/ReceivePump.h"
#include "tests/TermFixture.h"

namespace plotwyn::test {

/// Everything a sequence can change, as seen from outside.
struct Snapshot {
    std::string text;  // rows with trailing spaces removed, one per line
    int row = 1, col = 1;
    int fg = 7, bg = 0, style = 0;
    bool dim = false, rev = false, insert = false, cursorOn = true;
    int mouse = 0, top = 1, bottom = 0;
    std::string sent;
};

/// A fresh terminal right after a reset, connected, fed either directly or through the
/// receive ring one byte per pump.
struct Rig : TestTerminal {
    using TestTerminal::TestTerminal;
    // The watch lives for one call, so its state carries across these bytes but not into the next
    // call. A failed push ends only this function, and the calling test goes on.
    void PumpByteByByte(std::string_view bytes) {
        XmodemWatch watch;
        for (char c : bytes) {
            ASSERT_TRUE(link.RxRing().Push(uint8_t(c)));
            // Pumping after each push puts a break between every two bytes, so escape sequences
            // arrive in pieces.
            PumpReceive(term, watch, TickCount());
        }
    }
    Snapshot Snap() {
        const Screen& s = term.TextScreen();
        Snapshot snap;
        for (int r = 1; r <= s.Rows(); ++r) {
            std::string line = s.ScreenTextRow(r);
            // For a blank row the search returns npos, and adding 1 wraps to 0, so the whole line
            // is erased.
            line.erase(line.find_last_not_of(' ') + 1);
            snap.text += line + "\n";
        }
        snap.row = s.CursorRow();
        snap.col = s.CursorCol();
        snap.fg = s.TextFg();
        snap.bg = s.TextBg();
        snap.style = s.TextStyle();
        snap.dim = s.TextDim();
        snap.rev = s.TextReverse();
        snap.insert = s.InsertMode();
        snap.cursorOn = s.CursorEnabled();
        snap.mouse = term.Esc().MouseMode();
        snap.top = s.ScrollTop();
        snap.bottom = s.ScrollBottom();
        snap.sent = Sent();
        return snap;
    }
};

inline void ExpectSame(const Snapshot& want, const Snapshot& got) {
    EXPECT_EQ(want.text, got.text);
    EXPECT_EQ(want.row, got.row);
    EXPECT_EQ(want.col, got.col);
    EXPECT_EQ(want.fg, got.fg);
    EXPECT_EQ(want.bg, got.bg);
    EXPECT_EQ(want.style, got.style);
    EXPECT_EQ(want.dim, got.dim);
    EXPECT_EQ(want.rev, got.rev);
    EXPECT_EQ(want.insert, got.insert);
    EXPECT_EQ(want.cursorOn, got.cursorOn);
    EXPECT_EQ(want.mouse, got.mouse);
    EXPECT_EQ(want.top, got.top);
    EXPECT_EQ(want.bottom, got.bottom);
    EXPECT_EQ(want.sent, got.sent);
}

}  // namespace plotwyn::test
