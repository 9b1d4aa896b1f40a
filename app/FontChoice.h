#pragma once
#include <QString>
#include <cstdint>

#include "terminal/Terminal.h"

namespace plotwyn {

/// What the font dialog hands back to the main window; filled with the current values before
/// the dialog opens, so an unopened dialog changes nothing.
struct FontChoice : CellPlacement {
    QString FontName = "Monospace";
    /// Height in pixels; used when it is not below FontSize.
    int32_t FontHeight = 16;
    /// Size in points.
    int32_t FontSize = 0;
    bool SlashedZero = false;
};

}  // namespace plotwyn
