// Rates between and beyond the standard ones: set through the driver, read back from it.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "link/Link.h"
#include "serial/LineRate.h"
#include "serial/Port.h"
#include "station/ErrorReports.h"
#include "tests/serial/PtyBoard.h"

using namespace plotwyn;
using plotwyn::test::PtyBoard;

namespace {

// A pseudo-terminal takes any rate and reports it back through the same request a real
// adapter's driver answers; a rate outside the usable range runs at 38400 as before.
TEST(LineRateTest, APseudoTerminalRunsAnyUsableRate) {
    const struct {
        int32_t asked, runs;
    } cases[] = {{250000, 250000}, {7200, 7200},       {12345, 12345},       {50, 50},
                 {115200, 115200}, {4000000, 4000000}, {16000000, 16000000}, {0, 38400},
                 {49, 38400},      {-5, 38400},        {16000001, 38400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        PtyBoard board;
        Link link;
        ASSERT_TRUE(OpenPort(link, board.path, c.asked, 8, 0, 1));
        EXPECT_EQ(link.BaudRate(), c.runs);
        EXPECT_EQ(link.LastBaudRate(), c.runs);
        int32_t read = 0;
        EXPECT_EQ(RateDriver().ReadRate(link.PortHandle(), read), 0);
        EXPECT_EQ(read, c.runs);
        ClosePort(link);
    }
}

/// Stands in for an adapter's driver: refuses every rate it has no divisor for, or rounds.
class FakeDriver final : public RateDriver {
  public:
    int SetRate(int, int32_t baud) override {
        if (refuse) return refuse;
        set = baud;
        return 0;
    }
    int ReadRate(int, int32_t& baud) override {
        if (!set) return ENOTTY;
        baud = round ? set - set % 1000 : set;
        return 0;
    }
    int refuse = 0;
    bool round = false;
    int32_t set = 0;
};

class DriverTest : public ::testing::Test {
  protected:
    DriverTest() { SetRateDriver(&driver); }
    ~DriverTest() override { SetRateDriver(nullptr); }
    FakeDriver driver;
    PtyBoard board;
    Link link;
};

TEST_F(DriverTest, ARefusedRateIsReportedWithWhatTheDriverSaid) {
    driver.refuse = EINVAL;
    EXPECT_FALSE(OpenPort(link, board.path, 250000, 8, 0, 1));
    EXPECT_EQ(link.LinkState(), LinkOffline);
    EXPECT_EQ(link.PortHandle(), -1);
    const PendingErrorRecord e = link.TakePendingError();
    EXPECT_EQ(e.Number, ErrorPortConfigure);
    EXPECT_EQ(e.Args[0], 250000);
    EXPECT_EQ(e.SystemError, EINVAL);
    EXPECT_NE(PortAdvice(e).find("The driver of " + board.path +
                                 " does not run at 250000 baud; it said: Invalid argument."),
              std::string::npos)
        << PortAdvice(e);
    EXPECT_EQ(link.LastBaudRate(), 0);

    // The standard rates have constants of their own and never ask the driver.
    EXPECT_TRUE(OpenPort(link, board.path, 115200, 8, 0, 1));
    ClosePort(link);
}

TEST_F(DriverTest, TheRateTheDriverRunsIsTheOneRecorded) {
    driver.round = true;
    ASSERT_TRUE(OpenPort(link, board.path, 250600, 8, 0, 1));
    EXPECT_EQ(driver.set, 250600);
    EXPECT_EQ(link.BaudRate(), 250000);
    EXPECT_EQ(link.LastBaudRate(), 250000);
    ClosePort(link);
}

// A rate read from the settings file that this adapter's driver refuses runs at 38400, as an
// unusable one always did; the same rate asked for in the dialog is refused.
TEST_F(DriverTest, ARefusedRateFromTheSettingsFileRunsAt38400) {
    driver.refuse = EINVAL;
    link.SetLastPort({board.path, 250000, "8-N-1"});
    link.SetLastBaudStored(true);
    DialogSelection sel;
    int asked = 0;
    const auto dialog = [&](DialogSelection&) { return ++asked > 0; };

    ASSERT_TRUE(Connect(link, sel, false, dialog));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(link.BaudRate(), 38400);
    EXPECT_EQ(link.LastBaudRate(), 38400);
    ClosePort(link);

    link.SetLastPort({board.path, 250000, "8-N-1"});
    link.SetLastBaudStored(true);
    EXPECT_FALSE(Connect(link, sel, true, dialog));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(link.TakePendingError().Args[0], 250000);

    // Given on the command line, it is asked for now.
    link.SetLastPort({board.path, 38400, "8-N-1"});
    link.SetLastBaudStored(true);
    link.SetLastBaudRate(250000);
    EXPECT_FALSE(Connect(link, sel, false, dialog));
    EXPECT_EQ(link.TakePendingError().Number, ErrorPortConfigure);
}

}  // namespace
