// End-to-end tests of the serial link: a pseudo-terminal pair plays the board.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>

#include <memory>
#include <string>
#include <thread>

#include "link/Link.h"
#include "serial/Port.h"
#include "serial/PortDoctor.h"
#include "serial/SerialThread.h"
#include "tests/LinkBytes.h"
#include "tests/serial/PtyBoard.h"

using namespace plotwyn;
using plotwyn::test::PtyBoard;
using plotwyn::test::WaitFor;

namespace {

std::string Pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 26) % 26);
    return s;
}

std::string TakeRx(Link& link) {
    return test::TakeReceived(link);
}

PendingErrorRecord TakeError(Link& link) {
    return link.TakePendingError();
}

class SerialLinkTest : public ::testing::Test {
  protected:
    SerialLinkTest() : link(std::make_unique<Link>()), thread(*link) { thread.Start(); }
    ~SerialLinkTest() override {
        ClosePort(*link);
        thread.Stop();
    }

    void ConnectTo(const PtyBoard& board) {
        ASSERT_FALSE(board.path.empty());
        ASSERT_TRUE(OpenPort(*link, board.path, 115200, 8, 0, 1));
    }

    std::unique_ptr<Link> link;
    TSerialThread thread;
};

TEST_F(SerialLinkTest, BytesFlowBothWaysAndEchoedLineFeedsSettlePaste) {
    PtyBoard board;
    ConnectTo(board);
    EXPECT_EQ(link->PortName(), board.path);
    EXPECT_EQ(link->BaudRate(), 115200);

    link->SetPasteLinesPending(2);
    const std::string fromBoard = "10 PRINT \"HI\"\n20 GOTO 10\n\x1b[2J\n" + Pattern(3000);
    const int64_t before = link->LastRxTime();
    board.Send(fromBoard);
    ASSERT_TRUE(WaitFor([&] { return link->RxRing().Used() == int32_t(fromBoard.size()); }));
    EXPECT_EQ(TakeRx(*link), fromBoard);
    EXPECT_EQ(link->PasteLinesPending(), 0);  // three line feeds, never below zero
    EXPECT_GE(link->LastRxTime(), before);

    const std::string keys = "RUN\r";
    ASSERT_TRUE(link->QueueString(keys));
    EXPECT_EQ(board.Receive(keys.size()), keys);
    // The board can see the bytes a moment before the serial thread marks them sent.
    EXPECT_TRUE(WaitFor([&] { return link->TxRing().Empty(); }));
    EXPECT_EQ(link->InRead(), 0);
    EXPECT_EQ(TakeError(*link).Number, 0);

    // The flush handshake finds the thread answering.
    const int64_t t0 = TickCount();
    link->FlushRings();
    EXPECT_LT(ElapsedMs(t0), 250);
}

TEST_F(SerialLinkTest, QueuedBytesAndBoardBytesWakeTheWaitingThread) {
    using Wake = TSerialThread::Wake;
    PtyBoard board;
    ConnectTo(board);
    // Settle: the thread is in its wait between passes, with nothing to move.
    SleepMs(30);

    const int64_t queuedBefore = thread.Wakeups(Wake::TxQueued);
    ASSERT_TRUE(link->QueueString("k"));  // what a key typed while connected does
    EXPECT_EQ(board.Receive(1), "k");
    EXPECT_GT(thread.Wakeups(Wake::TxQueued), queuedBefore);

    const int64_t portBefore = thread.Wakeups(Wake::Port);
    board.Send("e");
    ASSERT_TRUE(WaitFor([&] { return link->RxRing().Used() == 1; }));
    EXPECT_EQ(TakeRx(*link), "e");
    EXPECT_GT(thread.Wakeups(Wake::Port), portBefore);
}

