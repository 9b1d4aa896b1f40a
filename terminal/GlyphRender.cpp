#include "terminal/GlyphRender.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace plotwyn {

namespace {

// Arms of a box-drawing character: 0 none, 1 single, 2 double line, two bits each.
struct Arms {
    int Up, Down, Left, Right;
};

constexpr uint8_t ArmBits(int up, int down, int left, int right) {
    return uint8_t(up << 6 | down << 4 | left << 2 | right);
}

// The box-drawing characters of the code page, U+2500..U+256C (0 where the page has none).
uint8_t BoxArms(char16_t cp) {
    switch (cp) {
        case 0x2500:
            return ArmBits(0, 0, 1, 1);  // ─
        case 0x2502:
            return ArmBits(1, 1, 0, 0);  // │
        case 0x250C:
            return ArmBits(0, 1, 0, 1);  // ┌
        case 0x2510:
            return ArmBits(0, 1, 1, 0);  // ┐
        case 0x2514:
            return ArmBits(1, 0, 0, 1);  // └
        case 0x2518:
            return ArmBits(1, 0, 1, 0);  // ┘
        case 0x251C:
            return ArmBits(1, 1, 0, 1);  // ├
        case 0x2524:
            return ArmBits(1, 1, 1, 0);  // ┤
        case 0x252C:
            return ArmBits(0, 1, 1, 1);  // ┬
        case 0x2534:
            return ArmBits(1, 0, 1, 1);  // ┴
        case 0x253C:
            return ArmBits(1, 1, 1, 1);  // ┼
        case 0x2550:
            return ArmBits(0, 0, 2, 2);  // ═
        case 0x2551:
            return ArmBits(2, 2, 0, 0);  // ║
        case 0x2552:
            return ArmBits(0, 1, 0, 2);  // ╒
        case 0x2553:
            return ArmBits(0, 2, 0, 1);  // ╓
        case 0x2554:
            return ArmBits(0, 2, 0, 2);  // ╔
        case 0x2555:
            return ArmBits(0, 1, 2, 0);  // ╕
        case 0x2556:
            return ArmBits(0, 2, 1, 0);  // ╖
        case 0x2557:
            return ArmBits(0, 2, 2, 0);  // ╗
        case 0x2558:
            return ArmBits(1, 0, 0, 2);  // ╘
        case 0x2559:
            return ArmBits(2, 0, 0, 1);  // ╙
        case 0x255A:
            return ArmBits(2, 0, 0, 2);  // ╚
        case 0x255B:
            return ArmBits(1, 0, 2, 0);  // ╛
        case 0x255C:
            return ArmBits(2, 0, 1, 0);  // ╜
        case 0x255D:
            return ArmBits(2, 0, 2, 0);  // ╝
        case 0x255E:
            return ArmBits(1, 1, 0, 2);  // ╞
        case 0x255F:
            return ArmBits(2, 2, 0, 1);  // ╟
        case 0x2560:
            return ArmBits(2, 2, 0, 2);  // ╠
        case 0x2561:
            return ArmBits(1, 1, 2, 0);  // ╡
        case 0x2562:
            return ArmBits(2, 2, 1, 0);  // ╢
        case 0x2563:
            return ArmBits(2, 2, 2, 0);  // ╣
        case 0x2564:
            return ArmBits(0, 1, 2, 2);  // ╤
        case 0x2565:
            return ArmBits(0, 2, 1, 1);  // ╥
        case 0x2566:
            return ArmBits(0, 2, 2, 2);  // ╦
        case 0x2567:
            return ArmBits(1, 0, 2, 2);  // ╧
        case 0x2568:
            return ArmBits(2, 0, 1, 1);  // ╨
        case 0x2569:
            return ArmBits(2, 0, 2, 2);  // ╩
        case 0x256A:
            return ArmBits(1, 1, 2, 2);  // ╪
        case 0x256B:
            return ArmBits(2, 2, 1, 1);  // ╫
        case 0x256C:
            return ArmBits(2, 2, 2, 2);  // ╬
        default:
            return 0;
    }
}

// Three stroke bands across one axis of the cell: the outer strokes of a double line (A, B)
// with the single line (S) between them, so single and double lines meet on the same centre.
struct Bands {
    int A, S, B, T;  // starts of the bands, and their thickness
    int AEnd() const { return A + T; }
    int SEnd() const { return S + T; }
    int BEnd() const { return B + T; }
};

Bands BandsFor(int length, int t) {
    const int a = (length - 3 * t) / 2;
    return {a, a + t, a + 2 * t, t};
}

class Coverage {
  public:
    Coverage(uint8_t* out, int w, int h) : out_(out), w_(w), h_(h) {}
    void Fill(int x0, int y0, int x1, int y1, uint8_t value = 255) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, w_);
        y1 = std::min(y1, h_);
        for (int y = y0; y < y1; ++y)
            std::memset(out_ + size_t(y) * size_t(w_) + size_t(x0), value,
                        size_t(std::max(0, x1 - x0)));
    }

  private:
    uint8_t* out_;
    int w_, h_;
};

