#pragma once
#include <cstdint>
#include <string_view>

namespace plotwyn {

/// What the terminal core needs from the rest of the program besides the link: paste state,
/// the log writer and the diagnostics output. The defaults suit the headless tools and tests.
class TerminalHooks {
  public:
    virtual ~TerminalHooks() = default;
    /// A paste is running (replies to the board are held back while it does).
    virtual bool PasteRunning() const { return false; }
    /// Logging to a file is on.
    virtual bool LogActive() const { return false; }
    /// Writes one logged byte.
    virtual void LogChar(uint8_t) {}
    /// Ends logging (terminal reset).
    virtual void StopLogging() {}
    /// Cancels any paste (terminal reset).
    virtual void CancelPaste() {}
    /// Writes one diagnostics line (without its line end) to standard output.
    virtual void DiagLine(std::string_view line);
};

}  // namespace plotwyn
