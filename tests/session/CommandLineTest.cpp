// The terminal's command line: good and bad arguments, and Qt's own options passed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/CommandLine.h"

using namespace plotwyn;

namespace {

// Runs argument lists through ParseCommandLine and compares the result with what a table row
// expects. A row that names an error is checked only for its message, the others field by field.
// The capture, help and version options have no column in the table, so direct calls after the
// loop cover them.
TEST(CommandLineTest, GoodAndBadArguments) {
    const struct {
        std::vector<std::string> args;
        // A bare name gains the device directory, "ttyACM0" giving "/dev/ttyACM0", while "./tty"
        // stays as typed.
        std::string port;
        // 0 when no speed is given. The rows pin both ends of the range: 50 and 16000000 pass, 49
        // and 16000001 fail. Uncommon speeds such as 12345 pass too.
        int32_t baud;
        // The normalized form, upper case with dashes: "6s2" becomes "6-S-2". Empty when the
        // option is absent.
        std::string line;
        bool reconnect;
        std::string error;  // a part of it; empty: no error
    } cases[] = {
        {{}, "", 0, "", false, ""},
        {{"/dev/ttyUSB0"}, "/dev/ttyUSB0", 0, "", false, ""},
        {{"ttyACM0", "--baud", "921600"}, "/dev/ttyACM0", 921600, "", false, ""},
        {{"./tty", "--baud=4000000", "--line", "7-e-2"}, "./tty", 4000000, "7-E-2", false, ""},
        {{"--line=8N1", "--reconnect", "/dev/serial/by-id/usb-x"},
         "/dev/serial/by-id/usb-x",
         0,
         "8-N-1",
         true,
         ""},
        {{"--line", "5-M-1"}, "", 0, "5-M-1", false, ""},
        {{"--line", "6s2", "--baud", "50"}, "", 50, "6-S-2", false, ""},
        // Qt's own options go to Qt, with their values.
        {{"-platform", "xcb", "/dev/ttyS0", "-reverse", "--display", ":1", "-style=fusion"},
         "/dev/ttyS0",
         0,
         "",
         false,
         ""},
        {{"--baud", "250000"}, "", 250000, "", false, ""},
        {{"--baud=12345"}, "", 12345, "", false, ""},
        {{"--baud", "16000000"}, "", 16000000, "", false, ""},
        {{"--baud", "49"}, "", 0, "", false, "--baud 49: not a speed"},
        {{"--baud", "16000001"}, "", 0, "", false, "--baud 16000001: not a speed"},
        {{"--baud", "0"}, "", 0, "", false, "--baud 0: not a speed"},
        {{"--baud", "115200x"}, "", 0, "", false, "--baud 115200x"},
        {{"--baud", "-9600"}, "", 0, "", false, "--baud -9600"},
        {{"--baud", "99999999999999"}, "", 0, "", false, "not a speed"},
        {{"/dev/ttyUSB0", "--baud"}, "/dev/ttyUSB0", 0, "", false, "--baud needs a speed"},
        {{"--line", "9-N-1"}, "", 0, "", false, "--line 9-N-1: not line settings"},
        {{"--line", "8-X-1"}, "", 0, "", false, "--line 8-X-1"},
        {{"--line", "8-N-3"}, "", 0, "", false, "--line 8-N-3"},
        {{"--line", "8/N/1"}, "", 0, "", false, "--line 8/N/1"},
        {{"--line", "8-N-1-"}, "", 0, "", false, "--line 8-N-1-"},
        {{"--line"}, "", 0, "", false, "--line needs"},
        {{"/dev/ttyUSB0", "/dev/ttyUSB1"},
         "/dev/ttyUSB0",
         0,
         "",
         false,
         "/dev/ttyUSB1: only one port"},
        {{"--speed", "9600"}, "", 0, "", false, "--speed: no such option"},
        {{"-b", "9600"}, "", 0, "", false, "-b: no such option"},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Joins the arguments so that a failed check tells which row it came from; the loop goes
        // on to the next row after a failure.
        for (const auto& a : c.args) shown += a + " ";
        const CommandLine got = ParseCommandLine(c.args);
        // In a row that expects an error the port, speed and other columns are not compared, so
        // changing them there tests nothing.
        if (c.error.empty()) {
            EXPECT_EQ(got.Error, "") << shown;
            EXPECT_EQ(got.Port, c.port) << shown;
            EXPECT_EQ(got.Baud, c.baud) << shown;
            EXPECT_EQ(got.Line, c.line) << shown;
            EXPECT_EQ(got.Reconnect, c.reconnect) << shown;
        } else {
            // A substring match, so a row can give just the start or the end of the message, as
            // "not a speed" does for 99999999999999.
            EXPECT_NE(got.Error.find(c.error), std::string::npos) << shown << "-> " << got.Error;
            EXPECT_EQ(got.Error.find('\n'), std::string::npos) << "one line";
        }
    }
    // --capture takes a file in either form, and refuses to go without one.
    EXPECT_EQ(ParseCommandLine({"--capture", "a.bin", "ttyS0"}).Capture, "a.bin");
    EXPECT_EQ(ParseCommandLine({"ttyS0", "--capture=dir/b.bin"}).Capture, "dir/b.bin");
    // An empty value after the equals sign counts as no file at all. The vector type is spelled
    // out because the loop cannot deduce it from nested braces.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--capture"}, std::vector<std::string>{"--capture="}})
        EXPECT_NE(ParseCommandLine(bad).Error.find("--capture needs a file"), std::string::npos);
    // Help is recognized after a port as well, not just as the first argument.
    EXPECT_TRUE(ParseCommandLine({"/dev/ttyUSB0", "--help"}).Help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).Version);
}

}  // namespace
