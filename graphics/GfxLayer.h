#pragma once
#include <QImage>
#include <QRect>
#include <cstdint>

class QPainter;

namespace plotwyn {

/// The graphics layer over the text: ARGB pixels in which black is stored fully transparent,
/// so see-through comes with the pixels and needs no separate mask pass.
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

    /// The layer is shown over the text.
    bool Visible = false;

    void GfxClear(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GfxInk(int32_t red, int32_t green, int32_t blue, int32_t width);
    /// Makes the layer visible.
    void ShowLayer() { Visible = true; }
    /// Clears the whole layer and hides it.
    void ClearLayer();

    const QImage& Image() const { return image_; }
    QImage& Image() { return image_; }
    /// Paints the visible layer's pixels in `clip` at `origin`.
    void Paint(QPainter& painter, QPoint origin, const QRect& clip) const;
    /// The area changed since the last call (also set when visibility changes).
    QRect TakeDirty();
    void MarkDirty(const QRect& r) { dirty_ |= r; }

private:
    QImage image_;
    QRect dirty_;
};

}  // namespace plotwyn
