#pragma once
#include "tools/fakeboard/Wire.h"

namespace fakeboard {

/// COLOURS: coloured text, on coloured backgrounds, and the text attributes.
void Colours(Wire& wire);
/// WHERE: asks for the cursor position and reads the ESC [ row ; col R answer.
void Where(Wire& wire);
/// DRAW: asks the terminal for its graphics layer size (DLE ? CR, answered with "W, H" CR),
/// then draws a small scene with every graphics command, scaled to fit.
void Draw(Wire& wire);
/// FLOOD: sends a numbered listing at `rate` bytes per second until a key arrives.
void Flood(Wire& wire, long rate);

}  // namespace fakeboard
