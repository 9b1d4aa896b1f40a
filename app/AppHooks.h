#pragma once
#include <cstdint>

#include "terminal/TerminalHooks.h"

namespace plotwyn {

/// The window's side of the terminal hooks: paste and log state that the paste pump and the
/// log writer fill in. Until they arrive, a paste never runs and logging stays off.
class AppHooks : public TerminalHooks {
  public:
    bool PasteRunning() const override { return PastePos != 0; }
    bool LogActive() const override { return Logging; }
    void StopLogging() override { Logging = false; }
    void CancelPaste() override {
        PastePos = 0;
        PasteLength = 0;
    }

    /// Position of the next byte of a running paste (1-based); 0 while no paste runs.
    int32_t PastePos = 0;
    /// Length of the text being pasted.
    int32_t PasteLength = 0;
    int64_t PasteStartTime = 0;
    int64_t PasteLastTime = 0;
    int64_t PasteCrTime = 0;
    /// Logging to a file is on.
    bool Logging = false;
};

}  // namespace plotwyn
