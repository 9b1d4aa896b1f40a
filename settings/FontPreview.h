#pragma once
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>

#include "terminal/CharMap.h"
#include "terminal/TextLayer.h"

namespace plotwyn {

/// Whether every printable character of the font has the same width, measured at the font's
/// default size: "WMWMWM" as wide as "iiiiii", and each of the characters 33..126 as wide
/// as "#". The font's own fixed-pitch flag is not trusted; many fonts set it wrongly.
bool IsFixedPitch(const QString& family);

/// A font size in both units. A font set in points has Size > 0 and Height < 0 (the pixel
/// height it comes out at, negated); a font set in pixels the other way round. So the unit in
/// use is points exactly when Height < Size.
struct FontUnits {
    int32_t Height = 0;
    int32_t Size = 0;
    bool InPoints() const { return Height < Size; }
};

/// The units of a font as it is set, the unit not in use derived from how it renders.
FontUnits UnitsOf(const QFont& font);
/// The font `family` set by `value` points, or pixels when `inPoints` is false.
QFont FontIn(const QString& family, int32_t value, bool inPoints);

/// The font dialog's description of a font: two spaces, the name, two spaces, then its size
/// in the unit in use and, in brackets, in the other one.
QString FontDescription(const QString& family, FontUnits units);

/// What the font dialog's preview shows.
struct PreviewRequest {
    /// Font, glyph offsets and centring, exactly as the terminal would use them.
    ScreenFont Placement;
    /// The cell.
    int32_t CellWidth = 1;
    int32_t CellHeight = 1;
    /// Underline and bold for the preview only.
    uint8_t Style = 0;
    CharMapTable CharMap = MakeCharMap();
};

/// Characters 32..255 in 7 rows of 32 cells on alternating yellow and cyan, black text,
/// one-pixel red lines around every cell: 32 x w + 33 by 7 x h + 8 pixels. The glyphs are
/// drawn as the text layer draws them, so the preview is what the screen will show.
QImage RenderFontPreview(const PreviewRequest& preview);

}  // namespace plotwyn
