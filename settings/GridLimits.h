#pragma once
#include <QSize>
#include <algorithm>
#include <cstdint>

namespace plotwyn {

/// The largest grid in pixels that still lets the window fit its monitor's work area.
struct GridMax {
    int32_t Width = 0;
    int32_t Height = 0;
};

/// `frameLeft` and `frameTop` are the window manager's left frame and title-plus-top-frame,
/// `window` the window's own size and `layer` the text layer's, so the terms subtracted are
/// everything around the grid.
inline GridMax GridMaxFor(QSize workArea, int32_t frameLeft, int32_t frameTop, QSize window,
                          QSize layer) {
    return {workArea.width() - (2 * frameLeft + window.width() - layer.width()),
            workArea.height() - (frameTop + frameLeft + window.height() - layer.height())};
}

/// The cell limits the font dialog checks before it accepts a choice.
struct CellCheck {
    bool CellTooWide = false;
    bool CellTooTall = false;
    bool CellTooNarrow = false;
};

/// A cell must fit the largest cell the monitor allows and be at least 8 pixels wide.
inline CellCheck CheckCell(int32_t w, int32_t h, int32_t maxCellWidth, int32_t maxCellHeight) {
    return {w > maxCellWidth, h > maxCellHeight, w < 8};
}

/// Whether columns x rows cells of the given size fit the largest grid; 64-bit products, so
/// no value can wrap into a false fit.
inline bool GridFits(int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight,
                     int32_t maxWidth, int32_t maxHeight) {
    return int64_t(columns) * cellWidth <= maxWidth && int64_t(rows) * cellHeight <= maxHeight;
}

/// A count brought into lo..hi: first lowered to hi, then raised to lo.
inline int32_t ClampCount(int32_t value, int32_t lo, int32_t hi) {
    return std::max(std::min(value, hi), lo);
}

}  // namespace plotwyn
