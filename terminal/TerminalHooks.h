#pragma once
#include <cstdint>

#include "link/Outlet.h"

namespace plotwyn {

/// What the terminal needs from the rest of the program besides replies and diagnostics: the
/// log writer and the paste. The defaults suit the headless tools and tests.
class TerminalHooks : public Outlet {
  public:
    using Outlet::Outlet;

    /// Logging to a file is on.
    virtual bool LogActive() const { return false; }
    /// Writes one logged byte.
    virtual void LogChar(uint8_t) {}
    /// Ends logging (terminal reset).
    virtual void StopLogging() {}
    /// Cancels any paste (terminal reset).
    virtual void CancelPaste() {}
};

}  // namespace plotwyn
