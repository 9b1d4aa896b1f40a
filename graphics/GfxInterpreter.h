#pragma once
#include <cstdint>
#include <string_view>

#include "link/Outlet.h"

namespace plotwyn {

class GfxLayer;

/// Converts one argument text to its command value: a decimal number ("." as the fraction
/// separator in every locale, optional sign and exponent) truncated toward zero to 64 bits,
/// of which the low 32 bits are kept. Values beyond the 64-bit range (and infinities)
/// saturate to it first. False for anything that is not such a number, NaN included.
bool GfxNumber(std::string_view text, int32_t& value);

/// The second stage of the receive path: collects graphics commands (DLE ... CR), carries
/// them out on the graphics layer and hands everything else on unchanged. A command that
/// cannot be understood is handed on whole, so it shows as text.
class GfxInterpreter {
  public:
    GfxInterpreter(GfxLayer& layer, Outlet& out);

    /// Takes one byte; returns what to pass on to character output (valid until the next call).
    std::string_view GfxFeed(uint8_t c) {
        if (c != kDle && PassesText()) {
            single_ = c;
            return {reinterpret_cast<const char*>(&single_), 1};
        }
        return Collect(c);
    }

    /// No command is being collected and no line feed is to be swallowed: every byte but DLE
    /// goes straight through.
    bool PassesText() const { return !gfxCollecting_ && !gfxSwallowLF_; }

    /// A command is being collected (GfxLength bytes so far, starting with DLE).
    bool GfxCollecting() const { return gfxCollecting_; }
    int32_t GfxLength() const { return gfxLength_; }
    /// The line feed after a command's CR is to be swallowed.
    bool GfxSwallowLF() const { return gfxSwallowLF_; }

    /// Back to the ground state: no command collected, no line feed to swallow.
    void ResetParser() {
        gfxCollecting_ = false;
        gfxSwallowLF_ = false;
        gfxLength_ = 0;
    }

    static constexpr uint8_t kDle = 0x10;
    /// Longest command, DLE and CR included.
    static constexpr int32_t kMaxCommand = 250;
    /// Room for a command being collected.
    static constexpr int32_t GfxBufferSize = 255;

  private:
    std::string_view Collect(uint8_t c);
    /// Parses and runs the complete command in gfxBuffer_; false when it is rejected.
    bool Execute();
    /// Rejects the collected command: diagnostics line, and the whole command as text.
    std::string_view GfxFail(uint8_t c);
    void Diag(std::string_view head, bool failed);

    GfxLayer& layer_;
    Outlet& out_;
    uint8_t single_ = 0;
    bool gfxCollecting_ = false;
    bool gfxSwallowLF_ = false;
    uint8_t gfxBuffer_[GfxBufferSize] = {};
    int32_t gfxLength_ = 0;
};

}  // namespace plotwyn
