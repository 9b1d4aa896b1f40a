/*
 * Turns pending error records from the link into messages for the user. Each Timer4Timer tick
 * first checks that an online port's device still exists, then takes at most one record and builds
 * its text, advice and kind, mostly by switching on its number. The results go to the host, which
 * shows them and can override the advice, the log file name and the device check. The text
 * builders keep no state, so they can be called on their own.
 */
#include "station/ErrorReports.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "link/Link.h"
#include "serial/Port.h"
#include "serial/PortDoctor.h"

namespace plotwyn {

namespace {

// Names the call that a busy report is waiting on; a code not listed reads as "other" rather than
// failing.
const char* DeviceCallName(int32_t code) {
    switch (code) {
        case DeviceCallClose:
            return "Close Device";
        case DeviceCallOpen:
            return "Open Device";
        case DeviceCallExclusive:
            return "IO Control";
        case DeviceCallFlush:
            return "Flush Tx Data";
        case DeviceCallSetAttributes:
            return "Set Attributes";
        case DeviceCallRead:
            return "Read Data";
        case DeviceCallWrite:
            return "Write Data";
        default:
            return "other";
    }
}

// Lays out the port messages: \r breaks the lines, and six spaces pad both sides of each text.
std::string CommsError(const std::string& what, const std::string& name) {
    return "\r      Communications Error      \r\r      " + what + "      \r      " + name +
           "      \r";
}

// Why a capture failed, in a sentence.
std::string CaptureAdvice(int err) {
    if (err == ENOBUFS)
        return "The disk did not keep up with the line: over 8 MiB of received bytes waited "
               "to be written.";
    if (err == EINVAL) return "It is not a regular file.";
    // Other codes use the system's own wording, with a full stop added to make a sentence.
    return std::string(std::strerror(err)) + ".";
}

// Appended to the read and write errors only; the open, flush and configure reports go without it.
const char* const kClosed = "\r      Connection has been Closed      \r";

}  // namespace

// The busy report counts as a port matter too. Log, capture, control string and unlisted numbers
// all fall to Other.
ReportKind ReportKindOf(int32_t number) {
    switch (number) {
        case ErrorSerialBusy:
        case ErrorPortOpen:
        case ErrorPortFlush:
        case ErrorPortConfigure:
        case ErrorPortRead:
        case ErrorPortWrite:
            return ReportKind::Port;
        default:
            return ReportKind::Other;
    }
}

std::string ErrorReportText(const PendingErrorRecord& error, const std::string& logFile) {
    const std::string file = logFile.empty() ? "(filename not specified)" : logFile;
    // The meaning of the arguments depends on the number: the busy report reads a call code and
    // two direction flags, a configure report may carry a rate in the first, and the default text
    // prints four of them raw.
    const auto& a = error.Args;
    switch (error.Number) {
        case ErrorSerialBusy: {
            // Receive wins if both flags are 1. The trailing space joins the words: a[1] == 1
            // gives "Communications System (Serial Receive) is Busy", and with neither flag the
            // brackets vanish.
            const std::string why = a[1] == 1   ? "(Serial Receive) "
                                    : a[2] == 1 ? "(Serial Transmit) "
                                                : "";
            return "\r      Communications System " + why + "is Busy      \r\r" +
                   "      Waiting on function:  " + DeviceCallName(a[0]) + "      \r" +
                   "      Please wait 30 seconds, then try again      \r";
        }
        // Log reports take the file name from logFile, because their Text holds the reason and is
        // shown as advice instead. Capture reports show Text itself.
        case ErrorLogAppend:
            return "\r      Failed to Append to existing Log File:      \r      " + file +
                   "      \r";
        case ErrorLogCreate:
            return "\r      Could not create new Log File:      \r      " + file + "      \r";
        case ErrorCaptureCreate:
            return "\r      Could not create capture file:      \r      " + error.Text + "      \r";
        case ErrorCaptureWrite:
            return "\r      Capture stopped, its file was not kept:      \r      " + error.Text +
                   "      \r";
        case ErrorControlDigits:
            return "\r      Missing Decimal Digit(s) following  \"/\"  Character      \r\r"
                   "      Enter  //  if a single  /  character is required,      \r"
                   "      otherwise there must be at least ONE decimal      \r"
                   "      digit after each  /  character.  Any digits beyond      \r"
                   "      the 3rd are treated as plain text.      \r";
        case ErrorPortOpen:
            return CommsError("Failed to open serial port:", error.Text);
        case ErrorPortFlush:
            return CommsError("Failed to flush serial port:", error.Text);
        case ErrorPortConfigure:
            return CommsError("Failed to configure serial port:", error.Text);
        case ErrorPortRead:
            return CommsError("Error reading data from serial port:", error.Text) + kClosed;
        case ErrorPortWrite:
            return CommsError("Error writing data to serial port:", error.Text) + kClosed;
        default:
            // Printing the number and raw arguments keeps a report with no case of its own from
            // being lost.
            return "\r      An unknown error (" + std::to_string(error.Number) + ") has occured" +
                   "      \r      data : " + std::to_string(a[0]) + ", " + std::to_string(a[1]) +
                   ", " + std::to_string(a[2]) + ", " + std::to_string(a[3]) + "      \r";
    }
}

std::string MissingDeviceText(const std::string& name) {
    return "\r      Serial device symlink missing:      \r      " + name + "      \r\r" +
           "      If you are using a USB to serial bridge,      \r" +
           "      please check that the USB cable has not      \r" +
           "      been unplugged.      \r";
}

std::string PortAdvice(const PendingErrorRecord& error) {
    // Text is the port name to examine, so without one there is nothing to advise on.
    if (error.Number < 21 || error.Number > 23 || error.Text.empty()) return {};
    // A configure report with a rate: the driver refused that rate.
    if (error.Number == ErrorPortConfigure && error.Args[0] > 0)
        return PortDoctor::RateRefused(error.Text, error.Args[0], error.SystemError);
    return PortDoctor().Examine(error.Text, error.SystemError).Text;
}

void ErrorReportsHost::Show(const std::string&, const std::string&, ReportKind) {}

std::string ErrorReportsHost::Advise(const PendingErrorRecord& error) {
    // A log that would not open carries its reason (a FIFO, a folder, no right to write).
    if (error.Number == ErrorLogAppend || error.Number == ErrorLogCreate) return error.Text;
    // SystemError holds an errno value here, which CaptureAdvice puts into words.
    if (error.Number == ErrorCaptureCreate || error.Number == ErrorCaptureWrite)
        return CaptureAdvice(error.SystemError);
    return PortAdvice(error);
}

std::string ErrorReportsHost::LogFileName() {
    return {};
}

bool ErrorReportsHost::DeviceExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a symlink left behind after its device has gone counts as missing,
    // which lstat would not notice. Any other stat failure also reads as missing.
    return stat(path.c_str(), &st) == 0;
}

ErrorReports::ErrorReports(Link& link, ErrorReportsHost* host) : link_(link) {
    // SetHost swaps null for the built-in defaults, so host_ is never null and the tick can call
    // it unchecked.
    SetHost(host);
}

void ErrorReports::Timer4Timer() {
    if (link_.LinkState(std::memory_order_acquire) == LinkOnline) {
        // The name is copied before ClosePort, so the message does not depend on what closing does
        // to the link.
        const std::string name = link_.PortName();
        if (!host_->DeviceExists(name)) {
            ClosePort(link_);
            host_->Show(MissingDeviceText(name), {}, ReportKind::Port);
        }
    }

    const std::string logFile = host_->LogFileName();
    const PendingErrorRecord error = link_.TakePendingError();
    // The missing-device branch above does not return, so one tick can show two reports: the
    // vanished device and then a pending error.
    if (error.Number == ErrorNone) return;
    host_->Show(ErrorReportText(error, logFile), host_->Advise(error), ReportKindOf(error.Number));
}

}  // namespace plotwyn
