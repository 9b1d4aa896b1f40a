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
/// plain-character copy of the screen, and the operations that change them. Cells are drawn
/// straight into the text layer's pixels; there is no other display memory.
class Screen {
  public:
    explicit Screen(TerminalHooks& hooks);

    // Geometry.
    int32_t Columns = 80;
    int32_t Rows = 24;
    int32_t CellWidth = 10;
    int32_t CellHeight = 19;

    // Cursor and modes.
    int32_t CursorCol = 1;
    int32_t CursorRow = 1;
    bool CursorMoved = false;
    bool CursorEnabled = true;
    bool InsertMode = false;
    int32_t ScrollTop = 1;
    int32_t ScrollBottom = 24;

    // Current attributes.
    int32_t TextFg = 7;
    int32_t TextBg = 0;
    uint8_t TextStyle = 0;
    bool TextDim = false;
    bool TextReverse = false;
    int32_t DefaultFg = 7;
    int32_t DefaultBg = 0;
    int32_t DimMode = 0;

    PaletteTable Palette = DefaultPalette;

    /// The last byte given to PutChar.
    uint8_t LastChar = 0;
    /// Set by the main tick while the receive ring is nearly full: cells are recorded, not drawn.
    bool RxBacklog = false;
    /// Pending bell requests; the bell thread takes them.
    BellCounter BellQueue;

    TextLayer Layer;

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
    void LineAdvance();
    void ClampRect(int32_t& c1, int32_t& r1, int32_t& c2, int32_t& r2) const;
    QRgb PlainBg() const { return PaletteToRgb(Palette[size_t(TextBg & 15)]); }
    /// What the plain-character copy records for a cell holding `b`.
    static char TextChar(uint8_t b) { return b >= 32 && b <= 126 ? char(b) : '?'; }
    /// Glyph and background colour of a cell written now.
    void CellColours(QRgb& fg, QRgb& bg) const {
        int32_t fgBits = 8, bgBits = 0;
        if (DimMode == 0) {
            fgBits = TextDim ? 0 : 8;
        } else if (DimMode != 1) {
            bgBits = TextBg != 0 ? 8 : 0;
        }
        fg = PaletteToRgb(Palette[size_t((TextFg | fgBits) & 15)]);
        bg = PaletteToRgb(Palette[size_t((TextBg | bgBits) & 15)]);
        if (TextReverse) std::swap(fg, bg);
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
