#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "terminal/Screen.h"
#include "terminal/ScreenFont.h"

namespace plotwyn {

/// The screen font as the configuration file holds it. A font set in points has
/// Size > Height (Height negative); a font set in pixels has Height >= Size.
struct FontSetting {
    std::string Name = "Monospace";
    /// Pixels; negative means the character height without internal leading.
    int32_t Height = -16;
    /// Points, as derived from the default height at 96 dots per inch.
    int32_t Size = 12;
};

/// Every persisted setting, in its in-memory form. Palette is held as the screen holds it:
/// entries 0 and 15 inverted while SwapBlackWhite is set.
struct Settings : CellPlacement {
    std::string LastPortName;
    int32_t LastBaudRate = 0;
    std::string LastPortLine = "8-N-1";
    FontSetting Font;
    int32_t Columns = 80;
    int32_t Rows = 24;
    bool SlashedZero = false;
    /// Default text colour, palette index 1..7.
    int32_t DefaultFg = 7;
    bool SwapBlackWhite = false;
    /// "dimmable text" choice 0..2.
    int32_t DimMode = 0;
    /// Bell loudness 0..100.
    uint8_t BellVolume = 50;
    PaletteTable Palette = DefaultPalette;

    /// The "font colour" menu choice 1..8 (8 is white with black and white swapped).
    int32_t FontColour() const { return SwapBlackWhite ? 8 : DefaultFg; }
};

/// Limits a loaded value must respect before it may reach the window or the screen model
/// (the upper grid limits are the screen model's MaxColumns and MaxRows).
namespace SettingLimits {
constexpr int32_t MinColumns = 40;
constexpr int32_t MinRows = 16;
/// Font size in either unit, and the cell adjustments and glyph offsets: the font dialog's
/// ranges.
constexpr int32_t MaxFontUnits = 99;
constexpr int32_t MaxAdjust = 39;
}  // namespace SettingLimits

/// Shows a message to the user (a simple modal message box in the window).
using MessageFn = std::function<void(const std::string&)>;

}  // namespace plotwyn