// One axis of a box-drawing character: the strokes of the two arms along it (`before` is up or
// left, `after` down or right), given the levels of the arms across it. `draw(from, to, band
// start)` paints one stroke segment along the axis.
template <typename Draw>
void DrawAxis(int before, int after, int acrossBefore, int acrossAfter, const Bands& along,
              const Bands& across, int length, Draw draw) {
    const int level = std::max(before, after);
    if (!level) return;
    const int acrossLevel = std::max(acrossBefore, acrossAfter);
    const bool through = before && after;
    const bool acrossThrough = acrossBefore && acrossAfter;
    struct Stroke {
        int Start;
        int Side;  // level of the across arm on this stroke's side
    };
    Stroke strokes[2];
    int count = 0;
    if (level == 1) {
        strokes[count++] = {along.S, 0};
    } else {
        strokes[count++] = {along.A, acrossBefore};
        strokes[count++] = {along.B, acrossAfter};
    }
    for (int i = 0; i < count; ++i) {
        const Stroke& s = strokes[i];
        // Where the first arm stops and the second starts.
        int stop, start;
        if (level == 1 && through) {
            stop = length;
            start = 0;
        } else if (acrossLevel <= 1) {
            stop = across.SEnd();
            start = across.S;
        } else if (level == 1) {
            // A single line into a double one: to its near stroke where the double line runs
            // through, across both where it turns.
            stop = acrossThrough ? across.AEnd() : across.BEnd();
            start = acrossThrough ? across.B : across.A;
        } else {
            // Double into double: the stroke on a side where the other line has an arm turns
            // into that arm's near stroke; the other stroke runs on to the far one.
            stop = s.Side ? across.AEnd() : across.BEnd();
            start = s.Side ? across.B : across.A;
        }
        if (before) draw(0, stop, s.Start);
        if (after) draw(start, length, s.Start);
    }
}

void DrawBox(uint8_t arms, int w, int h, uint8_t* out) {
    const Arms a{arms >> 6 & 3, arms >> 4 & 3, arms >> 2 & 3, arms & 3};
    // One pixel for ordinary cells, thicker in big ones; three strokes must fit either way.
    int t = std::max(1, std::min(w, h) / 9);
    while (t > 1 && 3 * t > std::min(w, h)) --t;
    const Bands xs = BandsFor(w, t);
    const Bands ys = BandsFor(h, t);
    Coverage cov(out, w, h);
    DrawAxis(a.Up, a.Down, a.Left, a.Right, xs, ys, h,
             [&](int from, int to, int x) { cov.Fill(x, from, x + t, to); });
    DrawAxis(a.Left, a.Right, a.Up, a.Down, ys, xs, w,
             [&](int from, int to, int y) { cov.Fill(from, y, to, y + t); });
}

QFont StyledFont(const QFont& base, uint8_t style) {
    QFont f = base;
    f.setBold(style & StyleBold);
    f.setItalic(style & StyleItalic);
    f.setUnderline(style & StyleUnderline);
    f.setStrikeOut(style & StyleStrikeOut);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return f;
}

// A drawing area with room around the cell, so ink that leaves the cell can be seen and
// brought back. Kept between calls: a preview or a font change renders hundreds of glyphs.
struct Canvas {
    QImage Image;
    int MarginX = 0, MarginY = 0;

