#include "graphics/GfxLayer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace plotwyn {

namespace {

// Ellipse rectangles within this range go to the drawing library as they are; beyond it the
// raster engine's fixed-point coordinates overflow, so we flatten and clip the arc ourselves.
constexpr int64_t kArcDirectLimit = 1 << 15;

/// Widens the axis by one pixel on the side of the larger coordinate, so both given corners
/// fall inside the half-open range [lo, hi).
void WidenAxis(int64_t a, int64_t b, int64_t& lo, int64_t& hi) {
    if (b > a)
        ++b;
    else
        ++a;
    lo = std::min(a, b);
    hi = std::max(a, b);
}

/// Liang-Barsky: clips the segment to the box; false when nothing of it is inside.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double left, double top,
                 double right, double bottom) {
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const double ox = x1, oy = y1;
    x1 = ox + t0 * dx;
    y1 = oy + t0 * dy;
    x2 = ox + t1 * dx;
    y2 = oy + t1 * dy;
    return true;
}

/// The ray from the ellipse centre toward a bearing, as the truncated direction point offset.
void BearingDirection(float bearing, int64_t& ux, int64_t& uy) {
    const long double pi = std::numbers::pi_v<long double>;
    const float phi = float(static_cast<long double>(bearing) * pi / 180 - pi / 2);
    ux = static_cast<int64_t>(std::trunc(1000 * std::cos(static_cast<long double>(phi))));
    uy = static_cast<int64_t>(std::trunc(1000 * std::sin(static_cast<long double>(phi))));
}

/// The part of `area` covered by the box around two corners widened by `pad` on every side.
/// The box is clipped while still in floating point: its own edges may lie anywhere.
QRect BoundsOf(double x1, double y1, double x2, double y2, double pad, const QRect& area) {
    const auto edge = [](double v, int lo, int hi) {
        return int(std::clamp(v, lo - 1.0, hi + 1.0));
    };
    const int l = edge(std::floor(std::min(x1, x2) - pad), area.left(), area.right());
    const int t = edge(std::floor(std::min(y1, y2) - pad), area.top(), area.bottom());
    const int r = edge(std::ceil(std::max(x1, x2) + pad), area.left(), area.right());
    const int b = edge(std::ceil(std::max(y1, y2) + pad), area.top(), area.bottom());
    return QRect(QPoint(l, t), QPoint(r, b)) & area;
}

}  // namespace

GfxLayer::GfxLayer() {
    Resize(800, 456);
}

void GfxLayer::Resize(int width, int height) {
    image_ = QImage(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    dirty_ = image_.rect();
    inked_ = false;
}

QRgb GfxLayer::StoredColour(uint32_t bgr) {
    if ((bgr & 0xFFFFFF) == 0) return 0;
    return 0xFF000000u | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

QRgb GfxLayer::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return 0;
    return reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x];
}

void GfxLayer::FillRect64(int64_t left, int64_t top, int64_t right, int64_t bottom, QRgb colour) {
    const int64_t l = std::max<int64_t>(left, 0), t = std::max<int64_t>(top, 0);
    const int64_t r = std::min<int64_t>(right, image_.width());
    const int64_t b = std::min<int64_t>(bottom, image_.height());
    if (l >= r || t >= b) return;
    for (int64_t y = t; y < b; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(int(y)));
        std::fill(line + l, line + r, colour);
    }
    dirty_ |= QRect(int(l), int(t), int(r - l), int(b - t));
}

void GfxLayer::GfxClear(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    BrushColour = 0;
    int64_t l, r, t, b;
    WidenAxis(x1, x2, l, r);
    WidenAxis(y1, y2, t, b);
    FillRect64(l, t, r, b, 0);
    if (l <= 0 && t <= 0 && r >= image_.width() && b >= image_.height()) inked_ = false;
}

