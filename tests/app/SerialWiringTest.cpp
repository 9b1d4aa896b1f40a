// The main window's side of the serial link: the thread runs, Ctrl+Space connects and
// disconnects, Timer4 reports.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "tests/app/TestDialogs.h"
#include "link/Link.h"
#include "tests/serial/PtyBoard.h"

using namespace plotwyn;
using plotwyn::test::PtyBoard;
using plotwyn::test::WaitFor;

namespace {

// One form goes through offline, online and offline again, then an error report, so each step
// relies on the state the last one left. The strings and dialogs are declared before the form, so
// they outlive it.
TEST(SerialWiringTest, CtrlSpaceTogglesTheLastPortAndTimer4Reports) {
    std::vector<std::string> shown;
    test::TestDialogs dialogs;
    dialogs.ShowReport = [&](const std::string& text) { shown.push_back(text); };
    TForm1 form(&dialogs);
    Link& link = form.Station().Sess().SerialLink();
    EXPECT_FALSE(link.SerialThreadRunning());
    ASSERT_TRUE(form.Station().StartSerialThread());
    EXPECT_TRUE(link.SerialThreadRunning());

    // The key press carries no port or rate, so both are stored in the link first.
    PtyBoard board;
    link.SetLastPortName(board.path);
    link.SetLastBaudRate(115200);
    QTest::keyRelease(&form, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_EQ(link.LinkState(), LinkOnline);
    EXPECT_EQ(link.PortName(), board.path);

    // The bytes arrive asynchronously, hence the wait; "hello" must leave exactly 5 in the ring.
    board.Send("hello");
    ASSERT_TRUE(WaitFor([&] { return link.RxRing().Used() == 5; }));

    QTest::keyRelease(&form, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(link.LinkState(), LinkOffline);
    EXPECT_EQ(link.PortHandle(), -1);

    // The error is planted by hand while the link is offline. qWaitFor keeps the event loop
    // running, without which Timer4 could not fire.
    link.SetPendingError(ErrorPortOpen, "/dev/ttyUSB9");
    form.Timer4()->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, 2000));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("/dev/ttyUSB9"), std::string::npos);

    form.FormDestroy();
}

}  // namespace
