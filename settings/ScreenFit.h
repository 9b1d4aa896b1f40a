#pragma once
#include <QSize>
#include <functional>
#include <string>

#include "settings/Config.h"
#include "settings/GridLimits.h"

namespace plotwyn {

/// How FitGridToArea left the loaded settings.
enum class GridFit {
    /// The window they give fits as it is.
    Fits,
    /// Fewer columns or rows, with the same font.
    Smaller,
    /// Not even the smallest grid fitted with that font: the default font and cell, with the
    /// largest grid (up to the one saved) that fits it.
    DefaultFont,
};

/// Measures the cell (in pixels) that the settings' font and cell adjustments give.
using CellMeasure = std::function<QSize(const Settings&)>;

/// Checks the loaded values together: when Columns x Rows cells would not fit `max` (the
/// largest grid in pixels the screen's available area leaves for the window, the limit the size
/// and font dialogs apply), the grid becomes the largest that fits with that font, never more
/// than the one saved and at least the smallest the size dialog offers; when even that does
/// not fit, the default font and cell are taken, with the largest grid that fits them. The
/// settings must already be in range (ClampSettings).
GridFit FitGridToArea(Settings& settings, GridMax max, const CellMeasure& cell);

/// The start-up message for a grid that did not fit: what was saved and what is used now.
std::string GridFitText(GridFit fit, int32_t savedColumns, int32_t savedRows, const Settings& now);

}  // namespace plotwyn
