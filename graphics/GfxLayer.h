#pragma once
#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

class QPainter;

namespace plotwyn {

/// The graphics layer over the text: ARGB pixels in which black is stored fully transparent,
/// so see-through comes with the pixels and needs no separate mask pass. Every other colour
/// is stored opaque. The drawing primitives clip whatever falls outside the layer.
class GfxLayer {
  public:
    GfxLayer();

    /// Resizes to width x height pixels, all see-through.
    void Resize(int width, int height);
    int GfxWidth() const { return image_.width(); }
    int GfxHeight() const { return image_.height(); }

    /// Ink colour stored as blue x 65536 + green x 256 + red, and the line width.
    uint32_t Ink = 0x0000FF;
    int32_t LineWidth = 1;
    int32_t PenX = 0, PenY = 0;
    /// Fill colour (same layout as Ink): the ink only while a flood fill runs, else black.
    uint32_t BrushColour = 0;

    /// The layer is shown over the text.
    bool Visible = false;

    /// Blackens (makes see-through) the rectangle with both corners included.
    void GfxClear(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    /// Sets the ink with each component clamped to 0..255, and the line width as given.
    void GfxInk(int32_t red, int32_t green, int32_t blue, int32_t width);
    /// Moves the pen to (x1, y1) and draws a line in the ink to (x2, y2).
    void GfxLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    /// Sets the pen position.
    void GfxMoveTo(int32_t x, int32_t y);
    /// Draws a line in the ink from the pen position to (x, y), which becomes the pen position.
    void GfxDrawTo(int32_t x, int32_t y);
    /// Sets one pixel to the ink colour.
    void GfxPlot(int32_t x, int32_t y);
    /// Arc of the ellipse inscribed in the rectangle, from bearing `start` clockwise to bearing
    /// `end` (degrees, 0 = straight up).
    void GfxArc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float start, float end);
    /// Border flood fill with the ink, bounded by pixels of exactly the ink colour.
    void GfxFill(int32_t x, int32_t y);
    /// Shifts the rectangle's content by (dx, dy); the strips left behind become see-through.
    void GfxScroll(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy);

    /// Makes the layer visible.
    void ShowLayer();
    /// See-through is part of the pixels here, so there is nothing to recompute.
    void RebuildMask() {}
    /// Clears the whole layer and hides it.
    void ClearLayer();

    /// Stored pixel at (x, y): 0 (see-through) for black and for anything outside the layer.
    QRgb PixelAt(int x, int y) const;
    /// The stored form of a colour in the Ink layout: black is transparent, the rest opaque.
    static QRgb StoredColour(uint32_t bgr);

    const QImage& Image() const { return image_; }
    /// Direct access to the pixels; the layer then counts as holding something.
    QImage& Image() {
        inked_ = true;
        return image_;
    }
    /// Some pixel may be other than see-through: false only while nothing has been drawn in a
    /// colour since the whole layer was last cleared.
    bool Inked() const { return inked_; }
    /// Paints the visible layer's pixels in `clip` at `origin`.
    void Paint(QPainter& painter, QPoint origin, const QRect& clip) const;
    /// The area changed since the last call (also set when visibility changes).
    QRect TakeDirty();
    /// True when something was drawn since the last TakeDirty.
    bool HasDirty() const { return !dirty_.isEmpty(); }
    void MarkDirty(const QRect& r) { dirty_ |= r; }

  private:
    /// One-pixel line, both ends included, clipped to the layer.
    void ThinLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
    void DrawSegment(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
    void FillRect64(int64_t left, int64_t top, int64_t right, int64_t bottom, QRgb colour);
    /// A drawing command is about to put the ink on the layer.
    void NoteInk() {
        if (StoredColour(Ink) != 0) inked_ = true;
    }
    /// Width handed to the pen: below 1 is the 1-pixel cosmetic pen, huge widths are capped.
    int EffectiveWidth() const;

    QImage image_;
    QRect dirty_;
    bool inked_ = false;
    std::vector<int32_t> fillStack_;
};

}  // namespace plotwyn
