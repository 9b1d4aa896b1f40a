#pragma once
#include <cstdint>
#include <string>

namespace plotwyn {

class Link;
struct PendingErrorRecord;

/// What a report is about. A new box replaces an open box of its kind, and the port's boxes
/// close themselves once the port is open again.
enum class ReportKind {
    /// The serial port: busy, would not open, lost, gone.
    Port,
    /// Anything else (the log file, a control string).
    Other,
};

/// The kind of a pending error report's number.
ReportKind ReportKindOf(int32_t number);

/// The message text of a pending error report; `logFile` is the log file dialog's name.
std::string ErrorReportText(const PendingErrorRecord& error, const std::string& logFile);

/// The message text shown when the open port's device file has disappeared.
std::string MissingDeviceText(const std::string& name);

/// Why a port would not open and what to do, for reports 21 to 23; empty for the others.
std::string PortAdvice(const PendingErrorRecord& error);

/// What the error reports need from around them. The defaults show nothing, advise with
/// PortAdvice (and a log's reason), know no log file and look for the device in the file system.
class ErrorReportsHost {
  public:
    virtual ~ErrorReportsHost() = default;
    /// Shows one report with its advice (often empty); the window gives it its modal box.
    virtual void Show(const std::string& text, const std::string& advice, ReportKind kind);
    /// The advice for a report: PortAdvice, or for a log file that would not open the
    /// reason it came with.
    virtual std::string Advise(const PendingErrorRecord& error);
    /// Name in the log file dialog; empty when none was chosen.
    virtual std::string LogFileName();
    /// Whether a device path still names a file (links followed).
    virtual bool DeviceExists(const std::string& path);
};

/// Turns pending error reports into shown reports and notices a vanished device, one step per
/// tick of the main window's Timer4.
class ErrorReports {
  public:
    /// `host` must outlive the reports; null: the defaults.
    explicit ErrorReports(Link& link, ErrorReportsHost* host = nullptr);
    ErrorReports(const ErrorReports&) = delete;
    ErrorReports& operator=(const ErrorReports&) = delete;

    void SetHost(ErrorReportsHost* host) { host_ = host ? host : &defaults_; }

    /// One tick: the missing-device check, then at most one pending report.
    void Timer4Timer();

  private:
    Link& link_;
    ErrorReportsHost defaults_;
    ErrorReportsHost* host_ = &defaults_;
};

}  // namespace plotwyn
