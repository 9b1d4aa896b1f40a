/*
 * Turns bytes into screen cells and keeps two records in step: screenText_ holds plain characters
 * for copying, while layer_ holds what is drawn. PutChar takes one byte at a time and PutPrintable
 * takes whole runs; both let the cursor rest one past the last column and wrap only when the next
 * cell is written. A wrap or line feed goes through LineAdvance, which may call ScrollArea, which
 * in turn saves a departing top row in the history ring that HistoryLine and CopyText read.
 * Coordinates here are 1-based, whereas the layer and the arrays are 0-based, hence the many "- 1"
 * terms.
 */
#include "terminal/Screen.h"

#include <algorithm>

namespace plotwyn {

namespace {
// Packs red into the low byte, the order PaletteToRgb unpacks: Bgr(255, 255, 0) is 0x00FFFF.
constexpr uint32_t Bgr(uint32_t r, uint32_t g, uint32_t b) {
    return b << 16 | g << 8 | r;
}
}  // namespace

// Entry i + 8 is the bright partner of entry i, and CellColours relies on this when it ORs 8 into
// an index: 1 (dark red) becomes 9 (red).
const PaletteTable DefaultPalette = {
    Bgr(0, 0, 0),       Bgr(128, 0, 0),   Bgr(0, 128, 0),   Bgr(128, 128, 0),
    Bgr(0, 0, 128),     Bgr(128, 0, 128), Bgr(0, 128, 128), Bgr(192, 192, 192),
    Bgr(128, 128, 128), Bgr(255, 0, 0),   Bgr(0, 255, 0),   Bgr(255, 255, 0),
    Bgr(0, 0, 255),     Bgr(255, 0, 255), Bgr(0, 255, 255), Bgr(255, 255, 255),
};

Screen::Screen(TerminalHooks& hooks) : hooks_(hooks) {
    for (auto& row : screenText_) row.fill(' ');
    SetGeometry(columns_, rows_, cellWidth_, cellHeight_);
}

// Discards the recorded text and the history, so call it only when losing both is acceptable. The
// limits keep every later index inside screenText_ and the history slots.
void Screen::SetGeometry(int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight) {
    columns_ = std::clamp(columns, 1, MaxColumns);
    rows_ = std::clamp(rows, 1, MaxRows);
    cellWidth_ = std::max(1, cellWidth);
    cellHeight_ = std::max(1, cellHeight);
    layer_.Resize(columns_, rows_, cellWidth_, cellHeight_);
    scrollTop_ = 1;
    scrollBottom_ = rows_;
    // A pending wrap is lost here: a cursor at column 81 of 80 returns to column 80.
    cursorCol_ = std::min(cursorCol_, columns_);
    cursorRow_ = std::min(cursorRow_, rows_);
    for (auto& row : screenText_) row.fill(' ');
    ClearHistory();
}

std::string Screen::HistoryLine(int32_t i) const {
    if (i < 0 || i >= historyCount_) return {};
    const size_t slot = size_t((historyStart_ + i) % HistoryLimit);
    return std::string(&history_[slot * MaxColumns], historyLength_[slot]);
}

std::string Screen::CopyText() const {
    std::string text;
    text.reserve(size_t(historyCount_ + rows_) * size_t(columns_ + 1));
    for (int32_t i = 0; i < historyCount_; ++i) {
        text += HistoryLine(i);
        text += '\n';
    }
    for (int32_t r = 0; r < rows_; ++r) {
        const auto& row = screenText_[size_t(r)];
        // Control bytes and spaces both count as blank at the end of a row; control bytes further
        // in are copied as spaces to keep columns aligned.
        size_t length = size_t(columns_);
        while (length > 0 && uint8_t(row[length - 1]) <= 32) --length;
        for (size_t c = 0; c < length; ++c) text += uint8_t(row[c]) < 32 ? ' ' : row[c];
        text += '\n';
    }
    // Drops the line feed after the last row.
    text.pop_back();
    return text;
}

// Only the counters are reset; the buffers stay allocated for reuse, and stale slots are
// unreachable because HistoryLine checks historyCount_.
void Screen::ClearHistory() {
    historyStart_ = 0;
    historyCount_ = 0;
}

// Must run before the rows are shifted, since it reads row 0 as it still stands on the screen.
void Screen::KeepTopRow() {
    if (history_.empty()) {
        history_.resize(size_t(HistoryLimit) * MaxColumns);
        historyLength_.resize(size_t(HistoryLimit));
    }
    size_t slot;
    if (historyCount_ < HistoryLimit) {
        slot = size_t((historyStart_ + historyCount_) % HistoryLimit);
        ++historyCount_;
    } else {
        // When full, the oldest line's slot is reused and the start moves on: start 0 writes slot
        // 0, and slot 1 becomes the oldest.
        slot = size_t(historyStart_);
        historyStart_ = (historyStart_ + 1) % HistoryLimit;
    }
    const auto& top = screenText_[0];
    size_t length = size_t(columns_);
    while (length > 0 && top[length - 1] == ' ') --length;
    std::copy_n(top.begin(), length, history_.begin() + ptrdiff_t(slot * MaxColumns));
    // The length fits in a byte because columns_ is at most MaxColumns, 160.
    historyLength_[slot] = uint8_t(length);
}

char Screen::ScreenTextAt(int32_t col, int32_t row) const {
    if (col < 1 || col > columns_ || row < 1 || row > rows_) return ' ';
    return screenText_[size_t(row - 1)][size_t(col - 1)];
}

std::string Screen::ScreenTextRow(int32_t row) const {
    if (row < 1 || row > rows_) return std::string(size_t(columns_), ' ');
    return std::string(screenText_[size_t(row - 1)].data(), size_t(columns_));
}

// A cell outside the grid is ignored, which the tab loop in PutChar depends on. During a receive
// backlog the text is still recorded, though nothing is drawn.
void Screen::PutCell(int32_t col, int32_t row, uint8_t b) {
    const bool inGrid = col >= 1 && col <= columns_ && row >= 1 && row <= rows_;
    if (!rxBacklog_ && inGrid) {
        QRgb fg, bg;
        CellColours(fg, bg);
        layer_.DrawCell(col - 1, row - 1, b, textStyle_, fg, bg);
    }
    if (inGrid) screenText_[size_t(row - 1)][size_t(col - 1)] = TextChar(b);
}

void Screen::SetCursor(int32_t col, int32_t row) {
    if (col != -1) cursorCol_ = std::clamp(col, 1, columns_);
    if (row != -1) cursorRow_ = std::clamp(row, 1, rows_);
    // Set even when the position is unchanged, unlike in PutChar, which compares old and new
    // positions.
    cursorMoved_ = true;
}

// Accepts corners in either order; afterwards 1 <= c1 <= c2 <= columns_, and likewise for the
// rows, so callers can index without further checks.
void Screen::ClampRect(int32_t& c1, int32_t& r1, int32_t& c2, int32_t& r2) const {
    if (c1 > c2) std::swap(c1, c2);
    if (r1 > r2) std::swap(r1, r2);
    c1 = std::clamp(c1, 1, columns_);
    c2 = std::clamp(c2, 1, columns_);
    r1 = std::clamp(r1, 1, rows_);
    r2 = std::clamp(r2, 1, rows_);
}

void Screen::ClearArea(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
    ClampRect(c1, r1, c2, r2);
    layer_.FillCells(c1 - 1, r1 - 1, c2 - 1, r2 - 1, PlainBg());
    for (int32_t r = r1; r <= r2; ++r)
        std::fill(screenText_[size_t(r - 1)].begin() + (c1 - 1),
                  screenText_[size_t(r - 1)].begin() + c2, ' ');
}

// Moves the rectangle by one row: up when dir is positive, down otherwise. A one-row rectangle is
// simply blanked.
void Screen::ScrollArea(int32_t c1, int32_t r1, int32_t c2, int32_t r2, int dir) {
    ClampRect(c1, r1, c2, r2);
    // Only a scroll of the whole grid pushes a line out for good; a region keeps its text.
    if (dir > 0 && r1 == 1 && r2 == rows_ && c1 == 1 && c2 == columns_) KeepTopRow();
    layer_.ScrollRows(c1 - 1, r1 - 1, c2 - 1, r2 - 1, dir, PlainBg());
    const auto colBegin = size_t(c1 - 1);
    const auto colCount = size_t(c2 - c1 + 1);
    if (dir > 0) {
        // Copies from the top down so that each source row is read before it is overwritten; the
        // downward scroll below runs the other way for the same reason.
        for (int32_t r = r1; r < r2; ++r)
            std::copy_n(screenText_[size_t(r)].begin() + colBegin, colCount,
                        screenText_[size_t(r - 1)].begin() + colBegin);
        std::fill_n(screenText_[size_t(r2 - 1)].begin() + colBegin, colCount, ' ');
    } else {
        for (int32_t r = r2; r > r1; --r)
            std::copy_n(screenText_[size_t(r - 2)].begin() + colBegin, colCount,
                        screenText_[size_t(r - 1)].begin() + colBegin);
        std::fill_n(screenText_[size_t(r1 - 1)].begin() + colBegin, colCount, ' ');
    }
}

void Screen::ScrollLine(int32_t c1, int32_t c2, int32_t row, int dir, int32_t count) {
    if (c1 > c2) std::swap(c1, c2);
    c1 = std::clamp(c1, 1, columns_);
    c2 = std::clamp(c2, 1, columns_);
    row = std::clamp(row, 1, rows_);
    // At least one cell and at most the whole span is shifted, so the iterators below stay in
    // range.
    const int32_t n = std::clamp(count, 1, c2 - c1 + 1);
    layer_.ShiftCells(c1 - 1, c2 - 1, row - 1, dir, PlainBg(), n);
    auto& line = screenText_[size_t(row - 1)];
    const auto first = line.begin() + (c1 - 1), last = line.begin() + c2;
    if (dir < 0) {
        // With c1 5, c2 10 and n 2, cells 7..10 move to 5..8, and 9..10 become blank. The ranges
        // overlap, so a right shift needs copy_backward.
        std::copy(first + n, last, first);
        std::fill(last - n, last, ' ');
    } else {
        std::copy_backward(first, last - n, last);
        std::fill(first, first + n, ' ');
    }
}

// Scrolls only when the cursor steps off the bottom of the region. With region 1..20 in 24 rows, a
// cursor on row 24 stays there and nothing scrolls.
void Screen::LineAdvance() {
    cursorRow_ += 1;
    if (cursorRow_ == scrollBottom_ + 1) {
        ScrollArea(1, scrollTop_, columns_, scrollBottom_, +1);
        cursorRow_ = scrollBottom_;
    }
    if (cursorRow_ > rows_) cursorRow_ = rows_;
}

void Screen::PutChar(uint8_t b) {
    lastChar_ = b;
    const int32_t oldCol = cursorCol_, oldRow = cursorRow_;
    bool logged = false;
    if (b >= 32) {
        // The wrap delayed from the previous character happens now, so filling the last column
        // does not scroll by itself.
        if (cursorCol_ > columns_) {
            cursorCol_ = 1;
            LineAdvance();
        }
        // In the last column there is nothing to the right to push along, so the character just
        // overwrites the cell.
        if (insertMode_ && cursorCol_ < columns_) ScrollLine(cursorCol_, columns_, cursorRow_, +1);
        PutCell(cursorCol_, cursorRow_, b);
        cursorCol_ += 1;
        logged = b <= 126;
    } else {
        switch (b) {
            case 7:
                // Bells received while 16 or more are waiting are dropped, so a flood of them
                // cannot queue endless tones.
                if (bellQueue_.load(std::memory_order_relaxed) < 16) bellQueue_.fetch_add(1);
                break;
            case 8:
                if (cursorCol_ != 1) cursorCol_ -= 1;
                break;
            case 9:
                if (cursorCol_ > columns_) {
                    cursorCol_ = 1;
                    LineAdvance();
                }
                // Writes at least one space, overwriting existing text, up to the next stop at
                // columns 1, 9, 17 and so on: from column 9 it fills 9..16 and ends at 17.
                do {
                    PutCell(cursorCol_, cursorRow_, ' ');
                    cursorCol_ += 1;
                } while ((cursorCol_ - 1) % 8 != 0);
                logged = true;
                break;
            case 10:
            case 11:
            case 12:
                LineAdvance();
                logged = b == 10;
                break;
            case 13:
                cursorCol_ = 1;
                logged = true;
                break;
            default:
                break;
        }
    }
    if (cursorCol_ != oldCol || cursorRow_ != oldRow) cursorMoved_ = true;
    if (logged && hooks_.LogActive()) hooks_.LogChar(b);
}

size_t Screen::PutPrintable(const uint8_t* s, size_t n) {
    // Insert mode needs a shift per character and logging needs a hook call per byte, so both are
    // left to PutChar.
    if (n == 0 || s[0] < 32 || insertMode_ || hooks_.LogActive()) return 0;
    QRgb fg = 0, bg = 0;
    // One lookup is enough, since printable bytes cannot change the attributes.
    if (!rxBacklog_) CellColours(fg, bg);
    size_t i = 0;
    bool moved = false;
    while (i < n && s[i] >= 32) {
        const int32_t oldCol = cursorCol_, oldRow = cursorRow_;
        if (cursorCol_ > columns_) {
            cursorCol_ = 1;
            LineAdvance();
        }
        // Outside the grid PutChar would write nothing; leave that to it.
        if (cursorCol_ < 1 || cursorRow_ < 1 || cursorRow_ > rows_) break;
        // Each run ends at the right edge. With 80 columns, the cursor at 79 and five bytes, two
        // cells are written, then the loop wraps and writes three.
        const size_t room = size_t(columns_ - cursorCol_ + 1);
        size_t end = i;
        while (end < n && end - i < room && s[end] >= 32) ++end;
        const int count = int(end - i);
        if (!rxBacklog_)
            layer_.DrawCells(cursorCol_ - 1, cursorRow_ - 1, s + i, count, textStyle_, fg, bg);
        char* text = screenText_[size_t(cursorRow_ - 1)].data() + (cursorCol_ - 1);
        for (size_t k = i; k < end; ++k) *text++ = TextChar(s[k]);
        cursorCol_ += count;
        i = end;
        // Every byte after the first moves the cursor on; the first may wrap back to where it
        // was (a one-column grid at the bottom of the region), as with PutChar.
        if (count > 1 || cursorCol_ != oldCol || cursorRow_ != oldRow) moved = true;
    }
    if (i == 0) return 0;
    lastChar_ = s[i - 1];
    if (moved) cursorMoved_ = true;
    return i;
}

void Screen::PutString(std::string_view s) {
    for (char c : s) PutChar(uint8_t(c));
}

// Affects only cells written later; the dim mode and the palette are kept.
void Screen::ResetAttributes() {
    textDim_ = false;
    textReverse_ = false;
    textStyle_ = 0;
    textFg_ = defaultFg_;
    textBg_ = defaultBg_;
}

void Screen::ResetScreenState() {
    ResetAttributes();
    cursorEnabled_ = true;
    insertMode_ = false;
    scrollTop_ = 1;
    scrollBottom_ = rows_;
}

}  // namespace plotwyn
