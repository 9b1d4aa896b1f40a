#pragma once
#include <cstdint>

#include "terminal/TextLayer.h"

namespace plotwyn {

/// Draws the block elements, shades and box-drawing lines of the code page itself, so that
/// neighbouring cells join without gaps or seams at any cell size. Writes w x h coverage
/// values (0..255, row by row) into `out` and returns true when `cp` is one of them; returns
/// false and leaves `out` alone for any other character.
bool DrawJoinedGlyph(char16_t cp, int w, int h, uint8_t* out);

/// Renders one character in a w x h cell as a coverage mask (0..255, row by row, w x h
/// values into `out`), the way every cell of the terminal is drawn: block and box-drawing
/// characters fill the cell exactly, underline and strike-out run across the whole cell, and
/// ink that would leave the cell (a wide bold glyph, an italic overhang, a large offset or a
/// narrow cell) is moved back in, or shrunk when it is larger than the cell. Returns false
/// when the cell has no ink at all.
bool RenderGlyph(const ScreenFont& placement, char16_t cp, uint8_t style, int w, int h,
                 uint8_t* out);

}  // namespace plotwyn
