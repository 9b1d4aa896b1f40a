/*
 * Measures fonts, carries their sizes between points and pixels, and paints a sample sheet of
 * glyphs. UnitsOf marks the unit in use by sign, which FontDescription reads back through
 * InPoints, while FontIn takes a plain size and a flag. RenderFontPreview stands apart: it asks
 * RenderGlyph for each cell's coverage and blends that into the image itself.
 */
#include "settings/FontPreview.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "terminal/GlyphRender.h"

namespace plotwyn {

bool IsFixedPitch(const QString& family) {
    QFont font(family);
    // Without this, Qt could measure characters the family lacks in a substitute font.
    font.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(QStringLiteral("WMWMWM")) !=
        fm.horizontalAdvance(QStringLiteral("iiiiii")))
        return false;
    const int hash = fm.horizontalAdvance(QLatin1Char('#'));
    for (int c = 33; c <= 126; ++c)
        if (fm.horizontalAdvance(QLatin1Char(char(c))) != hash) return false;
    return true;
}

FontUnits UnitsOf(const QFont& font) {
    const QFontInfo info(font);
    // Qt returns -1 for the unit a font was not set in. A 12 pt font rendering at 16 px gives
    // {-16, 12}; the floor of 1 keeps both signs meaningful.
    if (font.pixelSize() > 0) return {font.pixelSize(), -std::max(1, info.pointSize())};
    return {-std::max(1, info.pixelSize()), std::max(1, font.pointSize())};
}

QFont FontIn(const QString& family, int32_t value, bool inPoints) {
    QFont font(family);
    if (inPoints)
        font.setPointSize(std::max(1, value));
    else
        font.setPixelSize(std::max(1, value));
    return font;
}

QString FontDescription(const QString& family, FontUnits units) {
    const int h = std::abs(units.Height), s = std::abs(units.Size);
    const QString size = units.InPoints() ? QStringLiteral("%1pt  (%2 px)").arg(s).arg(h)
                                          : QStringLiteral("%1px  (%2 pt)").arg(h).arg(s);
    return QStringLiteral("  ") + family + QStringLiteral("  ") + size;
}

QImage RenderFontPreview(const PreviewRequest& preview) {
    const int w = std::max(1, preview.CellWidth), h = std::max(1, preview.CellHeight);
    QImage img(32 * w + 33, 7 * h + 8, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 0));
    std::vector<uint8_t> cov(size_t(w) * size_t(h));
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 32; ++c) {
            const QRgb bg = (r + c) % 2 ? qRgb(255, 255, 0) : qRgb(0, 255, 255);
            // Skips the red line before each cell: with w = 10 the last column starts at 342 and
            // ends at 351, leaving 352 red.
            const int x0 = c * (w + 1) + 1, y0 = r * (h + 1) + 1;
            const char16_t cp = preview.CharMap[size_t(32 + 32 * r + c)];
            // The buffer is reused for every cell, so it is read only when this returns true.
            const bool ink = RenderGlyph(preview.Placement, cp, preview.Style, w, h, cov.data());
            for (int y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y0 + y)) + x0;
                const uint8_t* a = cov.data() + size_t(y) * size_t(w);
                for (int x = 0; x < w; ++x) {
                    // Black text: the background fades with the coverage.
                    const unsigned keep = ink ? 255u - a[x] : 255u;
                    // Adding 127 rounds to nearest instead of down.
                    line[x] = qRgb(int((qRed(bg) * keep + 127) / 255),
                                   int((qGreen(bg) * keep + 127) / 255),
                                   int((qBlue(bg) * keep + 127) / 255));
                }
            }
        }
    }
    return img;
}

}  // namespace plotwyn
