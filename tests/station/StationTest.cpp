// The station: its connect, reconnect and close on a pseudo-terminal, and
// the status facts the status row is built from.
#include "station/Station.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/serial/PtyBoard.h"
#include "terminal/TerminalAccess.h"

using namespace plotwyn;
using plotwyn::test::PtyBoard;
using plotwyn::test::WaitFor;

namespace {

TEST(StationTest, ConnectReopensTheLastPortAndShowsReceivedDataAgain) {
    Station station;
    ASSERT_TRUE(station.StartSerialThread());
    PtyBoard board;
    Session& s = station.Sess();
    s.SerialLink().SetLastPortName(board.path);
    s.SerialLink().SetLastBaudRate(9600);
    // Set beforehand so that the later check shows Connect itself releasing the hold.
    s.SetRxHold(true);
    bool asked = false;
    // The callback both records that it ran and accepts, so asked staying false proves that
    // Connect opened the remembered port without it.
    const auto ask = [&](DialogSelection&) { return asked = true; };
    // A nonzero pass time means the serial thread has gone round at least once, so Connect finds
    // it running.
    ASSERT_TRUE(WaitFor([&] { return s.SerialLink().ThreadPassTime() != 0; }));

    ASSERT_TRUE(station.Connect(false, ask));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(station.Online());
    EXPECT_FALSE(s.RxHold());
    EXPECT_EQ(station.Selection.DialogPort, board.path);

    station.Disconnect();
    EXPECT_FALSE(station.Online());
    // From the menu the dialog is always asked; a cancelled dialog opens nothing.
    EXPECT_FALSE(station.Connect(true, [&](DialogSelection&) { return !(asked = true); }));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(station.Online());
}

TEST(StationTest, StatusGathersTheFactsOfTheLinkAndTheSession) {
    Station station;
    Session& s = station.Sess();
    Link& link = s.SerialLink();
    s.Keys().FormKeyPress(0x0D);  // offline: echoed, before the link's times are set
    const int64_t now = TickCount();
    // Three different ages, 1, 2 and 5 seconds, so that a swapped or wrongly based age falls
    // outside its range below.
    link.SetLastRxTime(now - 1000);
    link.SetLastTxTime(now - 2000);
    link.SetThreadPassTime(now - 5000);
    link.SetInRead(1);
    // The column comes first here: 12, 3 must read back as row 3, column 12.
    TerminalAccess::ScreenOf(s.Term()).SetCursor(12, 3);
    s.Term().PutChar(0x1B);
    ASSERT_TRUE(s.Paste().StartPaste(std::string(90, 'p')));
    s.Term().SetLastEscTime(now - 600);
    s.Log().LogActive = true;
    s.SetLampTest(true);

    const StationStatus flowing = station.Status(false, 42);
    EXPECT_FALSE(flowing.Online);
    EXPECT_FALSE(flowing.Stalled);
    // Time moves on after now was taken, so an age can only be at or above its offset; the upper
    // bound leaves the test one second to get here.
    EXPECT_GE(flowing.RxAgeMs, 1000);
    EXPECT_LT(flowing.RxAgeMs, 2000);
    EXPECT_GE(flowing.TxAgeMs, 2000);
    EXPECT_LT(flowing.TxAgeMs, 3000);
    EXPECT_TRUE(flowing.InRead);
    EXPECT_FALSE(flowing.InWrite);
    EXPECT_EQ(flowing.RxFill, 42);
    EXPECT_FALSE(flowing.ModemRead);
    EXPECT_EQ(flowing.LastChar, 0x1B);
    EXPECT_EQ(flowing.CursorRow, 3);
    EXPECT_EQ(flowing.CursorCol, 12);
    EXPECT_EQ(flowing.LastKey, 0x0D);
    EXPECT_EQ(flowing.PastePos, 1);
    EXPECT_EQ(flowing.PasteLength, 90);
    EXPECT_GE(flowing.EscAgeMs, 600);
    EXPECT_TRUE(flowing.LogActive);
    EXPECT_TRUE(flowing.LampTest);

    // A stalled thread: both ages count from its last pass.
    const StationStatus stalled = station.Status(true, 0);
    EXPECT_TRUE(stalled.Stalled);
    // The receive and send times alone would give about 1000 and 2000, so only the pass time set
    // 5000 back satisfies both checks.
    EXPECT_GE(stalled.RxAgeMs, 5000);
    EXPECT_GE(stalled.TxAgeMs, 5000);
}

}  // namespace
