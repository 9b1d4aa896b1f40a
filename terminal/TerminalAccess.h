#pragma once
#include "terminal/Terminal.h"

namespace plotwyn {

/// Every part of a terminal, to change at will: for tests, fuzz targets and benchmarks that
/// set up a state the operations would be slow to reach, or test a part on its own. The
/// program changes a terminal only through the terminal's operations.
struct TerminalAccess {
    static Screen& ScreenOf(Terminal& t) { return t.screen_; }
    static GfxLayer& GfxLayerOf(Terminal& t) { return t.gfxLayer_; }
    static EscInterpreter& EscOf(Terminal& t) { return t.esc_; }
    static GfxInterpreter& GfxOf(Terminal& t) { return t.gfx_; }
};

}  // namespace plotwyn
