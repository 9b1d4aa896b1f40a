/*
 * Plays the board and the user at once: mode sequences go into a terminal through Feed, made-up
 * mouse events go into a MouseReporter, and the bytes that Sent() hands back are compared with the
 * expected reports. The tests count on Sent() holding only what was sent since the call before, so
 * a press and its release can be told apart. The reporter shares the terminal, the XMODEM watch
 * and the fake window with the test, which changes them between events to switch reporting on or
 * off. Besides the bytes, the tests check the cell last located and the warnings shown.
 */
#include <gtest/gtest.h>

#include "../TermFixture.h"
#include "input/Mouse.h"
#include "transfer/XmodemWatch.h"

using namespace plotwyn;

namespace {

constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;

// Takes ints so that character literals and sums such as 32 + 80 can stand in one list. Bytes({27,
// '[', 'M', 32, 33, 33}) gives ESC, "[M", a space and "!!".
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(char(v));
    return s;
}

// The window as the mouse sees it: a copy view that may be up, and the warnings shown.
struct FakeInput : InputHost {
    bool CopyViewVisible() const override { return viewUp; }
    void ShowText(const std::string& text) override { warnings.push_back(text); }
    bool viewUp = false;
    std::vector<std::string> warnings;
};

class MouseTest : public test::TermFixture {
  protected:
    MouseTest() : mouse(term, watch, &input) {}
    /// Pixel position of the middle of cell (col, row) on the panel.
    int Px(int col) const {
        // Columns count from 1. With cells 8 pixels wide, column 3 gives 2 * 8 + 4 = 20.
        return (col - 1) * term.TextScreen().CellWidth() + term.TextScreen().CellWidth() / 2;
    }
    // One pixel below the top edge of the row, so row 1 gives y = 1 whatever the cell height.
    int Py(int row) const { return (row - 1) * term.TextScreen().CellHeight() + 1; }
    void Click(int col, int row, Qt::KeyboardModifiers mods, std::string& press,
               std::string& release) {
        mouse.Panel1MouseDown(MouseSource::Panel, "Panel1", Qt::LeftButton, mods, Px(col), Py(row));
        // Read before the button goes up, or the press and the release would arrive as one string.
        press = Sent();
        mouse.Panel1MouseUp(MouseSource::Panel, "Panel1", Qt::LeftButton, mods, Px(col), Py(row));
        release = Sent();
    }

    // The watch and the window are declared before the reporter because its constructor is given
    // both; members are built in this order and destroyed in reverse.
    XmodemWatch watch;
    FakeInput input;
    MouseReporter mouse;
    std::vector<std::string>& warnings = input.warnings;
};

}  // namespace

