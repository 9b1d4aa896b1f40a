#pragma once
#include <cstdint>

namespace plotwyn {

/// What the screen-size dialog works with and hands back to the main window; filled with the
/// current values before either layout dialog opens.
struct SizeChoice {
    /// In: the grid in use; out: the grid chosen.
    int32_t Columns = 80;
    int32_t Rows = 24;
    int32_t DefaultColumns = 80;
    int32_t DefaultRows = 24;
    int32_t MinColumns = 40;
    int32_t MinRows = 16;
    int32_t MaxColumns = 160;
    int32_t MaxRows = 60;
    /// The cell in use, in pixels.
    int32_t CellWidth = 10;
    int32_t CellHeight = 19;
    /// The largest grid in pixels that fits the monitor.
    int32_t MaxWidth = 1 << 30;
    int32_t MaxHeight = 1 << 30;
};

}  // namespace plotwyn
