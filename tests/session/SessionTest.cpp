// The session's main-tick steps and its settings, without a window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/Clock.h"
#include "session/Session.h"
#include "tests/LinkHosts.h"
#include "tests/LinkBytes.h"
#include "terminal/TerminalAccess.h"

using namespace plotwyn;
using namespace plotwyn::test;
namespace fs = std::filesystem;

namespace {

// Drives a session over a link that a test host serves, with a clock that stands still until a
// test moves it. The constructor gives the terminal an 80 x 24 layout first and then resets it, so
// tests start from an empty screen. Bytes go in through Receive, a step or tick is called by hand,
// and the screen or Sent shows the result.
class SessionTest : public ::testing::Test {
  protected:
    SessionTest() {
        linkHost.Serve(link());
        ScreenFont font;
        font.Font.setFamily("DejaVu Sans Mono");
        font.Font.setPixelSize(16);
        s.Term().ApplyLayout(font, 80, 24);
        s.Term().ResetTerminal();
    }

    Link& link() { return s.SerialLink(); }
    Screen& scr() { return TerminalAccess::ScreenOf(s.Term()); }
    void Receive(std::string_view bytes) { PushReceived(link(), bytes); }
    std::string RxLeft() { return TakeReceived(link()); }
    // Takes the bytes out of the transmit side, so a second call returns just what was queued
    // since the first.
    std::string Sent() { return TakeSent(link()); }

