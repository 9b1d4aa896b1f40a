#pragma once
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "terminal/CharMap.h"
#include "terminal/ScreenFont.h"

class QPainter;

namespace plotwyn {

/// Font style bits of a cell (the text attributes bold, italic, underline, strike-out).
enum StyleBits : uint8_t { StyleBold = 1, StyleItalic = 2, StyleUnderline = 4, StyleStrikeOut = 8 };

/// Pixels of the text layer. Each text row is a strip of CellHeight pixel lines; a row order
/// table maps screen rows to strips, so a full-width scroll rotates the table and clears one
/// strip instead of moving the picture. Writing a cell only records what belongs there; the
/// pixels are brought up to date when they are looked at (ToImage, PixelAt, painting through a
/// transform), so text that scrolls away between two repaints costs no drawing at all. Painting
/// into an image draws the waiting cells straight into it and leaves them waiting, so a
/// picture that keeps changing is drawn once per repaint, not into the strips and then copied.
/// Glyphs are rendered once into coverage masks, and fully drawn cells are cached by (byte,
/// style, colours). Cell coordinates here are 0-based; anything outside the grid is ignored.
class TextLayer {
  public:
    TextLayer();

    /// Sizes the layer to cols x rows cells of cellW x cellH pixels and blanks it to black.
    void Resize(int cols, int rows, int cellW, int cellH);
    /// Sets the font and glyph placement; drops every rendered glyph.
    void SetPlacement(const ScreenFont& placement);
    /// The font and glyph placement the glyphs are drawn with.
    const ScreenFont& Placement() const { return placement_; }
    /// Sets the byte-to-character table; drops every rendered glyph.
    void SetCharMap(const CharMapTable& map);
    const CharMapTable& CharMap() const { return charMap_; }

    int Columns() const { return cols_; }
    int Rows() const { return rows_; }
    int CellWidth() const { return cellW_; }
    int CellHeight() const { return cellH_; }
    int Width() const { return cols_ * cellW_; }
    int Height() const { return rows_ * cellH_; }

    /// Draws byte `b` in cell (col, row): `bg` fill, then the glyph in `fg`.
    void DrawCell(int col, int row, uint8_t b, uint8_t style, QRgb fg, QRgb bg) {
        DrawCells(col, row, &b, 1, style, fg, bg);
    }
    /// DrawCell for `n` bytes on one row from `col` on, all in one style and colour pair.
    void DrawCells(int col, int row, const uint8_t* b, int n, uint8_t style, QRgb fg, QRgb bg) {
        if (n <= 0 || col < 0 || n > cols_ - col || unsigned(row) >= unsigned(rows_)) return;
        // The waiting cells themselves tell TakeDirty what changed: nothing more to record.
        const int strip = order_[size_t(row)];
        uint64_t* keys = PendingOf(strip) + col;
        const uint64_t base = GlyphKey(0, style, fg, bg);
        for (int i = 0; i < n; ++i) keys[i] = base | b[i];
        AddPending(strip, col, col + n - 1);
    }
    /// Fills cells c1..c2 x r1..r2 (inclusive, already ordered and clamped) with `colour`.
    void FillCells(int c1, int r1, int c2, int r2, QRgb colour);
    /// Moves rows r1+1..r2 up one row (dir +1) or r1..r2-1 down (dir -1) within columns
    /// c1..c2 and fills the vacated row with `colour`. Arguments ordered and clamped.
    void ScrollRows(int c1, int r1, int c2, int r2, int dir, QRgb colour);
    /// Shifts cells c1..c2 on `row` left (dir -1) or right (dir +1) by `count` cells (at least
    /// 1) and fills the vacated cells with `colour`; a count past the span fills it all.
    /// Arguments ordered and clamped.
    void ShiftCells(int c1, int c2, int row, int dir, QRgb colour, int count = 1);
    /// Draws a string of text at pixel (x, y) in the given style (used for the start-up hint).
    void DrawText(int x, int y, const QString& text, uint8_t style, QRgb fg, QRgb bg);

