#pragma once
#include <QFont>
#include <QSize>
#include <cstdint>

namespace plotwyn {

/// Pixels added to the measured cell, and where a glyph sits inside its cell. The screen
/// font, the settings file and the font dialog all carry these.
struct CellPlacement {
    int32_t CellWidthAdjust = 0;
    int32_t CellHeightAdjust = 0;
    /// Glyph offset inside the cell, unless it is centred on that axis.
    int32_t CellOffsetX = 0;
    int32_t CellOffsetY = 0;
    bool AutoCentreX = false;
    bool AutoCentreY = false;
};

/// The screen font and how its glyphs sit in the cells ("Monospace" at 16 pixels unless set).
struct ScreenFont : CellPlacement {
    QFont Font;

    ScreenFont();
};

/// Cell size of a font: the extent of "#" plus the adjustments, each at least 1 pixel.
QSize MeasureCell(const ScreenFont& font);

}  // namespace plotwyn
