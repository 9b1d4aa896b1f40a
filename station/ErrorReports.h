#pragma once
#include <functional>
#include <string>

namespace plotwyn {

class Link;
struct PendingErrorRecord;

/// The message text of a pending error report; `logFile` is the log file dialog's name.
std::string ErrorReportText(const PendingErrorRecord& error, const std::string& logFile);

/// The message text shown when the open port's device file has disappeared.
std::string MissingDeviceText(const std::string& name);

/// Why a port would not open and what to do, for reports 21 to 23; empty for the others.
std::string PortAdvice(const PendingErrorRecord& error);

/// Turns pending error reports into shown reports and notices a vanished device, one step per
/// tick of the main window's Timer4.
class ErrorReports {
  public:
    explicit ErrorReports(Link& link);

    /// Shows one report with its advice (often empty); the window gives it its modal box.
    /// Nothing is shown until one is set.
    std::function<void(const std::string& text, const std::string& advice)> Show;
    /// The advice for a report; PortAdvice by default.
    std::function<std::string(const PendingErrorRecord& error)> Advise;
    /// Name in the log file dialog; empty when none was chosen.
    std::function<std::string()> LogFileName;
    /// Whether a device path still names a file (links followed).
    std::function<bool(const std::string& path)> DeviceExists;

    /// One tick: the missing-device check, then at most one pending report.
    void Timer4Timer();

  private:
    Link& link_;
};

}  // namespace plotwyn
