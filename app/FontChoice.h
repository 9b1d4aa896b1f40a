#pragma once
#include <QString>
#include <cstdint>

namespace plotwyn {

/// What the font dialog hands back to the main window; filled with the current values before
/// the dialog opens, so an unopened dialog changes nothing.
struct FontChoice {
    QString FontName = "Monospace";
    /// Height in pixels; used when it is not below FontSize.
    int32_t FontHeight = 16;
    /// Size in points.
    int32_t FontSize = 0;
    int32_t CellWidthAdjust = 0;
    int32_t CellHeightAdjust = 0;
    int32_t CellOffsetX = 0;
    int32_t CellOffsetY = 0;
    bool AutoCentreX = false;
    bool AutoCentreY = false;
    bool SlashedZero = false;
};

}  // namespace plotwyn