TEST_F(MouseTest, ReportForEveryModeModifierAndEdge) {
    struct Case {
        const char* name;
        const char* modes;  // the board's mode sequences, in order
        int col, row;
        Qt::KeyboardModifiers mods;
        // In the plain form each byte is 32 plus its value: column 80, row 24 gives 112 and 56,
        // and a release has button value 3, so 35. Shift adds 4, Alt 8 and Ctrl 16, together 28.
        // The ?1006 form writes plain decimals and marks the release with a final "m" (Shift and
        // Ctrl: 20); the ?1015 form keeps the 32 (Alt: 40, release 43).
        std::string press, release;
    } cases[] = {
        {"normal, last cell", "\x1b[?1000h", 80, 24, kNone, Bytes({27, '[', 'M', 32, 112, 56}),
         Bytes({27, '[', 'M', 35, 112, 56})},
        {"normal, all modifiers", "\x1b[?1000h", 2, 3, kShift | kAlt | kCtrl,
         Bytes({27, '[', 'M', 32 + 28, 34, 35}), Bytes({27, '[', 'M', 35 + 28, 34, 35})},
        {"x10 ignores modifiers, no release", "\x1b[?9h", 1, 1, kShift | kCtrl,
         Bytes({27, '[', 'M', 32, 33, 33}), ""},
        {"sgr normal, shift ctrl", "\x1b[?1000h\x1b[?1006h", 5, 3, kShift | kCtrl, "\x1b[<20;5;3M",
         "\x1b[<20;5;3m"},
        {"sgr x10", "\x1b[?9h\x1b[?1006h", 80, 24, kAlt, "\x1b[<0;80;24M", ""},
        {"urxvt normal, alt", "\x1b[?1000h\x1b[?1015h", 1, 1, kAlt, "\x1b[40;1;1M", "\x1b[43;1;1M"},
        {"urxvt x10", "\x1b[?9h\x1b[?1015h", 12, 7, kCtrl, "\x1b[32;12;7M", ""},
        {"?9 replaces ?1000", "\x1b[?1000h\x1b[?9h", 1, 1, kShift,
         Bytes({27, '[', 'M', 32, 33, 33}), ""},
        {"?1015 replaces ?1006", "\x1b[?1000h\x1b[?1006h\x1b[?1015h", 1, 1, kNone, "\x1b[32;1;1M",
         "\x1b[35;1;1M"},
        {"encoding alone reports nothing", "\x1b[?1006h", 1, 1, kNone, "", ""},
        {"urxvt alone reports nothing", "\x1b[?1015h", 1, 1, kNone, "", ""},
        {"normal off, then x10", "\x1b[?1000h\x1b[?1000l\x1b[?9h", 1, 1, kNone,
         Bytes({27, '[', 'M', 32, 33, 33}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Modes outlive a case. Without the reset, the ?1000 of "?1015 replaces ?1006" would still
        // be on when "encoding alone reports nothing" runs.
        term.ResetTerminal();
        Feed(c.modes);
        std::string press, release;
        Click(c.col, c.row, c.mods, press, release);
        EXPECT_EQ(press, c.press);
        EXPECT_EQ(release, c.release);
        EXPECT_EQ(mouse.MouseCol, c.col);
        EXPECT_EQ(mouse.MouseRow, c.row);
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(MouseTest, NothingIsSentWhenTheConditionsAreNotMet) {
    // Reporting is switched on first, so that silence below comes from the blocker and not from a
    // missing mode.
    Feed("\x1b[?1000h");
    std::string press, release;
    // Opens the watch and feeds it the line byte by byte, as if the board had printed it.
    const auto BoardAsks = [&](std::string_view line) {
        watch.Open(250);
        for (char c : line) watch.Observe(uint8_t(c));
    };

    struct Blocker {
        const char* name;
        std::function<void()> set, clear;
    } blockers[] = {
        {"offline", [&] { link.SetLinkState(LinkOffline); },
         [&] { link.SetLinkState(LinkOnline); }},
        {"paste running", [&] { hooks.pasteRunning = true; }, [&] { hooks.pasteRunning = false; }},
        {"xmodem receive", [&] { BoardAsks("XMODEM RECEIVE\r\n"); }, [&] { watch.Clear(); }},
        {"xmodem send", [&] { BoardAsks("XMODEM SEND\r\n"); }, [&] { watch.Clear(); }},
    };
    // Each blocker is cleared before the next is set, so every one is shown to be enough alone.
    for (const Blocker& b : blockers) {
        SCOPED_TRACE(b.name);
        b.set();
        Click(3, 3, kNone, press, release);
        EXPECT_EQ(press + release, "");
        // The wheel needs no mouse mode to send keys, yet the same blockers must silence it.
        mouse.FormMouseWheel(kNone, 120);
        EXPECT_EQ(Sent(), "");
        b.clear();
    }

    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::ExtraButton1}) {
        mouse.Panel1MouseDown(MouseSource::Panel, "Panel1", button, kNone, Px(3), Py(3));
        mouse.Panel1MouseUp(MouseSource::Panel, "Panel1", button, kNone, Px(3), Py(3));
        EXPECT_EQ(Sent(), "");
    }

    // A drag out of the window ends outside the grid: the press is reported, the release not.
    for (auto [x, y] : {std::pair{-3, Py(2)},
                        {Px(2), -1},
                        {80 * scr().CellWidth(), Py(2)},
                        {Px(2), 24 * scr().CellHeight() + 2}}) {
        // The press lands on cell (2, 2), hence 34 and 34. Reading it with Sent() leaves only the
        // release for the last check. Of the release points, x = 80 * CellWidth() is the first
        // pixel past column 80, because pixels count from 0.
        mouse.Panel1MouseDown(MouseSource::Panel, "Panel1", Qt::LeftButton, kNone, Px(2), Py(2));
        EXPECT_EQ(Sent(), Bytes({27, '[', 'M', 32, 34, 34}));
        mouse.Panel1MouseUp(MouseSource::Panel, "Panel1", Qt::LeftButton, kNone, x, y);
        EXPECT_EQ(Sent(), "") << x << "," << y;
    }
}

TEST_F(MouseTest, ClickOnTheCursorBlockReportsTheCursorCell) {
    Feed("\x1b[?1000h\x1b[24;75H012345");  // wrap pending: the cursor waits on column 81
    // Six characters from column 75 fill columns 75 to 80. If the cursor did not wait on 81, the
    // test would no longer show that the report is held to column 80.
    ASSERT_EQ(scr().CursorCol(), 81);
    // The point 3, 3 has no part in the expected bytes: for this source the cell comes from the
    // cursor.
    mouse.Panel1MouseDown(MouseSource::Cursor, "VTcursor", Qt::LeftButton, kNone, 3, 3);
    EXPECT_EQ(Sent(), Bytes({27, '[', 'M', 32, 32 + 80, 32 + 24}));
    EXPECT_EQ(mouse.MouseCol, 80);
}

TEST_F(MouseTest, MovesOnlyLocateAndStrangersAreReported) {
    // No mouse mode is on yet; a move still records its cell, which the click from the unexpected
    // control relies on.
    mouse.Panel1MouseMove(MouseSource::Panel, "Panel1", Px(7), Py(9));
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(mouse.MouseCol, 7);
    EXPECT_EQ(mouse.MouseRow, 9);

    // An unexpected control keeps the last cell and says so.
    Feed("\x1b[?1000h");
    mouse.Panel1MouseDown(MouseSource::Other, "Image2", Qt::LeftButton, kNone, 0, 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "\r      WARNING: unexpected mouse down event from Image2      \r");
    // The point 0, 0 is ignored and the press still goes out, with the cell left by the move: 32 +
    // 7 and 32 + 9.
    EXPECT_EQ(Sent(), Bytes({27, '[', 'M', 32, 32 + 7, 32 + 9}));
    mouse.Panel1MouseMove(MouseSource::Other, "Memo1", 0, 0);
    EXPECT_EQ(warnings.back(), "\r      WARNING: unexpected mouse move event from Memo1      \r");
}

TEST_F(MouseTest, WheelSendsCursorKeysInAnyMode) {
    struct Case {
        int delta;
        Qt::KeyboardModifiers mods;
        // Only the sign of the delta counts: 360 sends one key, not three, and -1 is enough for
        // one. Shift turns up and down into left and right, while Ctrl and Alt change nothing.
        const char* sent;
    } cases[] = {
        {120, kNone, "\x1b[A"},  {-120, kNone, "\x1b[B"}, {-1, kCtrl | kAlt, "\x1b[B"},
        {360, kShift, "\x1b[D"}, {-15, kShift, "\x1b[C"}, {0, kNone, ""},
    };
    // There is no reset between passes, so the last one runs with ?1000 and ?1006 both on.
    for (const char* modes : {"", "\x1b[?1000h", "\x1b[?1006h"}) {
        Feed(modes);
        for (const Case& c : cases) {
            // True even for a delta of 0, which sends nothing.
            EXPECT_TRUE(mouse.FormMouseWheel(c.mods, c.delta));
            EXPECT_EQ(Sent(), c.sent) << c.delta;
        }
    }
    // With the copy view up the wheel is declined: the call returns false and no key goes to the
    // board.
    input.viewUp = true;
    EXPECT_FALSE(mouse.FormMouseWheel(kNone, 120));
    EXPECT_EQ(Sent(), "");
}
