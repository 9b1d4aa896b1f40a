// The line alone, as a transfer from the command line uses it: the thread only when asked
// for, and the port's operations on a pseudo-terminal.
#include "serial/Line.h"

#include <gtest/gtest.h>

#include "tests/serial/PtyBoard.h"

using namespace plotwyn;
using plotwyn::test::PtyBoard;
using plotwyn::test::WaitFor;

namespace {

TEST(LineTest, RunsTheThreadWhenAskedAndServesThePort) {
    Line line;
    EXPECT_FALSE(line.SerialThreadRunning());
    ASSERT_TRUE(line.StartSerialThread());
    EXPECT_TRUE(line.SerialThreadRunning());

    PtyBoard board;
    ASSERT_TRUE(line.Open(board.path, 115200, 8, 0, 1));
    EXPECT_TRUE(line.Online());
    EXPECT_EQ(line.OpenPortFacts().Name, board.path);
    EXPECT_EQ(line.OpenPortFacts().Baud, 115200);
    EXPECT_EQ(line.PendingErrorNumber(), ErrorNone);

    board.Send("hi");
    ASSERT_TRUE(WaitFor([&] { return line.SerialLink().RxRing().Used() == 2; }));
    line.SerialLink().RxFlush();
    EXPECT_EQ(line.SerialLink().RxRing().Used(), 0);

    line.ClosePort();
    EXPECT_FALSE(line.Online());
    EXPECT_EQ(line.OpenPortFacts().Name, "");
    line.StopSerialThread();
    EXPECT_FALSE(line.SerialThreadRunning());

    EXPECT_FALSE(line.Open("/nonexistent/ttyUSB9", 115200, 8, 0, 1));
    EXPECT_EQ(line.PendingErrorNumber(), ErrorPortOpen);
}

}  // namespace
