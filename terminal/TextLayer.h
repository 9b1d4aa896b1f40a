#pragma once
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "terminal/CharMap.h"

class QPainter;

namespace plotwyn {

/// Font style bits of a cell (the text attributes bold, italic, underline, strike-out).
enum StyleBits : uint8_t { StyleBold = 1, StyleItalic = 2, StyleUnderline = 4, StyleStrikeOut = 8 };

/// How glyphs sit in their cells: the screen font and the placement settings.
struct GlyphPlacement {
    QFont Font;
    int OffsetX = 0;
    int OffsetY = 0;
    bool CentreX = false;
    bool CentreY = false;
};

/// Pixels of the text layer. Each text row is a strip of CellHeight pixel lines; a row order
/// table maps screen rows to strips, so a full-width scroll rotates the table and clears one
/// strip instead of moving the picture. Glyphs are rendered once into coverage masks, and fully
/// drawn cells are cached by (byte, style, colours), so most cells cost a few short copies.
/// Cell coordinates here are 0-based; anything outside the grid is ignored.
class TextLayer {
  public:
    TextLayer();

    /// Sizes the layer to cols x rows cells of cellW x cellH pixels and blanks it to black.
    void Resize(int cols, int rows, int cellW, int cellH);
    /// Sets the font and glyph placement; drops every rendered glyph.
    void SetPlacement(const GlyphPlacement& placement);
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
    void DrawCell(int col, int row, uint8_t b, uint8_t style, QRgb fg, QRgb bg);
    /// Fills cells c1..c2 x r1..r2 (inclusive, already ordered and clamped) with `colour`.
    void FillCells(int c1, int r1, int c2, int r2, QRgb colour);
    /// Moves rows r1+1..r2 up one row (dir +1) or r1..r2-1 down (dir -1) within columns
    /// c1..c2 and fills the vacated row with `colour`. Arguments ordered and clamped.
    void ScrollRows(int c1, int r1, int c2, int r2, int dir, QRgb colour);
    /// Shifts cells c1+1..c2 left (dir -1) or c1..c2-1 right (dir +1) on `row` and fills the
    /// vacated cell with `colour`. Arguments ordered and clamped.
    void ShiftCells(int c1, int c2, int row, int dir, QRgb colour);
    /// Draws a string of text at pixel (x, y) in the given style (used for the start-up hint).
    void DrawText(int x, int y, const QString& text, uint8_t style, QRgb fg, QRgb bg);

    /// Paints the layer with its top-left corner at `origin`, only what lies in `clip`.
    void Paint(QPainter& painter, QPoint origin, const QRect& clip) const;
    /// The layer as one image, rows in screen order.
    QImage ToImage() const;
    /// Colour of one pixel in screen coordinates (for tests and probes).
    QRgb PixelAt(int x, int y) const;

    /// The area changed since the last call, in layer pixels; empty when nothing changed.
    QRect TakeDirty();

  private:
    struct Mask {
        bool Ready = false;
        bool Blank = true;
        std::vector<uint8_t> Coverage;
    };
    // What a strip is known to hold: every pixel at x >= Extent is `Colour`. Clearing a strip
    // after a scroll then touches only the part that text was written to.
    struct Strip {
        int Extent = 0;
        QRgb Colour = 0;
    };
    const Mask& GlyphMask(uint8_t b, uint8_t style);
    // Pixel lines are reached through the raw buffer: QImage::scanLine checks for sharing on
    // every call, which costs more than drawing a cell.
    QRgb* StripBase(int row) {
        return bits_ + size_t(order_[size_t(row)]) * size_t(cellH_) * stride_;
    }
    QRgb* Line(int row, int y) { return StripBase(row) + size_t(y) * stride_; }
    const QRgb* Line(int row, int y) const {
        return bits_ + (size_t(order_[size_t(row)]) * size_t(cellH_) + size_t(y)) * stride_;
    }
    Strip& StripOf(int row) { return strips_[size_t(order_[size_t(row)])]; }
    /// Fills pixels x0..x1-1 of a row's strip, skipping what is known to hold `colour`.
    void FillStripSpan(int row, int x0, int x1, QRgb colour);
    /// Fills pixels x0..x1-1 on every line of a strip.
    void FillLines(QRgb* base, int x0, int x1, QRgb colour);
    void MarkRows(int r1, int r2) {
        if (r1 < dirtyTop_) dirtyTop_ = r1;
        if (r2 > dirtyBottom_) dirtyBottom_ = r2;
    }
    void ResetCaches();

    int cols_ = 0, rows_ = 0, cellW_ = 1, cellH_ = 1;
    QImage pixels_;
    QRgb* bits_ = nullptr;
    size_t stride_ = 0;  // in pixels
    std::vector<int> order_;
    std::vector<Strip> strips_;  // by strip, not by screen row
    GlyphPlacement placement_;
    CharMapTable charMap_;
    std::vector<Mask> masks_;  // [style * 256 + byte]

    // Direct-mapped cache of fully drawn cells.
    int cacheBits_ = 0;
    std::vector<uint64_t> cacheKeys_;
    std::unique_ptr<QRgb[]> cachePixels_;  // left uninitialised: only slots with a key are read
    size_t cacheCapacity_ = 0;

    int dirtyTop_ = 1 << 30, dirtyBottom_ = -1;
};

}  // namespace plotwyn