// Offline the thread sleeps until a port opens: no timed wake-ups, and a connect after a long
// quiet spell is not taken for a hung thread; the port's arrival wakes it.
TEST_F(SerialLinkTest, OfflineTheThreadSleepsUntilAPortOpens) {
    using Wake = TSerialThread::Wake;
    SleepMs(50);
    const int64_t timeouts = thread.Wakeups(Wake::Timeout);
    SleepMs(450);
    EXPECT_EQ(thread.Wakeups(Wake::Timeout), timeouts);
    PtyBoard board;
    DialogSelection selection;
    link->SetLastPort({board.path, 115200, "8-N-1"});
    ASSERT_TRUE(Connect(*link, selection, false, [](DialogSelection&) { return true; }));
    EXPECT_EQ(link->PendingErrorNumber(), ErrorNone);
    board.Send("up");
    ASSERT_TRUE(WaitFor([&] { return link->RxRing().Used() == 2; }));
}

TEST_F(SerialLinkTest, HandshakesAndStopWakeTheWaitingThread) {
    using Wake = TSerialThread::Wake;
    PtyBoard board;
    ConnectTo(board);
    SleepMs(30);

    // Both handshakes end because the thread counted down, not because their 300 ms ran out.
    int64_t pauseBefore = thread.Wakeups(Wake::Pause);
    link->FlushRings();
    EXPECT_EQ(link->PauseCountdown(), 0);
    EXPECT_GT(thread.Wakeups(Wake::Pause), pauseBefore);
    EXPECT_EQ(link->SerialPause(), 0);

    // After the pause the thread serves the port again.
    ASSERT_TRUE(link->QueueString("y"));
    EXPECT_EQ(board.Receive(1), "y");

    SleepMs(30);
    pauseBefore = thread.Wakeups(Wake::Pause);
    ClosePort(*link);
    EXPECT_EQ(link->PauseCountdown(), 0);
    EXPECT_GT(thread.Wakeups(Wake::Pause), pauseBefore);

    // Offline, it waits on its wake-up alone; stopping it wakes it.
    SleepMs(30);
    thread.Stop();
    EXPECT_EQ(thread.Wakeups(Wake::Stop), 1);
}

TEST_F(SerialLinkTest, BoardGoneClosesThePortWithOneReadErrorAndReconnectWorks) {
    {
        PtyBoard board;
        ConnectTo(board);
        board.Send("before");
        ASSERT_TRUE(WaitFor([&] { return link->RxRing().Used() == 6; }));
        board.CloseMaster();
        ASSERT_TRUE(WaitFor([&] { return link->LinkState() == LinkOffline; }));
        EXPECT_EQ(link->PortHandle(), -1);
        EXPECT_EQ(link->PortName(), "");
        EXPECT_EQ(link->BaudRate(), 0);
        const PendingErrorRecord e = TakeError(*link);
        EXPECT_EQ(e.Number, 24);
        EXPECT_EQ(e.Text, board.path);
        SleepMs(100);
        EXPECT_EQ(TakeError(*link).Number, 0);  // reported once, the thread idles on
        EXPECT_EQ(TakeRx(*link), "before");
        ClosePort(*link);  // finds nothing left to close
    }
    PtyBoard again;
    ConnectTo(again);
    again.Send("after");
    ASSERT_TRUE(WaitFor([&] { return link->RxRing().Used() == 5; }));
    EXPECT_EQ(TakeRx(*link), "after");
    ASSERT_TRUE(link->QueueString("ok"));
    EXPECT_EQ(again.Receive(2), "ok");
}

TEST_F(SerialLinkTest, FullDeviceDefersWritesAndLosesNothing) {
    PtyBoard board;
    ConnectTo(board);
    // Far more than the pseudo-terminal holds: with the board not reading, writes are refused.
    const std::string data = Pattern(200000);
    size_t queued = 0;
    const int64_t t0 = TickCount();
    while (queued < data.size() && thread.DeferredWrites() == 0 && ElapsedMs(t0) < 5000) {
        queued += size_t(link->TxRing().PushSome(
            reinterpret_cast<const uint8_t*>(data.data()) + queued, int32_t(data.size() - queued)));
        SleepMs(1);
    }
    ASSERT_GT(thread.DeferredWrites(), 0);
    SleepMs(60);  // a few refused passes
    EXPECT_EQ(link->LinkState(), LinkOnline);

    std::thread feeder([&] {
        while (queued < data.size()) {
            queued += size_t(
                link->TxRing().PushSome(reinterpret_cast<const uint8_t*>(data.data()) + queued,
                                        int32_t(data.size() - queued)));
            SleepMs(1);
        }
    });
    const std::string got = board.Receive(data.size(), 20000);
    feeder.join();
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "bytes out of order or changed";
    EXPECT_EQ(link->LinkState(), LinkOnline);
    EXPECT_EQ(TakeError(*link).Number, 0);
}