    /// Brings every pixel up to date with the cells written so far. Painting does this itself
    /// for what it paints.
    void Flush() const { FlushRows(0, rows_ - 1); }
    /// Paints the layer with its top-left corner at `origin`, only what lies in `clip`.
    void Paint(QPainter& painter, QPoint origin, const QRegion& clip) const;
    /// True when something changed since the last TakeDirty.
    bool HasDirty() const;
    /// The layer as one image, rows in screen order.
    QImage ToImage() const;
    /// Colour of one pixel in screen coordinates (for tests and probes).
    QRgb PixelAt(int x, int y) const;

    /// What a cell holds, drawn yet or still waiting: a glyph in a style and two colours, a
    /// plain fill, or part of a picture drawn over the cells (DrawText).
    struct CellLook {
        enum Kind : uint8_t { Fill, Glyph, Picture };
        Kind What = Fill;
        uint8_t Byte = 0;
        uint8_t Style = 0;
        /// The glyph colour; the fill colour of a fill.
        QRgb Fg = 0;
        QRgb Bg = 0;
    };
    /// What cell (col, row) holds; a black fill outside the grid.
    CellLook CellAt(int col, int row) const;

    /// The cells changed since the last call, in layer pixels; empty when nothing changed.
    QRegion TakeDirty();
    /// A screenful or more of lines scrolled across the whole width since the last TakeDirty:
    /// no line shown by the last repaint is still on the screen.
    bool ScrolledScreenful() const { return scrolled_ >= rows_; }

  private:
    struct Mask {
        bool Ready = false;
        bool Blank = true;
        std::vector<uint8_t> Coverage;
    };
    // What a strip's pixels are known to hold: every pixel at x >= Extent is `Colour`, so
    // clearing a strip touches only the part that text was drawn into.
    struct Strip {
        int Extent = 0;
        QRgb Colour = 0;
    };

    // A cell waiting to be drawn: a glyph in colours, or a plain fill. 0 means none.
    static constexpr uint64_t KeyValid = uint64_t(1) << 63;
    static constexpr uint64_t KeyFill = uint64_t(1) << 62;
    static uint64_t GlyphKey(uint8_t b, uint8_t style, QRgb fg, QRgb bg) {
        return KeyValid | uint64_t(b) | uint64_t(style & 15) << 8 | uint64_t(fg & 0xFFFFFF) << 12 |
               uint64_t(bg & 0xFFFFFF) << 36;
    }
    static uint64_t FillKey(QRgb colour) { return KeyValid | KeyFill | (colour & 0xFFFFFF); }
    static uint8_t KeyByte(uint64_t key) { return uint8_t(key & 0xFF); }
    static uint8_t KeyStyle(uint64_t key) { return uint8_t((key >> 8) & 15); }
    /// Glyph colour of a glyph key.
    static QRgb KeyFg(uint64_t key) { return 0xFF000000u | QRgb((key >> 12) & 0xFFFFFF); }
    /// Background of a glyph key.
    static QRgb KeyBg(uint64_t key) { return 0xFF000000u | QRgb((key >> 36) & 0xFFFFFF); }
    /// Colour of a fill key.
    static QRgb KeyFillColour(uint64_t key) { return 0xFF000000u | QRgb(key & 0xFFFFFF); }