    void Prepare(int w, int h) {
        MarginX = w + 40;  // room for the largest glyph offset and an overhang of one cell
        MarginY = h + 40;
        const QSize size(w + 2 * MarginX, h + 2 * MarginY);
        if (Image.size() != size) Image = QImage(size, QImage::Format_RGB32);
        Image.fill(qRgb(0, 0, 0));
    }
    int Coverage(int x, int y) const {
        const QRgb c = reinterpret_cast<const QRgb*>(Image.constScanLine(y))[x];
        return (qRed(c) + qGreen(c) + qBlue(c) + 1) / 3;
    }
    // Inked rectangle, empty when there is no ink.
    QRect Ink() const {
        int left = Image.width(), right = -1, top = Image.height(), bottom = -1;
        for (int y = 0; y < Image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
            int first = -1, last = -1;
            for (int x = 0; x < Image.width(); ++x)
                if (line[x] & 0xFFFFFF) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first < 0) continue;
            left = std::min(left, first);
            right = std::max(right, last);
            top = std::min(top, y);
            bottom = y;
        }
        return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }
};

Canvas& Scratch() {
    thread_local Canvas canvas;
    return canvas;
}

int TextFlags(const ScreenFont& p) {
    int flags = Qt::TextSingleLine | Qt::TextDontClip;
    flags |= p.AutoCentreX ? Qt::AlignHCenter : Qt::AlignLeft;
    flags |= p.AutoCentreY ? Qt::AlignVCenter : Qt::AlignTop;
    return flags;
}

// The box a glyph is drawn in, in cell coordinates.
QRect TextBox(const ScreenFont& p, int w, int h) {
    return {p.AutoCentreX ? 0 : p.CellOffsetX, p.AutoCentreY ? 0 : p.CellOffsetY, w, h};
}

// Draws `text` as the cell would, with the cell's top-left corner at (dx, dy) of the canvas
// and an extra transform applied around the glyph.
void DrawText(QImage& img, const QFont& font, const ScreenFont& p, int w, int h, QPointF at,
              qreal sx, qreal sy, QPointF from, const QString& text) {
    QPainter painter(&img);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255));
    painter.translate(at);
    painter.scale(sx, sy);
    painter.translate(-from);
    painter.drawText(TextBox(p, w, h), TextFlags(p), text);
}

// Renders a glyph of the font and keeps its ink inside the cell.
void DrawFontGlyph(const ScreenFont& p, char16_t cp, uint8_t style, int w, int h, uint8_t* out) {
    Canvas& c = Scratch();
    c.Prepare(w, h);
    const QFont font = StyledFont(p.Font, style & (StyleBold | StyleItalic));
    const QString text(QChar(static_cast<ushort>(cp)));
    const QPointF origin(c.MarginX, c.MarginY);
    DrawText(c.Image, font, p, w, h, origin, 1, 1, {}, text);
    const QRect ink = c.Ink().translated(-c.MarginX, -c.MarginY);
    if (ink.isEmpty()) return;
    if (ink.left() < 0 || ink.top() < 0 || ink.right() >= w || ink.bottom() >= h) {
        // Move the ink back into the cell, shrinking it only when it is larger than the cell.
        const qreal sx = std::min<qreal>(1, qreal(w) / ink.width());
        const qreal sy = std::min<qreal>(1, qreal(h) / ink.height());
        const qreal left = std::clamp<qreal>(ink.left(), 0, w - ink.width() * sx);
        const qreal top = std::clamp<qreal>(ink.top(), 0, h - ink.height() * sy);
        c.Image.fill(qRgb(0, 0, 0));
        DrawText(c.Image, font, p, w, h, origin + QPointF(left, top), sx, sy,
                 QPointF(ink.left(), ink.top()), text);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * size_t(w) + size_t(x)] =
                uint8_t(c.Coverage(c.MarginX + x, c.MarginY + y));
}