void GfxLayer::GfxInk(int32_t red, int32_t green, int32_t blue, int32_t width) {
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    Ink = uint32_t(blue) << 16 | uint32_t(green) << 8 | uint32_t(red);
    LineWidth = width;
}

int GfxLayer::EffectiveWidth() const {
    // Below 1 is the library's cosmetic 1-pixel pen. A pen twice the layer's width plus height
    // already covers the whole layer from any point on it, so wider ones gain nothing but
    // coordinates the raster engine cannot hold.
    if (LineWidth < 1) return 0;
    const int cap = 2 * (image_.width() + image_.height()) + 2;
    return std::min<int>(LineWidth, cap);
}

namespace {

// Products of two 33-bit coordinate spans need more than 64 bits.
__extension__ typedef __int128 Int128;

/// Floor division, divisor positive.
Int128 FloorDiv(Int128 a, Int128 b) {
    Int128 q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}

}  // namespace

void GfxLayer::ThinLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    // Bresenham over the whole line, both ends included, but stepping only through the part
    // on the layer: the first visible step is found in closed form, so the work is bounded
    // by the layer's size whatever the coordinates.
    const bool steep = (y2 > y1 ? y2 - y1 : y1 - y2) > (x2 > x1 ? x2 - x1 : x1 - x2);
    const int64_t u1 = steep ? y1 : x1, v1 = steep ? x1 : y1;
    const int64_t du = steep ? y2 - y1 : x2 - x1, dv = steep ? x2 - x1 : y2 - y1;
    const int64_t su = du >= 0 ? 1 : -1, sv = dv >= 0 ? 1 : -1;
    const int64_t adu = du >= 0 ? du : -du, adv = dv >= 0 ? dv : -dv;
    const int64_t uLimit = steep ? image_.height() : image_.width();
    const int64_t vLimit = steep ? image_.width() : image_.height();
    // Step i sits at u = u1 + su * i and v = v1 + sv * k(i), k(i) = floor((2 i adv + adu) / 2 adu).
    int64_t iLo = 0, iHi = adu;
    if (su > 0) {
        iLo = std::max(iLo, -u1);
        iHi = std::min(iHi, uLimit - 1 - u1);
    } else {
        iLo = std::max(iLo, u1 - uLimit + 1);
        iHi = std::min(iHi, u1);
    }
    const int64_t kLo = std::max<int64_t>(0, sv > 0 ? -v1 : v1 - vLimit + 1);
    const int64_t kHi = std::min<int64_t>(adv, sv > 0 ? vLimit - 1 - v1 : v1);
    if (kLo > kHi || iLo > iHi) return;
    const Int128 twoU = Int128(adu) * 2, twoV = Int128(adv) * 2;
    if (adv == 0) {
        if (kLo > 0) return;
    } else {
        // First i with k(i) >= kLo, last i with k(i) <= kHi.
        const Int128 first = -FloorDiv(-(twoU * kLo - adu), twoV);
        const Int128 last = FloorDiv(twoU * (Int128(kHi) + 1) - adu - 1, twoV);
        iLo = int64_t(std::max<Int128>(iLo, first));
        iHi = int64_t(std::min<Int128>(iHi, last));
        if (iLo > iHi) return;
    }
    const Int128 acc = twoV * iLo + adu;
    const int64_t k = int64_t(twoU == 0 ? 0 : acc / twoU);
    int64_t r = int64_t(twoU == 0 ? 0 : acc % twoU);
    const int64_t twoU64 = 2 * adu, twoV64 = 2 * adv;
    const QRgb colour = StoredColour(Ink);
    // Walk the pixels by offset: one step along the major axis each time, one more along the
    // minor axis when the error term says so.
    auto* const pixels = reinterpret_cast<QRgb*>(image_.bits());
    const int64_t line = image_.bytesPerLine() / int64_t(sizeof(QRgb));
    const int64_t uStart = u1 + su * iLo, vStart = v1 + sv * k;
    int64_t at = steep ? uStart * line + vStart : vStart * line + uStart;
    const int64_t major = steep ? su * line : su, minor = steep ? sv : sv * line;
    for (int64_t i = iLo; i <= iHi; ++i) {
        pixels[at] = colour;
        at += major;
        r += twoV64;
        if (r >= twoU64) {
            r -= twoU64;
            at += minor;
        }
    }
    const int64_t ua = uStart, ub = u1 + su * iHi;
    const Int128 accB = twoV * iHi + adu;
    const int64_t va = v1 + sv * int64_t(twoU == 0 ? 0 : (twoV * iLo + adu) / twoU);
    const int64_t vb = v1 + sv * int64_t(twoU == 0 ? 0 : accB / twoU);
    const int64_t xa = steep ? va : ua, ya = steep ? ua : va;
    const int64_t xb = steep ? vb : ub, yb = steep ? ub : vb;
    dirty_ |= QRect(QPoint(int(std::min(xa, xb)), int(std::min(ya, yb))),
                    QPoint(int(std::max(xa, xb)), int(std::max(ya, yb))));
}