    const Mask& GlyphMask(uint8_t b, uint8_t style) const;
    QRgb* StripBase(int strip) const { return bits_ + size_t(strip) * size_t(cellH_) * stride_; }
    uint64_t* PendingOf(int strip) const { return pending_.data() + size_t(strip) * size_t(cols_); }
    uint64_t* DrawnOf(int strip) const { return drawn_.data() + size_t(strip) * size_t(cols_); }
    void FlushRows(int r1, int r2) const;
    bool PaintIntoDevice(QPainter& painter, QPoint origin, const QRegion& clip) const;
    void RowIntoDevice(int row, int c1, int c2, QRgb* dst, size_t stride) const;
    void FlushStrip(int strip) const;
    void DrawKey(int strip, int col, uint64_t key) const;
    /// Writes the pixels of a glyph key to dst, whose lines are `stride` pixels apart.
    void GlyphPixels(QRgb* dst, size_t stride, uint64_t key) const;
    /// Fills pixels x0..x1-1 of a strip, skipping what is known to hold `colour`.
    void FillStripSpan(int strip, int x0, int x1, QRgb colour) const;
    /// Fills pixels x0..x1-1 on cellH lines from base, `stride` pixels apart.
    void FillLines(QRgb* base, size_t stride, int x0, int x1, QRgb colour) const;
    /// Marks cells c1..c2 of a strip as waiting for a fill.
    void PendFill(int strip, int c1, int c2, QRgb colour);
    /// Marks cells c1..c2 of screen rows r1..r2 as changed beyond what waits to be drawn (moved
    /// or drawn at once).
    void MarkCells(int c1, int r1, int c2, int r2) {
        if (c1 == 0 && c2 == cols_ - 1) {
            // Whole rows (every line feed at the bottom scrolls the screen): a range will do.
            Widen(markedRows_, r1, r2);
            return;
        }
        for (int r = r1; r <= r2; ++r) Widen(marked_[size_t(r)], c1, c2);
    }
    void ResetCaches();

    int cols_ = 0, rows_ = 0, cellW_ = 1, cellH_ = 1;
    QImage pixels_;
    // Pixel lines are reached through the raw buffer: QImage::scanLine checks for sharing on
    // every call, which costs more than drawing a cell.
    QRgb* bits_ = nullptr;
    size_t stride_ = 0;  // in pixels
    std::vector<int> order_;
    // By strip, not by screen row, so they move with the strips when the order rotates.
    // Bringing pixels up to date does not change what the layer shows, hence mutable.
    mutable std::vector<Strip> strips_;
    mutable std::vector<uint64_t> pending_;  // [strip * cols + col]
    // What each cell was last drawn from, [strip * cols + col] like pending_, for CellAt: kept
    // as the waiting keys are drawn, so the hot path that writes cells pays nothing for it. 0
    // where DrawText drew over the cells.
    mutable std::vector<uint64_t> drawn_;
    // Columns of each strip that may hold waiting cells (Lo > Hi: none), so bringing a strip up
    // to date looks only at what was written since.
    struct PendingSpan {
        int Lo, Hi;
    };
    mutable std::vector<PendingSpan> stripPending_;
    // 1 when a strip's waiting cells have been painted straight into a device and none was
    // written before the next TakeDirty: painted again, they are drawn into the strip once and
    // copied from then on.
    mutable std::vector<uint8_t> stripShown_;
    // Columns of each strip written since the last TakeDirty, drawn yet or not.
    std::vector<PendingSpan> stripUnreported_;
    // Columns of each screen row changed in place: moved pixels, or drawn all at once.
    std::vector<PendingSpan> marked_;
    // Screen rows changed across their whole width.
    PendingSpan markedRows_ = NoSpan;
    // Lines scrolled across the whole width since the last TakeDirty, counted up to rows_.
    int scrolled_ = 0;
    // scrolled_ at the last TakeDirty, which is what the next repaint shows.
    int scrolledShown_ = 0;
    static constexpr PendingSpan NoSpan{1 << 30, -1};
    static void Widen(PendingSpan& p, int c1, int c2) {
        if (c1 < p.Lo) p.Lo = c1;
        if (c2 > p.Hi) p.Hi = c2;
    }
    void AddPending(int strip, int c1, int c2) {
        Widen(stripPending_[size_t(strip)], c1, c2);
        Widen(stripUnreported_[size_t(strip)], c1, c2);
    }
    ScreenFont placement_;
    CharMapTable charMap_;
    mutable std::vector<Mask> masks_;  // [style * 256 + byte]

    // Direct-mapped cache of fully drawn cells.
    int cacheBits_ = 0;
    mutable std::vector<uint64_t> cacheKeys_;
    std::unique_ptr<QRgb[]> cachePixels_;  // left uninitialised: only slots with a key are read
    size_t cacheCapacity_ = 0;
};

}  // namespace plotwyn
