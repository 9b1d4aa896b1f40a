/*
 * Checks how a pending error record becomes the text a user sees, first by passing records
 * straight to ErrorReportText, then by running ErrorReports against a real Link. In the second
 * part the fixture is also the host: a test puts an error into the link and calls Timer4Timer by
 * hand, which asks the fixture for the log file name or the device's presence and hands the
 * finished report to Show. Show only records, so results pile up across the ticks of one test and
 * expected sizes count from its start. The error must be set before the tick that is to report it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "station/ErrorReports.h"
#include "link/Link.h"
#include "serial/Port.h"

using namespace plotwyn;

namespace {

// Compares whole strings, so the carriage returns that separate lines and the six spaces around
// each one are part of what is fixed here. Numbers without a text of their own, such as 17 and -3,
// fall through to the "unknown error" form, which prints the number and all four arguments.
TEST(ErrorReportTextTest, EveryNumber) {
    struct Case {
        int32_t number;
        std::string text;
        // For number 11 the first argument picks the function name and the second the direction:
        // {7, 0, 1, 0} gives Transmit and "Write Data", {6, 1, 1, 0} gives Receive and "Read
        // Data". The row with 9, which is past the last name, gives "other" and no direction. An
        // empty {} sets all four to zero, hence "data : 0, 0, 0, 0" for 17.
        std::array<int32_t, 4> args;
        // The log's path travels beside the record, not in it: 12 prints it, and 13 with an empty
        // one prints "(filename not specified)".
        std::string logFile;
        std::string expected;
    };
    const Case cases[] = {
        {21,
         "/dev/ttyUSB9",
         {},
         "",
         "\r      Communications Error      \r\r      Failed to open serial port:      \r"
         "      /dev/ttyUSB9      \r"},
        {22,
         "/dev/ttyS0",
         {},
         "",
         "\r      Communications Error      \r\r      Failed to flush serial port:      \r"
         "      /dev/ttyS0      \r"},
        {23,
         "/dev/ttyS0",
         {},
         "",
         "\r      Communications Error      \r\r      Failed to configure serial port:      \r"
         "      /dev/ttyS0      \r"},
        {24,
         "/dev/ttyACM0",
         {},
         "",
         "\r      Communications Error      \r\r      Error reading data from serial port:      \r"
         "      /dev/ttyACM0      \r\r      Connection has been Closed      \r"},
        {25,
         "/dev/ttyACM0",
         {},
         "",
         "\r      Communications Error      \r\r      Error writing data to serial port:      \r"
         "      /dev/ttyACM0      \r\r      Connection has been Closed      \r"},
        {11,
         "",
         {7, 0, 1, 0},
         "",
         "\r      Communications System (Serial Transmit) is Busy      \r\r"
         "      Waiting on function:  Write Data      \r"
         "      Please wait 30 seconds, then try again      \r"},
        {11,
         "",
         {6, 1, 1, 0},
         "",
         "\r      Communications System (Serial Receive) is Busy      \r\r"
         "      Waiting on function:  Read Data      \r"
         "      Please wait 30 seconds, then try again      \r"},
        {11,
         "",
         {9, 0, 0, 0},
         "",
         "\r      Communications System is Busy      \r\r"
         "      Waiting on function:  other      \r"
         "      Please wait 30 seconds, then try again      \r"},
        {12,
         "",
         {},
         "/home/u/run.log",
         "\r      Failed to Append to existing Log File:      \r      /home/u/run.log      \r"},
        {13,
         "",
         {},
         "",
         "\r      Could not create new Log File:      \r      (filename not specified)      \r"},
        {14,
         "/tmp/b.bin",
         {},
         "",
         "\r      Could not create capture file:      \r      /tmp/b.bin      \r"},
        {15,
         "/tmp/b.bin",
         {},
         "",
         "\r      Capture stopped, its file was not kept:      \r      /tmp/b.bin      \r"},
        {16,
         "",
         {},
         "",
         "\r      Missing Decimal Digit(s) following  \"/\"  Character      \r\r"
         "      Enter  //  if a single  /  character is required,      \r"
         "      otherwise there must be at least ONE decimal      \r"
         "      digit after each  /  character.  Any digits beyond      \r"
         "      the 3rd are treated as plain text.      \r"},
        {17,
         "",
         {},
         "",
         "\r      An unknown error (17) has occured      \r      data : 0, 0, 0, 0      \r"},
        {-3,
         "x",
         {1, -2, 3, 4},
         "",
         "\r      An unknown error (-3) has occured      \r      data : 1, -2, 3, 4      \r"},
    };
    for (const Case& c : cases) {
        PendingErrorRecord e;
        e.Number = c.number;
        e.Text = c.text;
        e.Args = c.args;
        EXPECT_EQ(ErrorReportText(e, c.logFile), c.expected) << c.number;
    }
    // The position in this list is the function code, so the order matters.
    const char* names[] = {"other",         "Close Device",   "Open Device", "IO Control",
                           "Flush Tx Data", "Set Attributes", "Read Data",   "Write Data"};
    for (int32_t code = 0; code < 8; ++code) {
        PendingErrorRecord e;
        e.Number = 11;
        e.Args = {code, 0, 0, 0};
        // The six spaces after the name pin its end, so a longer name that merely starts the same
        // way would not match.
        EXPECT_NE(ErrorReportText(e, "").find(std::string("function:  ") + names[code] + "      "),
                  std::string::npos);
    }
}

class Timer4Test : public ::testing::Test, public ErrorReportsHost {
  protected:
    // The link is declared before the reports, so it exists when it is dereferenced here and
    // outlives them. The vectors and the log name come after, so the constructor of ErrorReports
    // must not call back into this host yet.
    Timer4Test() : link(std::make_unique<Link>()), reports(*link, this) {}
    // One call adds one entry to each vector, so the same index in all three belongs to the same
    // report.
    void Show(const std::string& text, const std::string& advice, ReportKind kind) override {
        shown.push_back(text);
        kinds.push_back(kind);
        advised.push_back(advice);
    }
    std::string LogFileName() override { return logFile; }
    // The path is ignored: one flag answers for whatever device is asked about.
    bool DeviceExists(const std::string&) override { return deviceThere; }

    std::unique_ptr<Link> link;
    ErrorReports reports;
    std::vector<std::string> shown;
    std::vector<std::string> advised;
    std::vector<ReportKind> kinds;
    bool deviceThere = true;
    std::string logFile;
};

TEST_F(Timer4Test, ShowsTheLatestReportOnceAndClearsIt) {
    link->SetPendingError(ErrorPortOpen, "/dev/ttyUSB0");
    // The link holds one pending error, so this replaces the failed open, which is never shown.
    link->SetPendingError(ErrorPortFlush, "/dev/ttyUSB1");
    reports.Timer4Timer();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("flush"), std::string::npos);
    EXPECT_NE(shown[0].find("/dev/ttyUSB1"), std::string::npos);
    EXPECT_EQ(link->PendingError().Number, 0);
    EXPECT_EQ(link->PendingError().Text, "");
    // The first tick reset the number to 0, so this one finds nothing to report.
    reports.Timer4Timer();
    EXPECT_EQ(shown.size(), 1u);

    logFile = "/tmp/a.log";
    // Only the number is given; the path in the report comes from LogFileName.
    link->SetPendingError(ErrorLogCreate);
    reports.Timer4Timer();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].find("/tmp/a.log"), std::string::npos);
    // The port's reports are one kind (a new one replaces an open one), the log's another.
    EXPECT_EQ(kinds, (std::vector<ReportKind>{ReportKind::Port, ReportKind::Other}));
}

TEST_F(Timer4Test, VanishedDeviceClosesThePortAndIsShownOnce) {
    link->SetLinkState(LinkOnline);
    link->SetPort({"/dev/ttyUSB0", 115200});
    // With the device present and no error pending, a tick on an open port stays silent.
    reports.Timer4Timer();
    EXPECT_TRUE(shown.empty());

    deviceThere = false;
    // Two causes meet in one tick: the missing device is reported first, then the read error that
    // was waiting.
    link->SetPendingError(ErrorPortRead, "/dev/ttyUSB0");
    reports.Timer4Timer();
    ASSERT_EQ(shown.size(), 2u);  // both shown; the window's box for the second replaces the first
    EXPECT_EQ(shown[0],
              "\r      Serial device symlink missing:      \r      /dev/ttyUSB0      \r\r"
              "      If you are using a USB to serial bridge,      \r"
              "      please check that the USB cable has not      \r"
              "      been unplugged.      \r");
    EXPECT_NE(shown[1].find("Error reading data"), std::string::npos);
    EXPECT_EQ(kinds, (std::vector<ReportKind>{ReportKind::Port, ReportKind::Port}));
    EXPECT_EQ(link->LinkState(), LinkOffline);
    EXPECT_EQ(link->PortName(), "");
    EXPECT_EQ(link->BaudRate(), 0);

    // The device is still missing, but the port was closed and its name cleared, so the report
    // does not repeat.
    reports.Timer4Timer();
    EXPECT_EQ(shown.size(), 2u);
}

// A port that would not open is explained beneath the unchanged report; the explanation is
// built from the failed call's error. A log that would not open has its reason there; no other
// report gets anything.
TEST_F(Timer4Test, FailedOpenComesWithAdvice) {
    // A second link takes the real failure, so the record under test carries what OpenPort
    // actually stores and not values made up here.
    plotwyn::Link probe;
    ASSERT_FALSE(OpenPort(probe, "/nonexistent/ttyUSB9", 115200, 8, 0, 1));
    const PendingErrorRecord failed = probe.PendingError();
    EXPECT_EQ(failed.SystemError, ENOENT);
    // The system error has to be passed on too, since the advice is built from it.
    link->SetPendingError(failed.Number, failed.Text, failed.Args, failed.SystemError);
    reports.Timer4Timer();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              "\r      Communications Error      \r\r      Failed to open serial port:      \r"
              "      /nonexistent/ttyUSB9      \r");
    EXPECT_NE(advised[0].find("There is no device /nonexistent/ttyUSB9 now"), std::string::npos)
        << advised[0];

    link->SetPendingError(ErrorLogCreate);
    reports.Timer4Timer();
    ASSERT_EQ(advised.size(), 2u);
    // Neither a reason nor a system error was given, so there is no advice.
    EXPECT_EQ(advised[1], "");

    // A log file that would not open: the report as it stands, its reason beneath it.
    link->SetPendingError(ErrorLogAppend, "It is a named pipe (FIFO), not a regular file.");
    reports.Timer4Timer();
    ASSERT_EQ(advised.size(), 3u);
    // For a log error the record's text is the reason, not a path. The path is asked of the host,
    // whose name is empty in this test.
    EXPECT_EQ(shown[2],
              "\r      Failed to Append to existing Log File:      \r"
              "      (filename not specified)      \r");
    EXPECT_EQ(advised[2], "It is a named pipe (FIFO), not a regular file.");

    // A capture that failed: the reason from the system's error, or the disk that fell behind.
    const struct {
        int32_t number;
        int err;
        const char* advice;
    } captures[] = {
        {ErrorCaptureWrite, ENOSPC, "No space left on device."},
        {ErrorCaptureWrite, ENOBUFS, "The disk did not keep up with the line"},
        {ErrorCaptureCreate, EACCES, "Permission denied."},
    };
    for (const auto& c : captures) {
        link->SetPendingError(c.number, "/tmp/b.bin", {}, c.err);
        reports.Timer4Timer();
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix and lets more advice follow. ENOBUFS has wording of its own in place of the
        // system's message.
        EXPECT_EQ(advised.back().rfind(c.advice, 0), 0u) << advised.back();
    }
}

}  // namespace
