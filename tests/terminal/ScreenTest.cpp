/*
 * Drives the text screen through fed bytes and direct calls, then checks the cursor, the recorded
 * text and the drawn pixels. Text and pixels are separate results and can differ, as with bytes
 * recorded as question marks or received during a backlog, so many tests look at both. Screen
 * columns and rows count from 1 but layer pixels from 0, so a cell's left edge is at (column - 1)
 * * CellWidth(). The tests on the plain fixture rely on a grid of 80 by 24.
 */
#include <gtest/gtest.h>

#include "../TermFixture.h"

using namespace plotwyn;
using plotwyn::test::TermFixture;

class ScreenTest : public TermFixture {};

TEST_F(ScreenTest, DelayedWrapAndLineFeedScroll) {
    scr().SetCursor(1, 5);
    Feed(std::string(80, 'a'));
    // Column 81 means the row is full and the wrap is still pending: the cursor stays on row 5
    // until the next printable byte, which then lands on row 6.
    EXPECT_EQ(scr().CursorCol(), 81);
    EXPECT_EQ(scr().CursorRow(), 5);
    Feed("b");
    EXPECT_EQ(Trimmed(6), "b");
    scr().SetCursor(3, 24);
    Feed("\n");
    EXPECT_EQ(scr().CursorRow(), 24);
    EXPECT_EQ(scr().CursorCol(), 3);
    // The line feed on the last row moved everything up by one, so the "b" from row 6 is now on
    // row 5 and the full row of "a" on row 4.
    EXPECT_EQ(Trimmed(5), "b");
    EXPECT_EQ(Trimmed(4), std::string(80, 'a'));
}

TEST_F(ScreenTest, CellsUseTheDimRulesAndPalette) {
    scr().SetDimMode(2);
    scr().SetTextFg(1);
    scr().SetTextBg(4);
    scr().PutCell(1, 1, '#');
    const int w = scr().CellWidth(), h = scr().CellHeight();
    // The glyph's shape depends on the font, so one pixel in the full foreground colour anywhere
    // in the cell is enough.
    bool sawFg = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) sawFg |= scr().Layer().PixelAt(x, y) == qRgb(255, 0, 0);
    EXPECT_TRUE(sawFg);
    EXPECT_EQ(scr().Layer().PixelAt(0, 0), qRgb(0, 0, 255));
    scr().ClearArea(1, 1, 1, 1);
    // Colour 4 is still the background, but clearing uses its darker form, 128 instead of the 255
    // that PutCell drew in this dim mode.
    EXPECT_EQ(scr().Layer().PixelAt(0, 0), qRgb(0, 0, 128));
}

namespace {

// The picture of one cell, for comparing glyphs without knowing their shapes.
QImage CellImage(Terminal& term, int col, int row) {
    const int w = term.TextScreen().CellWidth(), h = term.TextScreen().CellHeight();
    return term.Compose().copy((col - 1) * w, (row - 1) * h, w, h);
}

// Takes the top left pixel as the background, so a cell of one even colour has no ink.
bool HasInk(const QImage& cell) {
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (cell.pixel(x, y) != cell.pixel(0, 0)) return true;
    return false;
}

}  // namespace

class ScreenGridTest : public TermFixture {
  protected:
    // The reset after the layout gives each case a blank grid with the cursor at the top left and
    // default colours, whatever the case before it left behind.
    void Resize(int cols, int rows) {
        ScreenFont font;
        font.Font.setFamily("DejaVu Sans Mono");
        font.Font.setPixelSize(16);
        term.ApplyLayout(font, cols, rows);
        term.ResetTerminal();
    }
};