// Capabilities are per thread: without CAP_SYS_ADMIN this thread is an ordinary user for the
// exclusive-use check, even when the tests run as root.
void DropSysAdminInThisThread() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return;
    data[0].effective &= ~(1u << CAP_SYS_ADMIN);
    syscall(SYS_capset, &header, data);
}

TEST_F(SerialLinkTest, OpenFailuresReportTwentyOneAndKeepTheLastPort) {
    PtyBoard board;
    ConnectTo(board);
    EXPECT_EQ(link->LastPortName(), board.path);

    auto other = std::make_unique<Link>();
    std::thread second([&] {
        DropSysAdminInThisThread();
        EXPECT_FALSE(OpenPort(*other, board.path, 9600, 8, 0, 1));
    });
    second.join();
    EXPECT_EQ(other->LinkState(), LinkOffline);
    PendingErrorRecord e = TakeError(*other);
    EXPECT_EQ(e.Number, 21);
    EXPECT_EQ(e.Text, board.path);
    EXPECT_EQ(link->LinkState(), LinkOnline);  // the holder is undisturbed

    // A path that does not exist: the open link is closed first, the last port is kept.
    EXPECT_FALSE(OpenPort(*link, "/dev/plotwyn-no-such-port", 9600, 8, 0, 1));
    EXPECT_EQ(link->LinkState(), LinkOffline);
    EXPECT_EQ(link->PortHandle(), -1);
    e = TakeError(*link);
    EXPECT_EQ(e.Number, 21);
    EXPECT_EQ(e.Text, "/dev/plotwyn-no-such-port");
    EXPECT_EQ(link->LastPortName(), board.path);
    EXPECT_EQ(link->LastBaudRate(), 115200);
}

// Another program that opens the port and takes the advisory lock serial programs take, as a
// terminal in another window would.
class LockHolder {
  public:
    explicit LockHolder(const std::string& path) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_NAME, "lockholder");
            const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            for (;;) pause();
        }
        close(ready[1]);
        char ok = 'n';
        locked = read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
    }
    ~LockHolder() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
    bool locked = false;
};

TEST_F(SerialLinkTest, PortLockedByAnotherProgramIsBusyAndTheHolderNamed) {
    PtyBoard board;
    {
        LockHolder other(board.path);
        ASSERT_TRUE(other.locked);
        EXPECT_FALSE(OpenPort(*link, board.path, 115200, 8, 0, 1));
        EXPECT_EQ(link->LinkState(), LinkOffline);
        EXPECT_EQ(link->PortHandle(), -1);
        const PendingErrorRecord e = TakeError(*link);
        EXPECT_EQ(e.Number, 21);
        EXPECT_EQ(e.Text, board.path);
        EXPECT_EQ(e.SystemError, EBUSY);
        const auto d = PortDoctor().Examine(e.Text, e.SystemError);
        EXPECT_EQ(d.What, PortDoctor::Finding::Busy);
        EXPECT_NE(d.Text.find("in use by lockholder (process " + std::to_string(other.pid) + ")"),
                  std::string::npos)
            << d.Text;
    }
    // Once the other program has let go, the port opens and holds the lock itself.
    ConnectTo(board);
    {
        // (A forked holder shares the test's descriptors, so it must be gone before the close.)
        LockHolder late(board.path);
        EXPECT_FALSE(late.locked);
    }
    ClosePort(*link);
    LockHolder after(board.path);
    EXPECT_TRUE(after.locked);
}