    test::TestLinkHost linkHost;
    // The order of these members matters: the link is built from the clock and the session from
    // the link, and they are destroyed in reverse.
    test::FakeClock clock;
    Link sLink{clock};
    Session s{sLink};
};

// Pause and resume have different limits, so each row starts from the state the row before it
// left. 95 % is still paused because 99 % came before it, while the last 98 % is not paused
// because 94 % had already resumed the receive.
TEST_F(SessionTest, BacklogPausesAbove98AndResumesBelow95) {
    const struct {
        int32_t used;
        bool backlog;
        int percent;
    } steps[] = {
        {256902, false, 98},  // 98 %: not yet
        {259523, true, 99},   // above 98 %: pause
        {249037, true, 95},   // 95 %: still paused
        {246416, false, 94},  // below 95 %: resume
        {256902, false, 98},
    };
    for (const auto& step : steps) {
        // With the read index at 0 the write index alone is the fill level, so no bytes need to be
        // pushed for a nearly full ring.
        link().RxRing().ReadIndex.store(0);
        link().RxRing().WriteIndex.store(step.used);
        EXPECT_EQ(s.BacklogStep(), step.percent) << step.used;
        EXPECT_EQ(scr().RxBacklog(), step.backlog) << step.used;
    }
}

// The capture is the part of a start line seen so far. It has to go when the window closes, or the
// later "SEND" would complete the "XMODEM " from before and request a transfer.
TEST_F(SessionTest, XmodemWatchWindowClosesAndForgetsTheCapture) {
    s.Watch().Open(20);
    Receive("XMODEM ");
    s.ReceiveStep(TickCount());
    EXPECT_EQ(s.Watch().XmodemCapture(), "XMODEM ");
    // 20 - 15 leaves 5, so the window is still open and the capture stays.
    s.XmodemWatchStep(15);
    EXPECT_EQ(s.Watch().XmodemWindow(), 5);
    EXPECT_EQ(s.Watch().XmodemCapture(), "XMODEM ");
    // 15 is more than the 5 left: the window ends at exactly 0, not at -10.
    s.XmodemWatchStep(15);
    EXPECT_EQ(s.Watch().XmodemWindow(), 0);
    EXPECT_EQ(s.Watch().XmodemCapture(), "");
    // Closed: the start line is plain text now.
    Receive("SEND\r\n");
    s.ReceiveStep(TickCount());
    EXPECT_FALSE(s.TransferRequested());
}

TEST_F(SessionTest, ScrollOffRunsWhileKeysComeAndStopsAtTheTop) {
    // Column 1, row 3: two rows below the top, so two steps are enough to reach it.
    scr().SetCursor(1, 3);
    for (char c : std::string("three")) scr().PutChar(uint8_t(c));
    s.SetScrollOff(true);
    // Makes the last key as recent as possible, since scrolling off goes on just while keys keep
    // coming.
    s.Keys().PrimeTimes(TickCount());
    s.ScrollOffStep();
    EXPECT_EQ(scr().CursorRow(), 2);
    EXPECT_EQ(scr().ScreenTextRow(2).substr(0, 5), "three");
    EXPECT_TRUE(s.ScrollOff());
    s.ScrollOffStep();
    EXPECT_EQ(scr().CursorRow(), 1);
    EXPECT_FALSE(s.ScrollOff());  // the top is reached
    // With the flag already cleared this step must do nothing; another scroll would push "three"
    // off the screen.
    s.ScrollOffStep();
    EXPECT_EQ(scr().ScreenTextRow(1).substr(0, 5), "three");

    scr().SetCursor(1, 10);
    s.SetScrollOff(true);
    // Puts the last key two seconds back. The step still scrolls once, from row 10 to 9, and then
    // clears the flag.
    s.Keys().PrimeTimes(TickCount() - 2000);
    s.ScrollOffStep();
    EXPECT_EQ(scr().CursorRow(), 9);
    EXPECT_FALSE(s.ScrollOff());  // no key for a second
}

TEST_F(SessionTest, ReceiveStepLeavesTheRingAloneWhileHeldOrBeforeATransfer) {
    Receive("held");
    // The hold leaves the four bytes in the ring instead of dropping them, so the next step after
    // it takes them all.
    s.SetRxHold(true);
    EXPECT_EQ(s.ReceiveStep(TickCount()), 0);
    s.SetRxHold(false);
    EXPECT_EQ(s.ReceiveStep(TickCount()), 4);
    EXPECT_EQ(scr().ScreenTextRow(1).substr(0, 4), "held");

    // The start line ends the slice; what follows waits for the transfer.
    s.Watch().Open(250);
    Receive("xmodem send\r\nBLOCK");
    // "xmodem send" is 11 bytes and CR LF makes 13, so the slice ends right behind the line end.
    EXPECT_EQ(s.ReceiveStep(TickCount()), 13);
    EXPECT_TRUE(s.Watch().XmodemSendReq());
    EXPECT_TRUE(s.TransferRequested());
    // A requested transfer blocks the receive: "BLOCK" must stay in the ring for the transfer and
    // not be shown as text.
    EXPECT_EQ(s.ReceiveStep(TickCount()), 0);
    EXPECT_EQ(RxLeft(), "BLOCK");
}

// The four rows cover both conditions in each combination; a reply goes out just for online
// without a paste. The queries are taken from the ring in the other cases too, but nothing is sent
// for them.
TEST_F(SessionTest, RepliesOnlyWhileConnectedAndNoPasteRuns) {
    // ENQ, a cursor report and the graphics size query.
    const std::string queries = "\x05\x1b[6n\x10?\r";
    const struct {
        int32_t linkState;
        int32_t pastePos;
        bool answered;
    } cases[] = {
        {LinkOnline, 0, true},
        {LinkOnline, 3, false},
        {LinkOffline, 0, false},
        {LinkOffline, 3, false},
    };
    for (const auto& c : cases) {
        link().SetLinkState(c.linkState);
        // Clears the paste of the row before, so that a row with position 0 really has none
        // running.
        s.Paste().CancelPaste();
        if (c.pastePos != 0) s.Paste().StartPaste(std::string(size_t(c.pastePos), 'x'));
        // Fixes the numbers in the cursor report at 1;1.
        scr().SetCursor(1, 1);
        Receive(queries);
        s.ReceiveStep(TickCount());
        const std::string want = c.answered
                                     ? "\x06\x1b[1;1R" + std::to_string(scr().Layer().Width()) +
                                           ", " + std::to_string(scr().Layer().Height()) + "\r"
                                     : "";
        EXPECT_EQ(Sent(), want) << c.linkState << " " << c.pastePos;
    }
}

// A board that does not read: the tick never waits. The receive stops at the reply that found
// no room; that reply is dropped and counted after 200 ms without room, the next one behind it
// then has as long, and once the board reads the answers flow again, in order.
TEST_F(SessionTest, ABoardThatDoesNotReadHoldsTheReceiveNotTheTick) {
    linkHost.clock = &clock;
    link().SetLinkState(LinkOnline);
    // Push refuses once the ring is full, which is after TxRingSize - 1 bytes, so the next reply
    // finds no room.
    while (link().TxRing().Push('k')) {
    }
    const std::string report = "\x1b[6n";
    Receive("ab" + report + "cd" + report + "\x05" + "ef");
    TickReport r = s.Tick(15, TickCount(), 60000);
    // "ab" and the four bytes of the first report request make 6. The request itself is taken; its
    // reply is what is held.
    EXPECT_EQ(r.Taken, 6);
    EXPECT_TRUE(r.ReplyHeld);
    EXPECT_EQ(PeekReceived(link()), "cd" + report + "\x05" + "ef");
    // 13 ticks of 15 ms make 195 ms, just short of the 200 ms limit, so nothing is dropped and
    // nothing more is taken.
    for (int tick = 0; tick < 13; ++tick) {
        clock += 15;
        EXPECT_EQ(s.Tick(15, TickCount(), 60000).Taken, 0);
    }
    EXPECT_EQ(link().RepliesDropped(), 0);
    clock += 15;  // 210 ms: the first report is dropped, the rest goes on to the next
    r = s.Tick(15, TickCount(), 60000);
    EXPECT_EQ(link().RepliesDropped(), 1);
    // Again 6 bytes, "cd" and the second request, whose reply is now held in turn with a fresh
    // time limit.
    EXPECT_EQ(r.Taken, 6);
    EXPECT_EQ(PeekReceived(link()),
              "\x05"
              "ef");
    EXPECT_EQ(linkHost.sleeps, 0);
    // The board reads: the held report goes, then the ACK, then the text.
    EXPECT_EQ(Sent(), std::string(size_t(TxRingSize - 1), 'k'));
    // Sent has just emptied the ring, so there is room again. The held report says column 5
    // because "abcd" stood on the row when it was asked for, although "ef" is shown in this same
    // tick.
    s.Tick(15, TickCount(), 60000);
    EXPECT_EQ(Sent(), "\x1b[1;5R\x06");
    EXPECT_EQ(RxLeft(), "");
    EXPECT_EQ(scr().LastChar(), 'f');
}

// The tick reports the status facts as they stood before its receive.
TEST_F(SessionTest, TheTickReportsTheFactsFromBeforeItsReceive) {
    link().SetLinkState(LinkOnline);
    Receive("xyz");
    const TickReport r = s.Tick(15, TickCount());
    EXPECT_EQ(r.Taken, 3);
    // Nothing had been shown yet when the facts were taken, hence character 0 and column 1; Facts,
    // read after the tick, has 'z' and column 4.
    EXPECT_EQ(r.Before.LastChar, 0);
    EXPECT_EQ(r.Before.CursorCol, 1);
    EXPECT_EQ(s.Facts().LastChar, 'z');
    EXPECT_EQ(s.Facts().CursorCol, 4);
}

// The reset is called on the terminal, yet it has to reach the paste and the log that the session
// holds.
TEST_F(SessionTest, ResetEndsPasteAndLogging) {
    ASSERT_TRUE(s.Paste().StartPaste("123456789"));
    s.Log().LogActive = true;
    s.Term().ResetTerminal();
    EXPECT_EQ(s.Paste().PastePos(), 0);
    EXPECT_EQ(s.Paste().PasteLength(), 0);
    EXPECT_FALSE(s.Log().LogActive);
}

TEST_F(SessionTest, ShutdownTurnsLoggingAndDiagnosticsOffAndTheLinkOffline) {
    // All three are switched on first, so that the checks below see a change and not just the
    // starting values.
    s.Log().LogActive = true;
    link().SetDiagMode(Diagnostics::Sequences);
    link().SetLinkState(LinkOnline);
    s.BeginShutdown();
    EXPECT_FALSE(s.Log().LogActive);
    EXPECT_EQ(link().DiagMode(), Diagnostics::Off);
    EXPECT_EQ(link().LinkState(), LinkOffline);
}

// Gives each test an empty directory for real settings files and collects the messages meant for
// the user, so a test can check that nothing was said.
class SessionSettingsTest : public ::testing::Test {
  protected:
    SessionSettingsTest() {
        dir = fs::temp_directory_path() / ("plotwyn-session-" + std::to_string(::getpid()));
        // Process numbers are used again over time, so a directory left by an earlier run may
        // already have this name.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~SessionSettingsTest() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    std::vector<std::string> messages;
    MessageFn show = [this](const std::string& m) { messages.push_back(m); };
};

TEST_F(SessionSettingsTest, ValuesInUseSurviveARestart) {
    {
        // The inner block destroys the first session before the second is made, so the file is the
        // one way the values can get across.
        Link firstLink;
        Session first{firstLink};
        ScreenFont font = first.CurrentFont();
        font.Font.setFamily("DejaVu Sans Mono");
        font.Font.setPixelSize(14);
        font.CellWidthAdjust = 2;
        font.CellOffsetY = 1;
        font.AutoCentreX = true;
        first.SetCurrentFont(font);
        first.Term().SetGridSize(100, 30);
        first.Term().SetFontColour(2);
        first.Term().SetDimMode(1);
        first.Term().SetPaletteEntry(9, 0x112233);
        first.SetSlashedZero(true);
        first.SetBellVolume(35);
        first.SerialLink().SetLastPortName("/dev/ttyUSB3");
        first.SerialLink().SetLastBaudRate(115200);
        first.SerialLink().SetLastPortLine("7-E-2");
        ASSERT_TRUE(first.SaveSettings(Path("a.cfg"), show));
    }
    Link secondLink;
    Session second{secondLink};
    // The palette file does not exist, so entry 9 must come from the configuration itself.
    second.LoadSettings(Path("a.cfg"), Path("none.pal"), show);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(second.CurrentFont().Font.family(), QString("DejaVu Sans Mono"));
    EXPECT_EQ(second.CurrentFont().Font.pixelSize(), 14);
    EXPECT_EQ(second.CurrentFont().CellWidthAdjust, 2);
    EXPECT_EQ(second.CurrentFont().CellOffsetY, 1);
    EXPECT_TRUE(second.CurrentFont().AutoCentreX);
    const Screen& scr = second.Term().TextScreen();
    EXPECT_EQ(scr.Columns(), 100);
    EXPECT_EQ(scr.Rows(), 30);
    EXPECT_EQ(scr.DefaultFg(), 2);
    // Loading sets the colour in use as well as the default one, so new text has it without a
    // reset.
    EXPECT_EQ(scr.TextFg(), 2);
    EXPECT_EQ(scr.DimMode(), 1);
    EXPECT_EQ(scr.Palette()[9], 0x112233u);
    EXPECT_TRUE(second.SlashedZero());
    EXPECT_EQ(second.BellVolume(), 35);
    EXPECT_EQ(second.SerialLink().LastPortName(), "/dev/ttyUSB3");
    EXPECT_EQ(second.SerialLink().LastBaudRate(), 115200);
    EXPECT_EQ(second.SerialLink().LastPortLine(), "7-E-2");
}

TEST_F(SessionSettingsTest, MissingOrOutOfRangeFilesGiveUsableValues) {
    Link freshLink;
    Session fresh{freshLink};
    // Neither file exists: the session must still end up with a full set of built-in values.
    fresh.LoadSettings(Path("missing.cfg"), Path("none.pal"), show);
    EXPECT_EQ(fresh.Term().TextScreen().Columns(), 80);
    EXPECT_EQ(fresh.Term().TextScreen().Rows(), 24);
    EXPECT_EQ(fresh.Term().TextScreen().Palette(), DefaultPalette);

    // A grid beyond the limits is brought into range before it reaches the screen.
    Settings wild;
    wild.Columns = 5000;
    wild.Rows = 2;
    ASSERT_TRUE(SaveConfig(wild, Path("wild.cfg"), show));
    Link loadedLink;
    Session loaded{loadedLink};
    loaded.LoadSettings(Path("wild.cfg"), Path("none.pal"), show);
    // The 5000 columns come down to the largest count and the 2 rows go up to the smallest.
    EXPECT_EQ(loaded.Term().TextScreen().Columns(), MaxColumns);
    EXPECT_EQ(loaded.Term().TextScreen().Rows(), SettingLimits::MinRows);
}

// A name of 240 characters plus ".rejected-" is 250, which leaves 5 of the 255 that Linux file
// systems usually allow, too few for the stamp.
TEST_F(SessionSettingsTest, ARejectedFileNoCopyCouldBeMadeOfIsNotOverwrittenAtExit) {
    // The settings file is a link to a file whose name leaves no room for the copy's suffix:
    // the copy fails even for root, who may write anywhere, while a save could still write.
    const std::string real = (dir / std::string(240, 'p')).string();
    fs::create_symlink(real, Path("Plotwyn64.cfg"));
    const std::string other = "v6B\nfrom another version\n";
    {
        std::ofstream out(real, std::ios::binary);
        out << other;
    }
    Link sessionLink;
    Session session{sessionLink};
    session.LoadSettings(Path("Plotwyn64.cfg"), Path("none.pal"), show);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], RejectedConfigText(Path("Plotwyn64.cfg"), "", {}));
    // Changes a setting, so that a save at this point would have something new to write.
    session.Term().SetGridSize(100, session.Term().TextScreen().Rows());
    // The session remembers from the load that the file must be left alone, and refuses without a
    // second message.
    EXPECT_FALSE(session.SaveSettings(Path("Plotwyn64.cfg"), show));
    EXPECT_EQ(messages.size(), 1u);
    std::ifstream in(real, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), other);
    // Just the long-named file and the link to it: no copy and no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);
}

}  // namespace
