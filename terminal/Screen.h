#pragma once
#include <QRgb>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "link/BellCounter.h"
#include "terminal/CharMap.h"
#include "terminal/TextLayer.h"
#include "terminal/TerminalHooks.h"

namespace plotwyn {

/// Palette colours are stored as blue x 65536 + green x 256 + red.
using PaletteTable = std::array<uint32_t, 16>;

/// The built-in 16 colours.
extern const PaletteTable DefaultPalette;

/// Converts a stored palette value to a pixel colour.
inline QRgb PaletteToRgb(uint32_t v) {
    return qRgb(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

constexpr int MaxColumns = 160;
constexpr int MaxRows = 60;

/// The character-cell screen: geometry, cursor, scrolling region, current attributes, the
/// plain-character copy of the screen, and the operations that change them. Written cells wait
/// in the text layer as keys (character, style, colours) until the panel paints them; there is
/// no other display memory.
///
/// Its state is private: other parts read it through the accessors named after it and change it
/// only through the operations below. User-interface thread only, except the bell queue.
class Screen {
  public:
    explicit Screen(TerminalHooks& hooks);

    // --- Geometry.
    int32_t Columns() const { return columns_; }
    int32_t Rows() const { return rows_; }
    int32_t CellWidth() const { return cellWidth_; }
    int32_t CellHeight() const { return cellHeight_; }
    /// Records the grid size that the next SetGeometry (through the terminal's layout) takes
    /// up; the layer and the recorded text keep their size until then.
    void SetGridSize(int32_t columns, int32_t rows) {
        columns_ = columns;
        rows_ = rows;
    }

    // --- Cursor and modes.
    /// 1..Columns, or beyond Columns after the last column was written (pending wrap).
    int32_t CursorCol() const { return cursorCol_; }
    int32_t CursorRow() const { return cursorRow_; }
    /// The cursor went elsewhere (or SetCursor ran) since the main tick last drew it.
    bool CursorMoved() const { return cursorMoved_; }
    /// The main tick drew the cursor where it now is.
    void ClearCursorMoved() { cursorMoved_ = false; }
    bool CursorEnabled() const { return cursorEnabled_; }
    void SetCursorEnabled(bool on) { cursorEnabled_ = on; }
    bool InsertMode() const { return insertMode_; }
    void SetInsertMode(bool on) { insertMode_ = on; }
    /// The scrolling region, inclusive rows.
    int32_t ScrollTop() const { return scrollTop_; }
    int32_t ScrollBottom() const { return scrollBottom_; }
    /// Sets the scrolling region; the caller keeps 1 <= top < bottom <= Rows.
    void SetScrollRegion(int32_t top, int32_t bottom) {
        scrollTop_ = top;
        scrollBottom_ = bottom;
    }

    // --- Current attributes, applied to every cell written afterwards.
    int32_t TextFg() const { return textFg_; }
    int32_t TextBg() const { return textBg_; }
    uint8_t TextStyle() const { return textStyle_; }
    bool TextDim() const { return textDim_; }
    bool TextReverse() const { return textReverse_; }
    void SetTextFg(int32_t index) { textFg_ = index; }
    void SetTextBg(int32_t index) { textBg_ = index; }
    void SetTextStyle(uint8_t style) { textStyle_ = style; }
    void SetTextDim(bool on) { textDim_ = on; }
    void SetTextReverse(bool on) { textReverse_ = on; }
    /// Plain attributes: no style, dim or reverse, the default colours.
    void ResetAttributes();

    /// What a reset restores; DefaultFg is the font colour setting.
    int32_t DefaultFg() const { return defaultFg_; }
    int32_t DefaultBg() const { return defaultBg_; }
    /// Sets the font colour: DefaultFg and the current foreground.
    void SetFontColour(int32_t index) {
        defaultFg_ = index;
        textFg_ = index;
    }
    /// The dimmable-text setting: 0 enabled, 1 bright #1, 2 bright #2.
    int32_t DimMode() const { return dimMode_; }
    void SetDimMode(int32_t mode) { dimMode_ = mode; }

    const PaletteTable& Palette() const { return palette_; }
    void SetPalette(const PaletteTable& palette) { palette_ = palette; }
    void SetPaletteEntry(size_t index, uint32_t colour) { palette_[index & 15] = colour; }

    /// The last byte given to PutChar.
    uint8_t LastChar() const { return lastChar_; }

    /// Set by the main tick while the receive ring is nearly full: cells are recorded, not drawn.
    bool RxBacklog() const { return rxBacklog_; }
    void SetRxBacklog(bool on) { rxBacklog_ = on; }

    /// Pending bell requests; the bell thread takes them (any thread).
    BellCounter& BellQueue() { return bellQueue_; }
    int PendingBells() const { return bellQueue_.load(); }
    /// Queues one more bell tone.
    void RingBell() { bellQueue_.fetch_add(1); }
    /// Drops the waiting tones and queues one.
    void RingBellOnce() { bellQueue_.store(1); }

    /// The pixels and cell keys of the screen, with their own drawing and painting operations.
    TextLayer& Layer() { return layer_; }
    const TextLayer& Layer() const { return layer_; }

    /// Sets the grid and cell size and resizes the text layer (blank, region reset to the grid).
    void SetGeometry(int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);

    /// The character recorded at (col, row), 1-based; a space outside the grid.
    char ScreenTextAt(int32_t col, int32_t row) const;
    /// Row `row` (1-based) of the recorded text, Columns characters.
    std::string ScreenTextRow(int32_t row) const;

    void PutCell(int32_t col, int32_t row, uint8_t b);
    /// Moves the cursor, clamped into the grid; -1 leaves a coordinate unchanged.
    void SetCursor(int32_t col, int32_t row);
    void ClearArea(int32_t c1, int32_t r1, int32_t c2, int32_t r2);
    void ScrollArea(int32_t c1, int32_t r1, int32_t c2, int32_t r2, int dir);
    /// Shifts cells c1..c2 of `row` right (dir +1) or left (dir -1) by `count` cells, blanking
    /// the vacated cells in the plain background.
    void ScrollLine(int32_t c1, int32_t c2, int32_t row, int dir, int32_t count = 1);
    void PutChar(uint8_t b);
    /// PutChar for each byte of `s` from the start while the bytes are printable (32 or
    /// above) and put nothing beyond cells (no insert mode, no log), with the attributes looked
    /// up once. Returns how many it took: 0 when the first byte, or the state, needs PutChar.
    size_t PutPrintable(const uint8_t* s, size_t n);
    void PutString(std::string_view s);

    /// Screen part of the full reset: attributes, modes, region, blank grid, cursor home.
    void ResetScreenState();

    /// Most lines kept after they scroll off the top of the whole grid.
    static constexpr int32_t HistoryLimit = 10000;
    /// Lines kept so far.
    int32_t HistoryCount() const { return historyCount_; }
    /// Kept line `i` (0 is the oldest) as it was on the screen, without trailing blanks.
    std::string HistoryLine(int32_t i) const;
    /// Forgets every kept line.
    void ClearHistory();
    /// The text of the select/copy view: the kept lines, then every row of the screen, each
    /// without trailing blanks, separated by line feeds (none after the last).
    std::string CopyText() const;

  private:
    int32_t columns_ = 80;
    int32_t rows_ = 24;
    int32_t cellWidth_ = 10;
    int32_t cellHeight_ = 19;

    int32_t cursorCol_ = 1;
    int32_t cursorRow_ = 1;
    bool cursorMoved_ = false;
    bool cursorEnabled_ = true;
    bool insertMode_ = false;
    int32_t scrollTop_ = 1;
    int32_t scrollBottom_ = 24;

    int32_t textFg_ = 7;
    int32_t textBg_ = 0;
    uint8_t textStyle_ = 0;
    bool textDim_ = false;
    bool textReverse_ = false;
    int32_t defaultFg_ = 7;
    int32_t defaultBg_ = 0;
    int32_t dimMode_ = 0;

    PaletteTable palette_ = DefaultPalette;
    uint8_t lastChar_ = 0;
    bool rxBacklog_ = false;
    BellCounter bellQueue_;

    TextLayer layer_;

    void LineAdvance();
    void ClampRect(int32_t& c1, int32_t& r1, int32_t& c2, int32_t& r2) const;
    QRgb PlainBg() const { return PaletteToRgb(palette_[size_t(textBg_ & 15)]); }
    /// What the plain-character copy records for a cell holding `b`.
    static char TextChar(uint8_t b) { return b >= 32 && b <= 126 ? char(b) : '?'; }
    /// Glyph and background colour of a cell written now.
    void CellColours(QRgb& fg, QRgb& bg) const {
        int32_t fgBits = 8, bgBits = 0;
        if (dimMode_ == 0) {
            fgBits = textDim_ ? 0 : 8;
        } else if (dimMode_ != 1) {
            bgBits = textBg_ != 0 ? 8 : 0;
        }
        fg = PaletteToRgb(palette_[size_t((textFg_ | fgBits) & 15)]);
        bg = PaletteToRgb(palette_[size_t((textBg_ | bgBits) & 15)]);
        if (textReverse_) std::swap(fg, bg);
    }

    void KeepTopRow();

    TerminalHooks& hooks_;
    std::array<std::array<char, MaxColumns>, MaxRows> screenText_{};
    // Ring of kept lines, MaxColumns characters each plus their length without trailing
    // blanks; allocated with the first kept line.
    std::vector<char> history_;
    std::vector<uint8_t> historyLength_;
    int32_t historyStart_ = 0;
    int32_t historyCount_ = 0;
};

}  // namespace plotwyn
