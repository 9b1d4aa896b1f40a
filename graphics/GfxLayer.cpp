#include "graphics/GfxLayer.h"

#include <QPainter>
#include <algorithm>

namespace plotwyn {

GfxLayer::GfxLayer() { Resize(800, 456); }

void GfxLayer::Resize(int width, int height) {
    image_ = QImage(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    dirty_ = image_.rect();
}

void GfxLayer::GfxClear(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x2 > x1) ++x2; else ++x1;
    if (y2 > y1) ++y2; else ++y1;
    const QRect r = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                          QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1)) & image_.rect();
    if (r.isEmpty()) return;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(line + r.left(), line + r.right() + 1, 0u);
    }
    dirty_ |= r;
}

void GfxLayer::GfxInk(int32_t red, int32_t green, int32_t blue, int32_t width) {
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    Ink = uint32_t(blue) << 16 | uint32_t(green) << 8 | uint32_t(red);
    LineWidth = width;
}

void GfxLayer::ClearLayer() {
    image_.fill(Qt::transparent);
    if (Visible) dirty_ = image_.rect();
    Visible = false;
}

void GfxLayer::Paint(QPainter& painter, QPoint origin, const QRect& clip) const {
    if (!Visible) return;
    const QRect src = clip & image_.rect();
    if (src.isEmpty()) return;
    painter.drawImage(origin + src.topLeft(), image_, src);
}

QRect GfxLayer::TakeDirty() {
    QRect r = dirty_;
    dirty_ = QRect();
    return r;
}

}  // namespace plotwyn