void GfxLayer::DrawSegment(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    NoteInk();
    const int w = EffectiveWidth();
    if (w <= 1) {
        ThinLine(x1, y1, x2, y2);
        return;
    }
    // Whatever lies farther outside than this cannot reach a pixel of the layer.
    const int64_t m = int64_t(w) + 2;
    const int64_t left = -m, top = -m, right = image_.width() + m, bottom = image_.height() + m;
    const auto inside = [&](int64_t x, int64_t y) {
        return x >= left && x <= right && y >= top && y <= bottom;
    };
    double fx1 = double(x1), fy1 = double(y1), fx2 = double(x2), fy2 = double(y2);
    const bool whole = inside(x1, y1) && inside(x2, y2);
    if (!whole &&
        !ClipSegment(fx1, fy1, fx2, fy2, double(left), double(top), double(right), double(bottom)))
        return;
    QPainter p(&image_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(
        QPen(QColor::fromRgba(StoredColour(Ink)), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (whole)
        p.drawLine(QLine(int(x1), int(y1), int(x2), int(y2)));
    else
        p.drawLine(QLineF(fx1, fy1, fx2, fy2));
    dirty_ |= BoundsOf(fx1, fy1, fx2, fy2, w / 2.0 + 2, image_.rect());
}

void GfxLayer::GfxLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    PenX = x1;
    PenY = y1;
    GfxDrawTo(x2, y2);
}

void GfxLayer::GfxMoveTo(int32_t x, int32_t y) {
    PenX = x;
    PenY = y;
}

void GfxLayer::GfxDrawTo(int32_t x, int32_t y) {
    DrawSegment(PenX, PenY, x, y);
    PenX = x;
    PenY = y;
}

void GfxLayer::GfxPlot(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = StoredColour(Ink);
    NoteInk();
    dirty_ |= QRect(x, y, 1, 1);
}

void GfxLayer::GfxArc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float start, float end) {
    NoteInk();
    int64_t sx, sy, ex, ey;
    BearingDirection(start, sx, sy);
    BearingDirection(end, ex, ey);
    const double left = std::min(x1, x2), right = std::max(x1, x2);
    const double top = std::min(y1, y2), bottom = std::max(y1, y2);
    const double a = (right - left) / 2, b = (bottom - top) / 2;
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    // The library's arc angles are parametric (counter-clockwise, y up): the ray through a
    // direction point meets the ellipse at atan2(-uy * a, ux * b).
    const auto parametric = [&](int64_t ux, int64_t uy) {
        return std::atan2(-double(uy) * a, double(ux) * b) * 180 / std::numbers::pi;
    };
    // The arc runs from the end bearing's ray counter-clockwise to the start bearing's ray.
    const double from = parametric(ex, ey);
    double span = parametric(sx, sy) - from;
    while (span <= 1e-9) span += 360;
    if (span > 360) span = 360;

    const int w = EffectiveWidth();
    const double pad = w / 2.0 + 2;
    const QRect bounds = BoundsOf(left, top, right, bottom, pad, image_.rect());
    if (bounds.isEmpty()) return;

    QPainter p(&image_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(
        QPen(QColor::fromRgba(StoredColour(Ink)), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const auto fits = [](double v) { return v >= -kArcDirectLimit && v <= kArcDirectLimit; };
    if (fits(left) && fits(right) && fits(top) && fits(bottom)) {
        const QRectF rect(left, top, right - left, bottom - top);
        QPainterPath path;
        path.arcMoveTo(rect, from);
        path.arcTo(rect, from, span);
        p.drawPath(path);
        dirty_ |= bounds;
        return;
    }
    // Huge ellipse: flatten it to within a quarter pixel and draw only the pieces near the
    // layer. The step count is bounded (about 600,000 for the largest 32-bit ellipse).
    const double rmax = std::max(a, b);
    const double step = std::min(0.1, std::sqrt(2.0 / rmax));
    const double spanRad = span * std::numbers::pi / 180;
    const int64_t n = std::max<int64_t>(1, int64_t(std::ceil(spanRad / step)));
    const double dt = spanRad / double(n);
    const double m = w + 2;
    const double boxL = -m, boxT = -m, boxR = image_.width() + m, boxB = image_.height() + m;
    // Rotate the unit vector by dt each step instead of calling cos/sin per point.
    const double t0 = from * std::numbers::pi / 180;
    double c = std::cos(t0), s = std::sin(t0);
    const double cd = std::cos(dt), sd = std::sin(dt);
    double px = cx + a * c, py = cy - b * s;
    QPolygonF run;
    for (int64_t i = 1; i <= n; ++i) {
        double qx, qy;
        if (i == n) {
            qx = cx + a * std::cos(t0 + spanRad);
            qy = cy - b * std::sin(t0 + spanRad);
        } else {
            const double nc = c * cd - s * sd;
            s = s * cd + c * sd;
            c = nc;
            qx = cx + a * c;
            qy = cy - b * s;
        }
        double ax = px, ay = py, bx = qx, by = qy;
        if (ClipSegment(ax, ay, bx, by, boxL, boxT, boxR, boxB)) {
            if (run.isEmpty() || run.back() != QPointF(ax, ay)) {
                if (run.size() > 1) p.drawPolyline(run);
                run.clear();
                run << QPointF(ax, ay);
            }
            run << QPointF(bx, by);
        }
        px = qx;
        py = qy;
    }
    if (run.size() > 1) p.drawPolyline(run);
    dirty_ |= bounds;
}

void GfxLayer::GfxFill(int32_t x, int32_t y) {
    const int width = image_.width(), height = image_.height();
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const QRgb ink = StoredColour(Ink);
    if (PixelAt(x, y) == ink) return;
    BrushColour = Ink;
    NoteInk();
    // Scanline fill, 4-connected. Filled pixels take the border colour, so they stop the fill
    // themselves and no visited set is needed; the seed stack never outgrows the layer.
    auto row = [&](int yy) { return reinterpret_cast<QRgb*>(image_.scanLine(yy)); };
    int minX = x, maxX = x, minY = y, maxY = y;
    fillStack_.clear();
    fillStack_.push_back(x);
    fillStack_.push_back(y);
    while (!fillStack_.empty()) {
        const int sy = fillStack_.back();
        fillStack_.pop_back();
        const int sx = fillStack_.back();
        fillStack_.pop_back();
        QRgb* line = row(sy);
        if (line[sx] == ink) continue;
        int l = sx, r = sx;
        while (l > 0 && line[l - 1] != ink) --l;
        while (r + 1 < width && line[r + 1] != ink) ++r;
        std::fill(line + l, line + r + 1, ink);
        minX = std::min(minX, l);
        maxX = std::max(maxX, r);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= height) continue;
            const QRgb* other = row(ny);
            for (int i = l; i <= r; ++i) {
                if (other[i] == ink) continue;
                fillStack_.push_back(i);
                fillStack_.push_back(ny);
                while (i < r && other[i + 1] != ink) ++i;
            }
        }
    }
    BrushColour = 0;
    dirty_ |= QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

void GfxLayer::GfxScroll(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return;
    int64_t L, R, T, B;
    WidenAxis(x1, x2, L, R);
    WidenAxis(y1, y2, T, B);
    const int64_t ddx = dx, ddy = dy;
    // Source columns/rows and the strips left behind, right and bottom ends exclusive.
    const int64_t srcL = ddx >= 0 ? L : L - ddx, srcR = ddx >= 0 ? R - ddx : R;
    const int64_t srcT = ddy >= 0 ? T : T - ddy, srcB = ddy >= 0 ? B - ddy : B;
    // Strips stay inside the rectangle even when the shift is larger than it.
    const int64_t stripL = ddx >= 0 ? L : std::max(L, R + ddx);
    const int64_t stripR = ddx >= 0 ? std::min(R, L + ddx) : R;
    const int64_t stripT = ddy >= 0 ? T : std::max(T, B + ddy);
    const int64_t stripB = ddy >= 0 ? std::min(B, T + ddy) : B;

    const int64_t W = image_.width(), H = image_.height();
    if (srcL < srcR && srcT < srcB) {
        // Destination on the layer; pixels whose source lies off the layer come in see-through.
        const int64_t dL = std::max<int64_t>(srcL + ddx, 0), dR = std::min(srcR + ddx, W);
        const int64_t dT = std::max<int64_t>(srcT + ddy, 0), dB = std::min(srcB + ddy, H);
        if (dL < dR && dT < dB) {
            const int64_t cL = std::max<int64_t>(dL, ddx), cR = std::min(dR, W + ddx);
            const int64_t cT = std::max<int64_t>(dT, ddy), cB = std::min(dB, H + ddy);
            if (cL < cR && cT < cB) {
                const size_t bytes = size_t(cR - cL) * sizeof(QRgb);
                // Rows in the order that reads each source row before it is overwritten.
                const auto copyRow = [&](int64_t y) {
                    auto* dst = reinterpret_cast<QRgb*>(image_.scanLine(int(y))) + cL;
                    const auto* src =
                        reinterpret_cast<const QRgb*>(image_.constScanLine(int(y - ddy))) +
                        (cL - ddx);
                    std::memmove(dst, src, bytes);
                };
                if (ddy > 0)
                    for (int64_t y = cB - 1; y >= cT; --y) copyRow(y);
                else
                    for (int64_t y = cT; y < cB; ++y) copyRow(y);
                FillRect64(dL, dT, dR, cT, 0);
                FillRect64(dL, cB, dR, dB, 0);
                FillRect64(dL, cT, cL, cB, 0);
                FillRect64(cR, cT, dR, cB, 0);
            } else {
                FillRect64(dL, dT, dR, dB, 0);
            }
            dirty_ |= QRect(int(dL), int(dT), int(dR - dL), int(dB - dT));
        }
    }
    BrushColour = 0;
    if (ddx != 0) FillRect64(stripL, T, stripR, B, 0);
    if (ddy != 0) FillRect64(L, stripT, R, stripB, 0);
}

void GfxLayer::ShowLayer() {
    if (Visible) return;
    Visible = true;
    dirty_ = image_.rect();
}

void GfxLayer::ClearLayer() {
    image_.fill(Qt::transparent);
    if (Visible) dirty_ = image_.rect();
    Visible = false;
    BrushColour = 0;
    inked_ = false;
}

void GfxLayer::Paint(QPainter& painter, QPoint origin, const QRect& clip) const {
    // A layer that holds nothing but see-through pixels would blend to no effect.
    if (!Visible || !inked_) return;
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
