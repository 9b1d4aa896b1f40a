#pragma once
#include <cstdint>
#include <string_view>

#include "terminal/TerminalHooks.h"

namespace plotwyn {

class GfxLayer;
class Link;

/// The second stage of the receive path: collects graphics commands (DLE ... CR), carries
/// them out on the graphics layer and hands everything else on unchanged.
class GfxInterpreter {
public:
    GfxInterpreter(GfxLayer& layer, Link& link, TerminalHooks& hooks);

    /// Takes one byte; returns what to pass on to character output (valid until the next call).
    std::string_view GfxFeed(uint8_t c);

    bool GfxCollecting = false;
    bool GfxSwallowLF = false;
    uint8_t GfxBuffer[255] = {};
    int32_t GfxLength = 0;

private:
    GfxLayer& layer_;
    Link& link_;
    TerminalHooks& hooks_;
    uint8_t single_ = 0;
};

}  // namespace plotwyn
