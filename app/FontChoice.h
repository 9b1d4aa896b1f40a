#pragma once
#include <QString>
#include <cstdint>

#include "terminal/ScreenFont.h"

namespace plotwyn {

/// What the font dialog hands back to the main window; filled with the current values before
/// the dialog opens, so an unopened dialog changes nothing.
struct FontChoice : CellPlacement {
    QString FontName = "Monospace";
    /// Height in pixels and size in points; the unit in use is positive and the other one
    /// negative, so the font is set in pixels when FontHeight is not below FontSize.
    int32_t FontHeight = 16;
    int32_t FontSize = -12;
    bool SlashedZero = false;
    /// In only: the largest cell that still lets the whole grid fit the monitor.
    int32_t MaxCellWidth = 1 << 30;
    int32_t MaxCellHeight = 1 << 30;
};

}  // namespace plotwyn
