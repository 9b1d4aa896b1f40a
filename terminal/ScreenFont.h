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

/// The part of a screen font that shapes a glyph, as the glyph renderer and the font preview
/// take it.
struct GlyphPlacement {
    QFont Font;
    int OffsetX = 0;
    int OffsetY = 0;
    bool CentreX = false;
    bool CentreY = false;
};

/// The glyph placement of a screen font.
inline GlyphPlacement GlyphPlacementOf(const ScreenFont& font) {
    return {font.Font, font.CellOffsetX, font.CellOffsetY, font.AutoCentreX, font.AutoCentreY};
}

/// Cell size of a font: the extent of "#" plus the adjustments, each at least 1 pixel.
QSize MeasureCell(const ScreenFont& font);

}  // namespace plotwyn