TEST_F(ScreenGridTest, TabStops) {
    struct Case {
        const char* name;
        int cols, startCol;  // startCol 0: after a full row, waiting to wrap
        int row, col;
        std::string row1;
    };
    // A tab overwrites with spaces up to the next stop (9, 17 and so on). From column 9 it blanks
    // 9 to 16, leaving 8 + 8 + 64 = 80 characters. A pending wrap is carried out first, so row 1
    // keeps its text and the tab runs on row 2. With 76 columns the stop after 75 is 81: only
    // columns 75 and 76 are blanked, yet the cursor goes to 81.
    const Case cases[] = {
        {"from column 1", 80, 1, 1, 9, std::string(8, ' ') + std::string(72, 'x')},
        {"from column 8", 80, 8, 1, 9, std::string(7, 'x') + " " + std::string(72, 'x')},
        {"from column 9", 80, 9, 1, 17,
         std::string(8, 'x') + std::string(8, ' ') + std::string(64, 'x')},
        {"waiting to wrap", 80, 0, 2, 9, std::string(80, 'x')},
        {"past the edge", 76, 75, 1, 81, std::string(74, 'x') + "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Resize(c.cols, 24);
        Feed(std::string(size_t(c.cols), 'x'));
        if (c.startCol) scr().SetCursor(c.startCol, 1);
        Feed("\t");
        EXPECT_EQ(scr().CursorRow(), c.row);
        EXPECT_EQ(scr().CursorCol(), c.col);
        EXPECT_EQ(Row(1), c.row1);
    }
    // The spaces carry the current background.
    Resize(80, 24);
    scr().SetTextBg(4);
    Feed("\t");
    // The tab filled columns 1 to 8, so the cell at index 7 is the last one coloured and index 8
    // is untouched.
    EXPECT_EQ(scr().Layer().PixelAt(7 * scr().CellWidth(), 0), qRgb(0, 0, 128));
    EXPECT_EQ(scr().Layer().PixelAt(8 * scr().CellWidth(), 0), qRgb(0, 0, 0));
}

TEST_F(ScreenTest, BackspaceBellAndControls) {
    Feed("\b");
    EXPECT_EQ(scr().CursorCol(), 1);
    Feed(std::string(80, 'a') + "\b");
    // Backspace from the pending wrap at 81 steps back onto the last column and does not wrap.
    EXPECT_EQ(scr().CursorCol(), 80);
    Feed("\r\x01\x0e\x1f");
    EXPECT_EQ(scr().CursorCol(), 1);
    EXPECT_EQ(Row(1), std::string(80, 'a'));
    Feed(std::string(18, '\a'));
    // Eighteen bells were fed, but the count stops at 16.
    EXPECT_EQ(scr().BellQueue().load(), 16);
    // VT and FF advance like LF and keep the column.
    Feed("ab\v\f");
    EXPECT_EQ(scr().CursorRow(), 3);
    EXPECT_EQ(scr().CursorCol(), 3);
}

TEST_F(ScreenTest, DelAndHighBytesDrawGlyphsButRecordQuestionMarks) {
    // The literal is split because a hex escape takes every hex digit after it, and would swallow
    // the "A".
    Feed(
        "?\x7f\xb0"
        "A");
    EXPECT_EQ(Row(1).substr(0, 4), "???A");
    EXPECT_EQ(scr().CursorCol(), 5);
    const QImage question = CellImage(term, 1, 1);
    for (int col : {2, 3}) {
        SCOPED_TRACE(col);
        const QImage cell = CellImage(term, col, 1);
        EXPECT_TRUE(HasInk(cell));
        EXPECT_NE(cell, question);
    }
    EXPECT_NE(CellImage(term, 2, 1), CellImage(term, 3, 1));
}

TEST_F(ScreenTest, LoggingGetsExactlyTheLoggedBytes) {
    hooks.logActive = true;
    Feed("A\x7f\xb0\t\n\r\a\b\v\f~ \x1b[1;1H\x01");
    // Tab, line feed, carriage return and printable ASCII are logged. DEL, high bytes and the
    // other controls are dropped, and so is the whole escape sequence, including its printable
    // "[1;1H".
    EXPECT_EQ(hooks.logged, "A\t\n\r~ ");
}

TEST_F(ScreenTest, InsertModeShiftsTheLineRight) {
    std::string line;
    for (int i = 0; i < 80; ++i) line += char('0' + i % 10);
    scr().SetCursor(1, 3);
    Feed(line);
    scr().SetCursor(10, 3);
    scr().SetInsertMode(true);
    Feed("X");
    // Nine characters stay, the X takes column 10 and 70 move right, which makes 80; the character
    // that was in column 80 is lost.
    EXPECT_EQ(Row(3), line.substr(0, 9) + "X" + line.substr(9, 70));
    EXPECT_EQ(scr().CursorCol(), 11);
}

TEST_F(ScreenTest, LineAdvanceWithARegion) {
    scr().SetScrollRegion(5, 10);
    for (int r = 1; r <= 24; ++r) {
        scr().SetCursor(1, r);
        Feed(std::to_string(r));
    }
    scr().SetCursor(3, 10);
    Feed("\n");
    EXPECT_EQ(scr().CursorRow(), 10);
    EXPECT_EQ(scr().CursorCol(), 3);
    // Only rows 5 to 10 scrolled: the "5" is gone, "6" to "10" moved up and row 10 is blank, while
    // rows 4 and 11 kept their text.
    EXPECT_EQ(Trimmed(4), "4");
    EXPECT_EQ(Trimmed(5), "6");
    EXPECT_EQ(Trimmed(9), "10");
    EXPECT_EQ(Trimmed(10), "");
    EXPECT_EQ(Trimmed(11), "11");
    scr().SetCursor(1, 20);
    Feed("\n");
    EXPECT_EQ(scr().CursorRow(), 21);
    scr().SetCursor(1, 24);
    Feed("\n");
    // Below the region a line feed only moves down, and on the last row it does nothing, so
    // neither the region nor row 24 scrolls.
    EXPECT_EQ(scr().CursorRow(), 24);
    EXPECT_EQ(Trimmed(24), "24");
    EXPECT_EQ(Trimmed(5), "6");
}

TEST_F(ScreenTest, ScrollAreaOrdersItsCorners) {
    auto fill = [&](Terminal& t) {
        for (int r = 1; r <= 8; ++r) {
            TerminalAccess::ScreenOf(t).SetCursor(1, r);
            for (char c : std::string(8, char('a' + r))) t.FeedByte(uint8_t(c));
        }
    };
    fill(term);
    const QImage before = term.Compose();
    // The corners are columns 5 and 1, rows 7 and 3, given in reverse. Rows hold "b" to "i", so
    // row 3 takes five "e" from row 4 and keeps "ddd" beyond column 5, and row 7 gets five blanks
    // before "hhh".
    scr().ScrollArea(5, 7, 1, 3, +1);
    const QImage reversed = term.Compose();
    std::vector<std::string> reversedText;
    for (int r = 1; r <= 8; ++r) reversedText.push_back(Row(r));

    term.ResetTerminal();
    fill(term);
    EXPECT_EQ(term.Compose(), before);
    scr().ScrollArea(1, 3, 5, 7, +1);
    EXPECT_EQ(term.Compose(), reversed);
    for (int r = 1; r <= 8; ++r) EXPECT_EQ(Row(r), reversedText[size_t(r - 1)]);
    EXPECT_EQ(Trimmed(3), "eeeeeddd");
    EXPECT_EQ(Trimmed(7), "     hhh");
}

TEST_F(ScreenTest, ClearAreaUsesThePlainBackground) {
    Feed("abc");
    scr().SetTextFg(3);
    scr().SetTextBg(4);
    scr().SetTextReverse(true);
    scr().SetDimMode(2);
    scr().ClearArea(3, 1, 1, 1);
    EXPECT_EQ(Trimmed(1), "");
    for (int col = 0; col < 3; ++col)
        EXPECT_EQ(scr().Layer().PixelAt(col * scr().CellWidth(), 0), qRgb(0, 0, 128));
    EXPECT_EQ(scr().Layer().PixelAt(3 * scr().CellWidth(), 0), qRgb(0, 0, 0));
}

TEST_F(ScreenTest, BacklogRecordsWithoutDrawing) {
    const QImage blank = CellImage(term, 1, 1);
    scr().SetRxBacklog(true);
    Feed("A");
    EXPECT_EQ(Trimmed(1), "A");
    EXPECT_EQ(CellImage(term, 1, 1), blank);
    scr().SetRxBacklog(false);
    scr().SetCursor(1, 2);
    Feed("A");
    const QImage drawn = CellImage(term, 1, 2);
    EXPECT_NE(drawn, blank);
    // Scrolling and clearing still act on the pixels while the backlog holds.
    scr().SetRxBacklog(true);
    // Row 1 still has an "A" that was recorded but not drawn, and row 2 has a drawn one. Scrolling
    // must bring the drawn pixels up to row 1.
    scr().SetCursor(1, 24);
    Feed("\n");
    EXPECT_EQ(CellImage(term, 1, 1), drawn);
    scr().ClearArea(1, 1, 1, 1);
    EXPECT_EQ(CellImage(term, 1, 1), blank);
}

TEST_F(ScreenTest, OutsideTheGridNothingIsRecorded) {
    scr().PutCell(0, 1, 'a');
    scr().PutCell(81, 1, 'a');
    scr().PutCell(1, 25, 'a');
    scr().PutCell(-5, -5, 'a');
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(Trimmed(r), "");
    // Cleared first, so that the flag seen below can only come from SetCursor, which pulls both
    // coordinates up to 1.
    scr().ClearCursorMoved();
    scr().SetCursor(-1, -1);
    EXPECT_TRUE(scr().CursorMoved());
    EXPECT_EQ(scr().CursorCol(), 1);
    EXPECT_EQ(scr().CursorRow(), 1);
}

// Builds the terminal without the fixture and never resets it, so the scroll region must follow
// the grid from construction and ApplyLayout alone. If it still ended at 24, the line feed on row
// 5 would not scroll the "a" up to row 4.
TEST(ScreenStartUp, RegionCoversTheGridBeforeAnyReset) {
    Link link;
    test::RecordingHooks hooks{link};
    Terminal term(hooks);
    EXPECT_EQ(term.TextScreen().ScrollBottom(), 24);
    ScreenFont font;
    font.Font.setFamily("DejaVu Sans Mono");
    term.ApplyLayout(font, 20, 5);
    EXPECT_EQ(term.TextScreen().ScrollTop(), 1);
    EXPECT_EQ(term.TextScreen().ScrollBottom(), 5);
    TerminalAccess::ScreenOf(term).SetCursor(1, 5);
    for (char c : std::string("a\nb")) term.FeedByte(uint8_t(c));
    EXPECT_EQ(term.TextScreen().ScreenTextRow(4).substr(0, 1), "a");
    EXPECT_EQ(term.TextScreen().ScreenTextRow(5).substr(0, 2), " b");
}
