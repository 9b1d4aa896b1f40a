#include "settings/ScreenFit.h"

#include <algorithm>

namespace plotwyn {

namespace {

/// The largest grid, up to the settings' own, of `cell`-sized cells within `max`. False when
/// even the smallest grid does not fit.
bool LargestGrid(const Settings& s, QSize cell, GridMax max, int32_t& columns, int32_t& rows) {
    using namespace SettingLimits;
    const int32_t w = std::max(1, cell.width());
    const int32_t h = std::max(1, cell.height());
    columns = std::min(s.Columns, std::max(0, max.Width) / w);
    rows = std::min(s.Rows, std::max(0, max.Height) / h);
    return columns >= MinColumns && rows >= MinRows;
}

}  // namespace

GridFit FitGridToArea(Settings& s, GridMax max, const CellMeasure& cell) {
    using namespace SettingLimits;
    const QSize own = cell(s);
    if (GridFits(s.Columns, s.Rows, own.width(), own.height(), max.Width, max.Height))
        return GridFit::Fits;
    int32_t columns = 0, rows = 0;
    if (LargestGrid(s, own, max, columns, rows)) {
        s.Columns = columns;
        s.Rows = rows;
        return GridFit::Smaller;
    }
    s.Font = FontSetting{};
    static_cast<CellPlacement&>(s) = CellPlacement{};
    LargestGrid(s, cell(s), max, columns, rows);
    // A screen too small for even that gets the smallest grid: nothing smaller is offered.
    s.Columns = std::max(columns, MinColumns);
    s.Rows = std::max(rows, MinRows);
    return GridFit::DefaultFont;
}

std::string GridFitText(GridFit fit, int32_t savedColumns, int32_t savedRows, const Settings& now) {
    const std::string saved = std::to_string(savedColumns) + " x " + std::to_string(savedRows);
    const std::string used = std::to_string(now.Columns) + " x " + std::to_string(now.Rows);
    if (fit == GridFit::Smaller)
        return "\r      The saved screen of " + saved +
               " cells does not fit the monitor:      \r"
               "      " +
               used + " cells are used.      \r";
    return "\r      The saved screen font and size (" + saved +
           " cells) do not fit the monitor:      \r"
           "      the default font is used, with " +
           used + " cells.      \r";
}

}  // namespace plotwyn
