/*
 * Feeds escape sequences to a terminal and compares the resulting screen text, cursor, attributes,
 * scroll region and sent bytes with tables of expected states. RunCases takes each case through a
 * fresh Rig and checks its snapshot against Expected, then repeats the input one byte at a time
 * and demands the same snapshot. The parameter helpers are called directly, without a Rig. Tests
 * that need the link state, a running paste, diagnostics, timestamps or pixels drive a Rig
 * themselves, and the last two use random bytes and a comparison of two rigs instead of a table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../TermFixture.h"
#include "tests/terminal/Snapshot.h"
#include "link/Clock.h"
#include "session/ReceivePump.h"

using namespace plotwyn;
using plotwyn::test::ExpectSame;
using plotwyn::test::Rig;
using plotwyn::test::Snapshot;

// A macro rather than a constant, so that it joins neighbouring literals at compile time. Being a
// literal of its own also ends the hex escape: written in one piece, the c of ESC "c" would be
// read as a further hex digit.
#define ESC "\x1b"

namespace {

/// One case: bytes in, then the expected screen (only the rows that are not blank), cursor
/// and whatever else differs from the state after a reset.
struct Extra {
    // The defaults are the state after a reset, so a case names only what its input changes;
    // anything changed by accident then fails the comparison.
    int fg = 7, bg = 0, style = 0;
    bool dim = false, rev = false, insert = false, cursorOn = true;
    int mouse = 0, top = 1, bottom = 0;  // bottom 0: the last row of the grid
    std::string sent = {};
    int gridCols = 80, gridRows = 24;
};
// Row numbers, row and col count from 1. After a character in the last column, col is one past the
// grid (81 of 80) while the wrap is pending.
struct Case {
    const char* name;
    std::string input;
    std::vector<std::pair<int, std::string>> rows;
    int row, col;
    Extra x = {};
};

Snapshot Expected(const Case& c) {
    const Extra& x = c.x;
    Snapshot s;
    std::vector<std::string> lines(size_t(x.gridRows));
    // Rows are numbered from 1, hence r - 1. The checked at() makes a case that names a row
    // outside its grid throw instead of writing past the vector.
    for (const auto& [r, text] : c.rows) lines.at(size_t(r - 1)) = text;
    for (const auto& line : lines) s.text += line + "\n";
    s.row = c.row;
    s.col = c.col;
    s.fg = x.fg;
    s.bg = x.bg;
    s.style = x.style;
    s.dim = x.dim;
    s.rev = x.rev;
    s.insert = x.insert;
    s.cursorOn = x.cursorOn;
    s.mouse = x.mouse;
    s.top = x.top;
    s.bottom = x.bottom ? x.bottom : x.gridRows;
    s.sent = x.sent;
    return s;
}

// Both rigs are built anew for each case, so no mode, region or saved cursor leaks from one case
// into the next.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig whole(c.x.gridCols, c.x.gridRows);
        whole.Feed(c.input);
        const Snapshot got = whole.Snap();
        ExpectSame(Expected(c), got);
        // The same bytes arriving one per receive slice must end the same way.
        Rig split(c.x.gridCols, c.x.gridRows);
        // Here a sequence is split at every possible point, so its unfinished part has to survive
        // from one slice to the next.
        split.PumpByteByByte(c.input);
        ExpectSame(got, split.Snap());
    }
}

// Neither text ends in a line break, so the cursor is left behind the last character: row 3,
// column 5 for this one.
const std::string Fill3 = "aaaa\r\nbbbb\r\ncccc";
const std::string Fill4 = "1\r\n2\r\n3\r\n4";

}  // namespace

TEST(EscParams, ParseCountNth) {
    struct P {
        std::string_view p;
        bool parses;
        int32_t value;
        int32_t count;
    };
    // The count is the number of fields, empty ones included, so ";;" has 3, while empty text has
    // none; a byte that is neither digit nor semicolon makes it -1. Counting ignores size:
    // 2147483648 is one above the int32_t maximum and fails to parse, yet still counts as 1.
    const P cases[] = {
        {"", true, 0, 0},
        {"7", true, 7, 1},
        {"007", true, 7, 1},
        {"2147483647", true, 2147483647, 1},
        {"2147483648", false, 0, 1},
        {"99999999999999999999", false, 0, 1},
        {"1;2", false, 0, 2},
        {";", false, 0, 2},
        {";;", false, 0, 3},
        {"?25", false, 0, -1},
        {"1;?2", false, 0, -1},
    };
    for (const P& c : cases) {
        SCOPED_TRACE(std::string(c.p));
        // No case expects -5, so a parse that reports success without storing a value is caught.
        int32_t v = -5;
        EXPECT_EQ(ParseParam(c.p, v), c.parses);
        // After a failed parse the output is left unchecked; the 0 in those table rows is only a
        // filler.
        if (c.parses) {
            EXPECT_EQ(v, c.value);
        }
        EXPECT_EQ(CountParams(c.p), c.count);
    }
    struct N {
        std::string_view p;
        int32_t i, value;
    };
    // Fields are numbered from 1. A field that is absent, empty, private or too big reads as 0,
    // and so does index 0. A field that is too big does not spoil the ones after it: the second of
    // "99999999999;5" is still 5.
    const N nth[] = {
        {"5;10", 1, 5},
        {"5;10", 2, 10},
        {"5;10", 3, 0},
        {"1;;4", 2, 0},
        {"1;;4", 3, 4},
        {";7", 2, 7},
        {"", 1, 0},
        {"?25", 1, 0},
        {"99999999999;5", 1, 0},
        {"99999999999;5", 2, 5},
        {"2147483647", 1, 2147483647},
        {"5;10", 0, 0},
    };
    for (const N& c : nth) {
        SCOPED_TRACE(std::string(c.p) + " #" + std::to_string(c.i));
        EXPECT_EQ(NthParam(c.p, c.i), c.value);
    }
}

TEST(EscFeed, CursorMovesAndAddressing) {
    // The X printed after a move marks where the cursor landed, so the expected column is one
    // further on. Vertical moves stop at a region edge only if it lies in their way: with region 5
    // to 20, 99 down from row 2 stops at 20, but from row 22 it reaches 24. From the pending wrap
    // at column 81, one step left gives column 80, so X replaces the last a.
    RunCases({
        {"text passes", "hello", {{1, "hello"}}, 1, 6},
        {"row;col", ESC "[5;10HX", {{5, "         X"}}, 5, 11},
        {"home", ESC "[3;3H" ESC "[HX", {{1, "X"}}, 1, 2},
        {"zeros home", ESC "[3;3H" ESC "[0;0HX", {{1, "X"}}, 1, 2},
        {"row only", ESC "[7HX", {{7, "X"}}, 7, 2},
        {"f is H", ESC "[2;4fX", {{2, "   X"}}, 2, 5},
        {"empty fields", ESC "[3;3H" ESC "[;5HX", {{1, "    X"}}, 1, 6},
        {"clamped", ESC "[99;999HX", {{24, std::string(79, ' ') + "X"}}, 24, 81},
        {"three params rejected", ESC "[1;2;3H", {{1, "[1;2;3H"}}, 1, 8},
        {"private H rejected", ESC "[?5H", {{1, "[?5H"}}, 1, 5},
        {"up stops at region top",
         ESC "[5;20r" ESC "[10;3H" ESC "[99AX",
         {{5, "  X"}},
         5,
         4,
         {.top = 5, .bottom = 20}},
        {"down stops at region bottom",
         ESC "[5;20r" ESC "[10;1H" ESC "[99BX",
         {{20, "X"}},
         20,
         2,
         {.top = 5, .bottom = 20}},
        {"down below region to last row",
         ESC "[5;20r" ESC "[22;1H" ESC "[99BX",
         {{24, "X"}},
         24,
         2,
         {.top = 5, .bottom = 20}},
        {"down from above region stops at its bottom",
         ESC "[5;20r" ESC "[2;1H" ESC "[99BX",
         {{20, "X"}},
         20,
         2,
         {.top = 5, .bottom = 20}},
        {"right clamps", ESC "[1;75H" ESC "[10CX", {{1, std::string(79, ' ') + "X"}}, 1, 81},
        {"left default one", "abc" ESC "[DX", {{1, "abX"}}, 1, 4},
        {"left from the pending wrap",
         std::string(80, 'a') + ESC "[DX",
         {{1, std::string(79, 'a') + "X"}},
         1,
         81},
        // SetCursor reads -1 as "unchanged": a move that computes exactly -1 must still stop
        // at the edge.
        {"left to exactly -1 stops at column 1", ESC "[1;5H" ESC "[6DX", {{1, "X"}}, 1, 2},
        {"up to exactly -1 above region stops at row 1",
         ESC "[5;20r" ESC "[2;1H" ESC "[3AX",
         {{1, "X"}},
         1,
         2,
         {.top = 5, .bottom = 20}},
        {"up above region goes past nothing",
         ESC "[5;20r" ESC "[4;1H" ESC "[2AX",
         {{2, "X"}},
         2,
         2,
         {.top = 5, .bottom = 20}},
        {"small grid clamps",
         ESC "[9;99HX",
         {{5, std::string(19, ' ') + "X"}},
         5,
         21,
         {.gridCols = 20, .gridRows = 5}},
    });
}

TEST(EscFeed, ErasingAndEditing) {
    // Erasing to the left or above includes the cursor's own cell: at column 3, "abcdef" becomes "
    // def". Inserting and deleting lines moves only rows between the cursor and the region's
    // bottom: with region 2 to 3 and the cursor on row 2, an inserted line moves "2" to row 3,
    // drops "3" and leaves "4" alone. In the first insert mode case X pushes "abc" right, then Y
    // overwrites the a, giving "XYbc".
    RunCases({
        {"erase below", Fill3 + ESC "[2;3H" ESC "[J", {{1, "aaaa"}, {2, "bb"}}, 2, 3},
        {"erase above", Fill3 + ESC "[2;3H" ESC "[1J", {{2, "   b"}, {3, "cccc"}}, 2, 3},
        {"erase all keeps cursor", Fill3 + ESC "[2;3H" ESC "[2J", {}, 2, 3},
        {"erase 3 rejected", ESC "[3J", {{1, "[3J"}}, 1, 4},
        {"erase line right", "abcdef" ESC "[1;3H" ESC "[K", {{1, "ab"}}, 1, 3},
        {"erase line left", "abcdef" ESC "[1;3H" ESC "[1K", {{1, "   def"}}, 1, 3},
        {"erase line", Fill3 + ESC "[2;3H" ESC "[2K", {{1, "aaaa"}, {3, "cccc"}}, 2, 3},
        {"erase line 3 rejected", ESC "[3K", {{1, "[3K"}}, 1, 4},
        {"insert cells", "abcdef" ESC "[1;2H" ESC "[2@", {{1, "a  bcdef"}}, 1, 2},
        {"inserted cells push the end off",
         std::string(79, 'a') + "z" ESC "[1;1H" ESC "[@",
         {{1, " " + std::string(79, 'a')}},
         1,
         1},
        {"delete cells", "abcdef" ESC "[1;2H" ESC "[2P", {{1, "adef"}}, 1, 2},
        {"erase cells", "abcdef" ESC "[1;2H" ESC "[3X", {{1, "a   ef"}}, 1, 2},
        {"insert line in region",
         Fill4 + ESC "[2;3r" ESC "[2;1H" ESC "[L",
         {{1, "1"}, {3, "2"}, {4, "4"}},
         2,
         1,
         {.top = 2, .bottom = 3}},
        {"delete line in region",
         Fill4 + ESC "[2;3r" ESC "[2;1H" ESC "[M",
         {{1, "1"}, {2, "3"}, {4, "4"}},
         2,
         1,
         {.top = 2, .bottom = 3}},
        {"insert lines outside region do nothing",
         Fill4 + ESC "[3;4r" ESC "[2;1H" ESC "[5L",
         {{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}},
         2,
         1,
         {.top = 3, .bottom = 4}},
        {"insert lines scroll down to region bottom",
         Fill4 + ESC "[1;3r" ESC "[1;1H" ESC "[2L",
         {{3, "1"}, {4, "4"}},
         1,
         1,
         {.bottom = 3}},
        {"insert mode", "abc\r" ESC "[4hX" ESC "[4lY", {{1, "XYbc"}}, 1, 3},
        {"insert mode stays on", "abc\r" ESC "[4hXY", {{1, "XYabc"}}, 1, 3, {.insert = true}},
    });
}

TEST(EscFeed, RegionAndEscCommands) {
    // A reversed region keeps the old margins but still homes the cursor. A restore uses up the
    // saved state, so a second one leaves the cursor where it is. In the line feed case x and y
    // fill region rows 2 and 3; the next line feed scrolls x out and y up to row 2, and z lands on
    // row 3 while "top" stays on row 1.
    RunCases({
        {"region set homes", ESC "[5;5H" ESC "[12;40r", {}, 1, 1, {.top = 12, .bottom = 24}},
        {"reversed region ignored but homes",
         ESC "[5;20r" ESC "[9;9H" ESC "[15;10r",
         {},
         1,
         1,
         {.top = 5, .bottom = 20}},
        {"region needs two params", ESC "[5r", {{1, "[5r"}}, 1, 4},
        {"region reset", ESC "[5;20r" ESC "[9;9H" ESC "[r", {}, 1, 1},
        {"region zero top", ESC "[0;10r", {}, 1, 1, {.bottom = 10}},
        {"region empty bottom ignored", ESC "[5;r", {}, 1, 1},
        {"line feed scrolls only the region",
         "top" ESC "[2;3r" ESC "[2;1Hx\r\ny\r\nz" ESC "[24;1Hlast",
         {{1, "top"}, {2, "y"}, {3, "z"}, {24, "last"}},
         24,
         5,
         {.top = 2, .bottom = 3}},
        {"save and restore",
         ESC "[3;4H" ESC "[31;1m" ESC "7" ESC "[10;10H" ESC "[0m" ESC "8X",
         {{3, "   X"}},
         3,
         5,
         {.fg = 1, .style = StyleBold}},
        {"restore only once", ESC "[3;4H" ESC "7" ESC "8" ESC "[1;1H" ESC "8", {}, 1, 1},
        {"restore without save", ESC "[3;4H" ESC "8", {}, 3, 4},
        {"index moves down", ESC "[5;3H" ESC "DX", {{6, "  X"}}, 6, 4},
        {"index at bottom scrolls", "top" ESC "[24;1Hbot" ESC "D", {{23, "bot"}}, 24, 4},
        {"next line", ESC "[5;3H" ESC "EX", {{6, "X"}}, 6, 2},
        {"next line at bottom scrolls",
         "a" ESC "[24;5Hb" ESC "EX",
         {{23, "    b"}, {24, "X"}},
         24,
         2},
        {"reverse index at top scrolls down", "a" ESC "[1;1H" ESC "M", {{2, "a"}}, 1, 1},
        {"reverse index moves up", ESC "[5;3H" ESC "MX", {{4, "  X"}}, 4, 4},
        {"reverse index in region",
         ESC "[3;5r" ESC "[3;1Hq" ESC "[3;1H" ESC "M",
         {{4, "q"}},
         3,
         1,
         {.top = 3, .bottom = 5}},
        {"small grid region",
         "a\r\nb\r\nc\r\nd\r\ne" ESC "[2;4r" ESC "[4;1H\nX",
         {{1, "a"}, {2, "c"}, {3, "d"}, {4, "X"}, {5, "e"}},
         4,
         2,
         {.top = 2, .bottom = 4, .gridCols = 20, .gridRows = 5}},
    });
}

TEST(EscFeed, AttributesAndModes) {
    // Fields apply from left to right and an empty one counts as 0, so "1;;4" sets bold, resets,
    // then underlines. In the mouse value the low byte holds the tracking mode, where 1000
    // replaces 9, and the high byte holds the format, where 1015 replaces 1006. The two are
    // independent: 1015 followed by 9 gives 0x1001. Switching off 1000 while 9 is active changes
    // nothing.
    RunCases({
        {"colours", ESC "[31;42m", {}, 1, 1, {.fg = 1, .bg = 2}},
        {"empty field resets", ESC "[1;;4m", {}, 1, 1, {.style = StyleUnderline}},
        {"all on then reset", ESC "[31;42;1;2;4;7m" ESC "[m", {}, 1, 1},
        {"all on",
         ESC "[31;42;1;2;4;7m",
         {},
         1,
         1,
         {.fg = 1, .bg = 2, .style = StyleBold | StyleUnderline, .dim = true, .rev = true}},
        {"default colours", ESC "[31;42m" ESC "[39;49m", {}, 1, 1},
        {"only 0 switches off",
         ESC "[1;2;7m" ESC "[22;27m",
         {},
         1,
         1,
         {.style = StyleBold, .dim = true, .rev = true}},
        {"extended colour ignored", ESC "[35m" ESC "[38;5;196m", {}, 1, 1, {.fg = 5}},
        {"bright colours ignored", ESC "[97;107m", {}, 1, 1},
        {"private m rejected", ESC "[?1m", {{1, "[?1m"}}, 1, 5},
        {"mouse 9 then 1000", ESC "[?9h" ESC "[?1000h", {}, 1, 1, {.mouse = 0x0010}},
        {"mouse plus 1006", ESC "[?9h" ESC "[?1000h" ESC "[?1006h", {}, 1, 1, {.mouse = 0x0110}},
        {"mouse 1015 drops 1006",
         ESC "[?1006h" ESC "[?1015h" ESC "[?9h",
         {},
         1,
         1,
         {.mouse = 0x1001}},
        {"mouse resets", ESC "[?1000h" ESC "[?1015h" ESC "[?1015l" ESC "[?1000l", {}, 1, 1},
        {"mouse 1000 reset keeps 9", ESC "[?9h" ESC "[?1000l", {}, 1, 1, {.mouse = 0x0001}},
        {"cursor hidden", ESC "[?25l", {}, 1, 1, {.cursorOn = false}},
        {"cursor shown again", ESC "[?25l" ESC "[?25h", {}, 1, 1},
        {"mode text must match exactly", ESC "[04h", {{1, "[04h"}}, 1, 5},
        {"modes are not combined", ESC "[?25;?9h", {{1, "[?25;?9h"}}, 1, 9},
        {"unknown private mode", ESC "[?1049h", {{1, "[?1049h"}}, 1, 8},
    });
}

TEST(EscFeed, CursorReport) {
    // An accepted request leaves no text on the screen. With a wrap pending the report gives the
    // raw column 81, not one clamped to the grid.
    RunCases({
        {"report", ESC "[3;7H" ESC "[6n", {}, 3, 7, {.sent = ESC "[3;7R"}},
        {"report at pending wrap",
         std::string(80, 'a') + ESC "[6n",
         {{1, std::string(80, 'a')}},
         1,
         81,
         {.sent = ESC "[1;81R"}},
        {"other status request rejected", ESC "[5n", {{1, "[5n"}}, 1, 4},
        {"private report rejected", ESC "[?6n", {{1, "[?6n"}}, 1, 5},
    });
}

// Either condition alone must hold back the reply. The blank first row shows that the request was
// still accepted and swallowed; a rejected one would have appeared there as "[6n".
TEST(EscFeed, ReportHeldBackOfflineAndDuringPaste) {
    Rig offline;
    offline.link.SetLinkState(LinkOffline);
    offline.Feed(ESC "[6n");
    EXPECT_EQ(offline.Sent(), "");
    EXPECT_EQ(offline.term.TextScreen().ScreenTextRow(1), std::string(80, ' '));

    Rig pasting;
    pasting.hooks.pasteRunning = true;
    pasting.Feed(ESC "[6n");
    EXPECT_EQ(pasting.Sent(), "");
    EXPECT_EQ(pasting.term.TextScreen().ScreenTextRow(1), std::string(80, ' '));
}

TEST(EscFeed, RejectedSequencesShowAsText) {
    // Rejection drops the ESC and prints the rest. An ESC that breaks off a sequence is dropped
    // too and starts no new one, so "[A" after it is plain text. A control byte still acts: the
    // line feed after "[3" moves to row 2 and keeps column 3. The limit counts every byte: ESC,
    // "[", 247 zeros and "m" make 250 and reset reverse video. One zero more is rejected, so
    // reverse stays on and 250 characters fill three rows and 10 columns of the fourth.
    RunCases({
        {"unsupported final", ESC "[5G", {{1, "[5G"}}, 1, 4},
        {"unsupported escape", ESC "c", {{1, "c"}}, 1, 2},
        {"intermediate byte", ESC "[ q", {{1, "[ q"}}, 1, 4},
        {"ESC inside a sequence", ESC "[12" ESC "[A", {{1, "[12[A"}}, 1, 6},
        {"two ESC", ESC ESC "x", {{1, "x"}}, 1, 2},
        {"ESC [ ESC", ESC "[" ESC "[2J", {{1, "[[2J"}}, 1, 5},
        {"control byte as final", ESC "[3\n", {{1, "[3"}}, 2, 3},
        {"number too big", ESC "[2147483648C", {{1, "[2147483648C"}}, 1, 13},
        {"250 bytes accepted", ESC "[7m" ESC "[" + std::string(247, '0') + "m", {}, 1, 1},
        {"251 bytes rejected",
         ESC "[7m" ESC "[" + std::string(248, '0') + "m",
         {{1, "[" + std::string(79, '0')},
          {2, std::string(80, '0')},
          {3, std::string(80, '0')},
          {4, std::string(9, '0') + "m"}},
         4,
         11,
         {.rev = true}},
        {"cut at 251 bytes, rest is text",
         ESC "[7m" ESC "[" + std::string(249, '0') + "m",
         {{1, "[" + std::string(79, '0')},
          {2, std::string(80, '0')},
          {3, std::string(80, '0')},
          {4, std::string(10, '0') + "m"}},
         4,
         12,
         {.rev = true}},
    });
}

TEST(EscFeed, HugeCountsAreBoundedAndSaturate) {
    // The largest int32_t: adding any cursor position to it in 32 bits would overflow, so the
    // counts have to be limited before they are used.
    const std::string big = "2147483647";
    // A move to the right ends on column 80 even from the pending wrap at 81, so the clamp can
    // also pull the cursor back. An address row too big for int32_t reads as 0 and lands on row 1,
    // unlike a too big single count, which rejects the whole sequence.
    RunCases({
        {"right", ESC "[" + big + "C", {}, 1, 80},
        {"right from pending wrap",
         std::string(80, 'a') + ESC "[" + big + "C",
         {{1, std::string(80, 'a')}},
         1,
         80},
        {"left", ESC "[1;40H" ESC "[" + big + "D", {}, 1, 1},
        {"up", ESC "[5;3H" ESC "[" + big + "A", {}, 1, 3},
        {"down", ESC "[" + big + "B", {}, 24, 1},
        {"address", ESC "[" + big + ";" + big + "H", {}, 24, 80},
        {"address with too big a row", ESC "[99999999999;5H", {}, 1, 5},
        {"insert cells", "abcdef" ESC "[1;3H" ESC "[" + big + "@", {{1, "ab"}}, 1, 3},
        {"delete cells", "abcdef" ESC "[1;3H" ESC "[" + big + "P", {{1, "ab"}}, 1, 3},
        {"erase cells", "abcdef" ESC "[1;3H" ESC "[" + big + "X", {{1, "ab"}}, 1, 3},
        {"insert lines", Fill4 + ESC "[2;1H" ESC "[" + big + "L", {{1, "1"}}, 2, 1},
        {"delete lines", Fill4 + ESC "[2;1H" ESC "[" + big + "M", {{1, "1"}}, 2, 1},
        {"delete lines in region",
         Fill4 + ESC "[1;3r" ESC "[2;1H" ESC "[" + big + "M",
         {{1, "1"}, {4, "4"}},
         2,
         1,
         {.bottom = 3}},
        {"attribute", "abc" ESC "[" + big + "m", {{1, "abc"}}, 1, 4},
        {"region", ESC "[" + big + ";" + big + "r", {}, 1, 1},
        {"region to the last row", ESC "[2;" + big + "r", {}, 1, 1, {.top = 2}},
        {"small grid",
         "abcdefghij" ESC "[1;2H" ESC "[" + big + "P" ESC "[" + big + "L",
         {},
         1,
         2,
         {.gridCols = 20, .gridRows = 5}},
    });
}

TEST(EscFeed, AcceptStampsTimeAndAttributesReachTheCells) {
    Rig rig;
    // Zero serves as a marker: the rejected sequence must leave it alone, and only the accepted
    // one may replace it.
    rig.term.SetLastEscTime(0);
    // The rejected text "[5G" takes up three cells, so the X drawn later sits in the fourth, whose
    // left edge is at 3 * CellWidth().
    rig.Feed(ESC "[5G");
    EXPECT_EQ(rig.term.Esc().LastEscTime(), 0);
    // Taken before the feed, so the stamp may equal it but cannot be earlier.
    const int64_t before = TickCount();
    rig.Feed(ESC "[44mX");
    EXPECT_GE(rig.term.Esc().LastEscTime(), before);
    // The background of the drawn cell is plain blue (no bright bit for backgrounds here).
    EXPECT_EQ(rig.term.TextScreen().Layer().PixelAt(3 * rig.term.TextScreen().CellWidth(), 0),
              qRgb(0, 0, 128));
}

TEST(EscFeed, DiagnosticsLines) {
    Rig rig;
    // One accepted and one rejected sequence before the mode is set, to show that neither is
    // logged by default.
    rig.Feed(ESC "[2J" ESC "[5G");
    EXPECT_EQ(rig.hooks.diag, "");
    rig.link.SetDiagMode(Diagnostics::Sequences);
    rig.Feed(ESC "[2J" ESC "[5G" ESC "7");
    EXPECT_EQ(rig.hooks.diag,
              "PASS: <ESC>[2J\n"
              "\x1b[41mFAIL: <ESC>[5G\x1b[0m\n"
              "PASS: <ESC>7\n");
    // The board's control bytes inside a line are shown by name, never passed to the console.
    rig.hooks.diag.clear();
    // The third sequence already fails at "]", so its line ends there; "0;t" and the BEL come
    // after it as ordinary input and are not logged.
    rig.Feed(ESC "[1\x07" ESC "[2\x9b" ESC "]0;t\x07");
    EXPECT_EQ(rig.hooks.diag,
              "\x1b[41mFAIL: <ESC>[1<BEL>\x1b[0m\n"
              "\x1b[41mFAIL: <ESC>[2<0x9B>\x1b[0m\n"
              "\x1b[41mFAIL: <ESC>]\x1b[0m\n");
}

TEST(EscFeed, RandomBytesKeepTheStateSound) {
    // Sequences built from the bytes that matter, with long digit runs for huge counts.
    const std::string alphabet = "\x1b\x1b\x1b[[[[;;;?0123456789999@ABCDHJKLMPXhlmnrf78Ec \r\n\t\b";
    // The 1x1 grid is the extreme case, where the first and last row and column are the same cell.
    for (auto [cols, rows] : {std::pair{80, 24}, std::pair{20, 5}, std::pair{1, 1}}) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        Rig rig(cols, rows);
        // The alphabet can form cursor report requests; offline, their replies are held back.
        rig.link.SetLinkState(LinkOffline);
        // The fixed seed repeats the same byte stream on each run, so a failure can be reproduced.
        std::mt19937 rng(1234);
        std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
        const Screen& s = rig.term.TextScreen();
        for (int i = 0; i < 100000; ++i) {
            rig.term.FeedByte(uint8_t(alphabet[pick(rng)]));
            ASSERT_GE(s.CursorRow(), 1);
            ASSERT_LE(s.CursorRow(), rows);
            ASSERT_GE(s.CursorCol(), 1);
            // Wider than the cols + 1 of a pending wrap: the column may run up to 8 past the grid,
            // but no further.
            ASSERT_LE(s.CursorCol(), cols + 8);
            ASSERT_GE(s.ScrollTop(), 1);
            // Together with the checks around it, this keeps 1 <= top <= bottom <= rows after
            // every byte, whatever region was asked for.
            ASSERT_LE(s.ScrollTop(), s.ScrollBottom());
            ASSERT_LE(s.ScrollBottom(), rows);
            // Checked after each byte, so an endless digit run cannot make the collected sequence
            // reach the reject length.
            ASSERT_LT(rig.term.Esc().EscLength(), EscInterpreter::RejectLength);
        }
    }
}

TEST(EscFeed, InsertAndDeleteCellsByCountMatchSingleSteps) {
    // A count shifts once by min(count, span); the picture must be exactly that of count
    // single-cell shifts, pixels and cells still waiting to be drawn alike.
    const std::string line = std::string(ESC "[44mabc") + ESC "[33;41mdefghij" + ESC "[42mkl";
    for (const char final : {'@', 'P'}) {
        // From column 4 of 14 the span is 11 cells, so 10, 11 and 12 lie just below, on and just
        // above the limit, and 999 far beyond it.
        for (const int n : {2, 3, 9, 10, 11, 12, 999}) {
            for (const bool drawnFirst : {false, true}) {
                SCOPED_TRACE(std::string(1, final) + " " + std::to_string(n) +
                             (drawnFirst ? " drawn" : " waiting"));
                Rig once(14, 3), steps(14, 3);
                for (Rig* r : {&once, &steps}) {
                    // The second line is a control row that must stay untouched. The background
                    // set last differs from those in the text, so a wrong colour in the vacated
                    // cells shows up in the picture.
                    r->Feed(line + "\r\n" + line + ESC "[1;4H" ESC "[45m");
                    // Flushing first makes the shift work on pixels already drawn; without it the
                    // cells are still waiting, which is the other path to cover.
                    if (drawnFirst) r->term.TextScreen().Layer().Flush();
                }
                once.Feed(ESC "[" + std::to_string(n) + final);
                for (int i = 0; i < n; ++i) steps.Feed(ESC "[" + std::string(1, final));
                EXPECT_EQ(once.term.TextScreen().ScreenTextRow(1),
                          steps.term.TextScreen().ScreenTextRow(1));
                EXPECT_EQ(once.term.TextScreen().ScreenTextRow(2),
                          steps.term.TextScreen().ScreenTextRow(2));
                // The text rows cannot reveal a wrong colour or a stale pixel, so the composed
                // pictures are compared as well.
                EXPECT_EQ(once.term.Compose(), steps.term.Compose());
            }
        }
    }
}