// A rate between the standard ones is asked of the driver after the attributes, which carry
// 38400's constant until then; one outside the usable range runs at 38400.
TEST(PortSettingsTest, UnusableRatesRunAt38400) {
    struct Case {
        int32_t asked, runs;
        speed_t code;
    };
    const Case cases[] = {{0, 38400, B38400},
                          {12345, 12345, B38400},
                          {7200, 7200, B38400},
                          {-5, 38400, B38400},
                          {49, 38400, B38400},
                          {50, 50, B50},
                          {134, 134, B134},
                          {115200, 115200, B115200},
                          {921600, 921600, B921600},
                          {1152000, 1152000, B1152000},
                          {4000000, 4000000, B4000000},
                          {4000001, 4000001, B38400},
                          {16000001, 38400, B38400}};
    for (const Case& c : cases) {
        EXPECT_EQ(SupportedBaud(c.asked), c.runs) << c.asked;
        const termios t = BuildLineAttributes(c.asked, 8, 0, 1);
        EXPECT_EQ(cfgetospeed(&t), c.code) << c.asked;
        EXPECT_EQ(cfgetispeed(&t), c.code) << c.asked;
    }
}

TEST(PortSettingsTest, LineAttributesAreRawWithTheChosenFrame) {
    const termios t = BuildLineAttributes(9600, 7, 2, 2);
    EXPECT_EQ(t.c_iflag, 0u);
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS7));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), tcflag_t(PARENB));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_cflag & (CRTSCTS | HUPCL), 0u);

    const termios odd = BuildLineAttributes(9600, 9, 1, 3);
    EXPECT_EQ(odd.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(odd.c_cflag & (PARENB | PARODD), tcflag_t(PARENB | PARODD));
    EXPECT_EQ(odd.c_cflag & CSTOPB, 0u);

    // Mark and space parity (from the command line): the parity bit stuck at 1 or 0.
    const termios mark = BuildLineAttributes(9600, 7, 3, 1);
    EXPECT_EQ(mark.c_cflag & (PARENB | PARODD | CMSPAR), tcflag_t(PARENB | PARODD | CMSPAR));
    const termios space = BuildLineAttributes(9600, 7, 4, 1);
    EXPECT_EQ(space.c_cflag & (PARENB | PARODD | CMSPAR), tcflag_t(PARENB | CMSPAR));

    EXPECT_EQ(LineSettingsText(7, 2, 2), "7-E-2");
    EXPECT_EQ(LineSettingsText(8, 1, 1), "8-O-1");
    EXPECT_EQ(LineSettingsText(7, 3, 1), "7-M-1");
    EXPECT_EQ(LineSettingsText(8, 4, 2), "8-S-2");
    EXPECT_EQ(LineSettingsText(9, -1, 3), "8-N-1");  // what the device really runs
    EXPECT_EQ(LineSettingsText(8, 5, 1), "8-N-1");
}

