/*
 * Supplies the default font and derives the cell size from font metrics, clamped so that negative
 * adjustments still leave one pixel.
 */
#include "terminal/ScreenFont.h"

#include <QFontMetrics>
#include <algorithm>

namespace plotwyn {

ScreenFont::ScreenFont() {
    Font.setFamily("Monospace");
    Font.setPixelSize(16);
}

QSize MeasureCell(const ScreenFont& font) {
    const QFontMetrics fm(font.Font);
    return {std::max(1, fm.horizontalAdvance(QLatin1Char('#')) + font.CellWidthAdjust),
            std::max(1, fm.height() + font.CellHeightAdjust)};
}

}  // namespace plotwyn