// Underline or strike-out across the whole cell, at the rows where the font puts it; a line
// that would fall outside the cell is moved to its edge.
void DrawDecoration(const ScreenFont& p, uint8_t decoration, int w, int h, uint8_t* out) {
    Canvas& c = Scratch();
    c.Prepare(w, h);
    DrawText(c.Image, StyledFont(p.Font, decoration), p, w, h, QPointF(c.MarginX, c.MarginY), 1, 1,
             {}, QStringLiteral(" "));
    QRect ink = c.Ink();
    int rowsTop, rowsBottom;
    std::vector<uint8_t> strength;
    if (ink.isEmpty()) {
        // The font draws no line under a blank: take it from the metrics.
        const QFontMetrics fm(StyledFont(p.Font, 0));
        const int top = p.AutoCentreY ? (h - fm.height()) / 2 : p.CellOffsetY;
        const int thick = std::max(1, fm.lineWidth());
        const int y = decoration & StyleUnderline ? top + fm.ascent() + fm.underlinePos()
                                                  : top + fm.ascent() - fm.strikeOutPos();
        rowsTop = y;
        rowsBottom = y + thick - 1;
        strength.assign(size_t(thick), 255);
    } else {
        rowsTop = ink.top() - c.MarginY;
        rowsBottom = ink.bottom() - c.MarginY;
        for (int y = ink.top(); y <= ink.bottom(); ++y) {
            int most = 0;
            for (int x = ink.left(); x <= ink.right(); ++x) most = std::max(most, c.Coverage(x, y));
            strength.push_back(uint8_t(most));
        }
    }
    const int rows = std::min(rowsBottom - rowsTop + 1, h);
    int first = std::clamp(rowsTop, 0, h - rows);
    for (int i = 0; i < rows; ++i) {
        uint8_t* line = out + size_t(first + i) * size_t(w);
        for (int x = 0; x < w; ++x) line[x] = std::max(line[x], strength[size_t(i)]);
    }
}

}  // namespace

bool DrawJoinedGlyph(char16_t cp, int w, int h, uint8_t* out) {
    const uint8_t arms = BoxArms(cp);
    const bool block = cp == 0x2580 || cp == 0x2584 || cp == 0x2588 || cp == 0x258C ||
                       cp == 0x2590 || (cp >= 0x2591 && cp <= 0x2593);
    if (w < 1 || h < 1 || (!arms && !block)) return false;
    std::memset(out, 0, size_t(w) * size_t(h));
    if (arms) {
        DrawBox(arms, w, h, out);
        return true;
    }
    Coverage cov(out, w, h);
    switch (cp) {
        case 0x2588:
            cov.Fill(0, 0, w, h);
            break;  // █
        case 0x2580:
            cov.Fill(0, 0, w, h / 2);
            break;  // ▀
        case 0x2584:
            cov.Fill(0, h / 2, w, h);
            break;  // ▄
        case 0x258C:
            cov.Fill(0, 0, w / 2, h);
            break;  // ▌
        case 0x2590:
            cov.Fill(w / 2, 0, w, h);
            break;  // ▐
        default:
            // Shades ░ ▒ ▓: dots in the text colour, one pixel in four, every other one, three
            // in four.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool corner = x % 2 == 0 && y % 2 == 0;
                    const bool on = cp == 0x2591   ? corner
                                    : cp == 0x2592 ? (x + y) % 2 == 0
                                                   : !corner;
                    out[size_t(y) * size_t(w) + size_t(x)] = on ? 255 : 0;
                }
            break;
    }
    return true;
}

bool RenderGlyph(const ScreenFont& placement, char16_t cp, uint8_t style, int w, int h,
                 uint8_t* out) {
    if (w < 1 || h < 1) return false;
    const size_t n = size_t(w) * size_t(h);
    std::memset(out, 0, n);
    if (!DrawJoinedGlyph(cp, w, h, out) && cp != u' ')
        DrawFontGlyph(placement, cp, style, w, h, out);
    // Bold text may carry a heavier line.
    const uint8_t bold = style & StyleBold;
    if (style & StyleUnderline) DrawDecoration(placement, StyleUnderline | bold, w, h, out);
    if (style & StyleStrikeOut) DrawDecoration(placement, StyleStrikeOut | bold, w, h, out);
    return std::any_of(out, out + n, [](uint8_t v) { return v != 0; });
}

}  // namespace plotwyn