TEST_F(SerialLinkTest, OpenPortAppliesSpeedAndFrameToTheDevice) {
    PtyBoard board;
    ASSERT_TRUE(OpenPort(*link, board.path, 0, 7, 2, 2));
    EXPECT_EQ(link->BaudRate(), 38400);
    EXPECT_EQ(link->LastBaudRate(), 38400);
    EXPECT_EQ(link->PortLine(), "7-E-2");
    EXPECT_EQ(link->LastPortLine(), "7-E-2");
    termios t{};
    ASSERT_EQ(tcgetattr(link->PortHandle(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
    // (A pseudo-terminal always carries 8-bit characters, so the frame is checked above.)
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);

    // Reopening while online closes the old device first.
    const int32_t oldHandle = link->PortHandle();
    PtyBoard second;
    ASSERT_TRUE(OpenPort(*link, second.path, 4000000, 8, 0, 1));
    EXPECT_EQ(link->BaudRate(), 4000000);
    EXPECT_EQ(fcntl(oldHandle, F_GETFD), oldHandle == link->PortHandle() ? 0 : -1);

    ClosePort(*link);
    EXPECT_EQ(link->LinkState(), LinkOffline);
    EXPECT_EQ(link->PortName(), "");
    EXPECT_EQ(link->BaudRate(), 0);
    EXPECT_EQ(link->LastPortName(), second.path);  // remembered for the next connect
}

TEST_F(SerialLinkTest, ConnectAsksOrReopensAndRaisesDtr) {
    PtyBoard board;
    DialogSelection sel;
    int asked = 0;
    auto dialog = [&](bool ok, std::string port) {
        return [&asked, ok, port](DialogSelection& s) {
            ++asked;
            s.DialogPort = port;
            s.DialogBaud = 57600;
            s.DialogLine = "8-N-2";  // a pseudo-terminal takes only 8-bit frames
            return ok;
        };
    };

    // No last port: the hot key shows the dialog, preloaded empty; cancel opens nothing.
    EXPECT_FALSE(Connect(*link, sel, false, dialog(false, board.path)));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(link->LinkState(), LinkOffline);
    EXPECT_EQ(link->LastPortName(), "");

    EXPECT_TRUE(Connect(*link, sel, true, dialog(true, board.path)));
    EXPECT_EQ(link->PortLine(), "8-N-2");
    EXPECT_EQ(link->BaudRate(), 57600);
    // A pseudo-terminal has no modem lines: the requests fail and are ignored.
    SetDtr(*link, false);
    SetRts(*link, true);
    SendBreak(*link);
    int32_t bits = -1;
    EXPECT_FALSE(ModemBits(*link, bits));
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(link->LinkState(), LinkOnline);

    // The hot key with a last port known reopens it without asking.
    Disconnect(*link);
    EXPECT_EQ(link->LinkState(), LinkOffline);
    EXPECT_TRUE(Connect(*link, sel, false, dialog(false, "unused")));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(link->PortName(), board.path);

    // ...and forgets it when that open fails, so the next hot key asks.
    ClosePort(*link);
    link->SetLastPortName("/dev/plotwyn-gone");
    EXPECT_FALSE(Connect(*link, sel, false, dialog(false, "unused")));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(TakeError(*link).Number, 21);
    EXPECT_EQ(link->LastPortName(), "");
    EXPECT_FALSE(Connect(*link, sel, false, dialog(false, "unused")));
    EXPECT_EQ(asked, 3);
}

TEST(ConnectBusyTest, StuckThreadGivesErrorElevenAndNoDialog) {
    auto link = std::make_unique<Link>();
    link->SetThreadPassTime(TickCount() - 1000);
    link->SetDeviceCall(DeviceCallWrite);
    link->SetInWrite(1);
    DialogSelection sel;
    bool asked = false;
    EXPECT_FALSE(Connect(*link, sel, true, [&](DialogSelection&) { return asked = true; }));
    EXPECT_FALSE(asked);
    const PendingErrorRecord e = TakeError(*link);
    EXPECT_EQ(e.Number, 11);
    EXPECT_EQ(e.Args, (std::array<int32_t, 4>{7, 0, 1, 0}));
}

TEST(RxDumpTest, ControlBytesStandOutOnAlternatingBackgrounds) {
    const uint8_t chunk[] = {'A', 'B', 27, '[', 13, 0};
    EXPECT_EQ(RxChunkDumpText(chunk, 6, {9, 5, 7, 42}),
              "\x1b[1;33m09:05:07.042ms   6 bytes\x1b[0m\n"
              "\x1b[0mA\x1b[0mB\x1b[44m<ESC>\x1b[0m[\x1b[46m<CR>\x1b[44m<0x00>"
              "\x1b[0m\n\n");

    // Content lines hold at most 72 characters; what would pass that starts a new line.
    std::string bytes(72, 'x');
    bytes += "y";
    EXPECT_NE(RxChunkDumpText(reinterpret_cast<const uint8_t*>(bytes.data()), 73, {})
                  .find("\x1b[0mx\x1b[0m\n\x1b[0my"),
              std::string::npos);
    bytes = std::string(70, 'x') + "\n";
    EXPECT_NE(RxChunkDumpText(reinterpret_cast<const uint8_t*>(bytes.data()), 71, {})
                  .find("\x1b[0mx\x1b[0m\n\x1b[44m<LF>\x1b[0m\n\n"),
              std::string::npos);
}

}  // namespace
