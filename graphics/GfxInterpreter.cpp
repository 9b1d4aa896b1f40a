#include "graphics/GfxInterpreter.h"

#include "graphics/GfxLayer.h"
#include "serial/Link.h"

namespace plotwyn {

GfxInterpreter::GfxInterpreter(GfxLayer& layer, Link& link, TerminalHooks& hooks)
    : layer_(layer), link_(link), hooks_(hooks) {}

std::string_view GfxInterpreter::GfxFeed(uint8_t c) {
    // Placeholder until graphics commands land: every byte passes through.
    single_ = c;
    return {reinterpret_cast<const char*>(&single_), 1};
}

}  // namespace plotwyn
