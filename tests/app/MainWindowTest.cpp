#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

#include "app/MainWindow.h"
#include "app/StatusText.h"
#include "app/TerminalPanel.h"
#include "link/Clock.h"
#include "link/Link.h"
#include "tests/FakeClock.h"
#include "tests/LinkHosts.h"
#include "tests/LinkBytes.h"
#include "terminal/TerminalAccess.h"
#include "tests/app/TestDialogs.h"

using namespace plotwyn;
using namespace plotwyn::test;

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() {
        // These tests fake a connection without a device: no serial thread serves it (a window
        // starts none unless asked).
        EXPECT_FALSE(form.Station().SerialThreadRunning());
        linkHost.Serve(form.Station().Sess().SerialLink());
        // The countdowns go by this clock: each run below comes 15 ms after the one before.
        form.Ticks().SetClock(&tickClock);
    }
    test::FakeClock tickClock{1000000};

    Screen& scr() { return TerminalAccess::ScreenOf(form.Station().Sess().Term()); }
    Link& link() { return form.Station().Sess().SerialLink(); }

    /// One tick with the event loop freshly idle, so it is never thinned out.
    void RunTick() {
        form.Ticks().SetLastIdleTime(TickCount());
        tickClock += 15;
        form.Ticks().Timer1Timer();
    }
    void Receive(std::string_view bytes) { PushReceived(link(), bytes); }
    std::string RxLeft() { return TakeReceived(link()); }
    std::string Sent() { return TakeSent(link()); }
    QRgb Background() const {
        return PaletteToRgb(form.Station().Sess().Term().TextScreen().Palette()[0]);
    }
    /// Pixels of text rows r1..r2 (1-based) that differ from the background.
    int InkedPixels(int r1, int r2) {
        int n = 0;
        for (int y = (r1 - 1) * scr().CellHeight(); y < r2 * scr().CellHeight(); ++y)
            for (int x = 0; x < scr().Layer().Width(); ++x)
                n += scr().Layer().PixelAt(x, y) != Background();
        return n;
    }
    /// Fakes an RxRing holding `n` bytes.
    void FillRing(int32_t n) {
        link().RxRing().ReadIndex.store(0);
        link().RxRing().WriteIndex.store(n);
    }

    test::TestLinkHost linkHost;
    /// Dialogs the tests may answer; unanswered ones show.
    test::TestDialogs dialogs;
    TForm1 form{&dialogs};
};

TEST_F(MainWindowTest, StartUpGeometryFollowsTheCellAndGrid) {
    const int w = scr().CellWidth() * 80, h = scr().CellHeight() * 24;
    const int statusRow = QFontMetrics(form.Status()->Label1->font()).height();
    EXPECT_EQ(scr().Columns(), 80);
    EXPECT_EQ(scr().Rows(), 24);
    EXPECT_EQ(form.Status()->RowHeight(), statusRow);
    EXPECT_EQ(form.size(), QSize(w + 8, statusRow + 4 + h + 8));
    EXPECT_EQ(form.minimumSize(), form.size());
    EXPECT_EQ(form.maximumSize(), form.size());
    EXPECT_EQ(form.Shape1()->geometry(), QRect(0, statusRow + 4, w + 8, h + 8));
    EXPECT_EQ(form.Panel1()->pos(), QPoint(4, statusRow + 8));
    EXPECT_EQ(form.Panel1()->Image1->geometry(), QRect(0, 0, w, h));
    EXPECT_EQ(form.Panel1()->Image2->geometry(), QRect(0, 0, w, h));
    EXPECT_EQ(form.Panel1()->Image3()->size(), QSize(150, 150));
    EXPECT_EQ(form.Panel1()->VTcursor()->geometry(),
              QRect(0, 0, scr().CellWidth(), scr().CellHeight()));
    EXPECT_EQ(form.Status()->Bevel1->geometry(), QRect(0, 0, 648, statusRow + 4));
    EXPECT_EQ(form.Status()->Label1->geometry(), QRect(4, 2, 161, statusRow));
    EXPECT_EQ(form.Status()->Label8->geometry(), QRect(536, 2, 105, statusRow));
    EXPECT_EQ(form.windowTitle(), QString("Plotwyn64"));

    // Blank, cursor home, graphics layer hidden, nothing running before activation.
    EXPECT_EQ(InkedPixels(1, 24), 0);
    EXPECT_FALSE(form.Station().Sess().Term().Graphics().Visible);
    EXPECT_TRUE(form.Panel1()->Image2->isHidden());
    EXPECT_TRUE(form.Panel1()->Image3()->isHidden());
    EXPECT_TRUE(form.CopyView().Memo1()->isHidden());
    EXPECT_FALSE(form.CopyView().Memo1()->isEnabled());
    EXPECT_TRUE(form.CopyView().Memo1()->isReadOnly());
    EXPECT_TRUE(form.Panel1()->Panel2()->isHidden());
    // Offline, not logging, no paste: only the first status label shows, before any tick.
    for (QLabel* l : {form.Status()->Label2, form.Status()->Label3, form.Status()->Label4,
                      form.Status()->Label5, form.Status()->Label6, form.Status()->Label7,
                      form.Status()->Label8})
        EXPECT_TRUE(l->isHidden()) << l->objectName().toStdString();
    EXPECT_FALSE(form.Status()->Label1->isHidden());
    EXPECT_EQ(form.Station().Sess().Term().Graphics().Ink, 0x0000FFu);
    EXPECT_EQ(scr().CursorCol(), 1);
    EXPECT_EQ(scr().CursorRow(), 1);
    EXPECT_FALSE(form.Timer1()->isActive());
    EXPECT_FALSE(form.Timer3()->isActive());
    EXPECT_FALSE(form.Timer4()->isActive());
}

TEST_F(MainWindowTest, RelayoutKeepsTopLeftAndResizesByTheLayerChange) {
    form.move(30, 40);
    const QPoint topLeft = form.pos();
    const QSize before = form.size();
    const int layerW = scr().Layer().Width(), layerH = scr().Layer().Height();

    // Unchanged choices give the same layout back.
    form.FillLayoutChoices();
    form.RelayoutScreen();
    EXPECT_EQ(form.size(), before);
    EXPECT_EQ(form.pos(), topLeft);

    // A cell squeezed to 8 pixels wide and 40 columns: the window is 328 wide.
    form.Station().Sess().Term().FeedByte('A');
    TerminalAccess::GfxLayerOf(form.Station().Sess().Term())
        .Image()
        .setPixel(5, 5, qRgb(255, 0, 0));
    TerminalAccess::GfxLayerOf(form.Station().Sess().Term()).ShowLayer();
    form.Panel1()->UpdateChanged();
    ASSERT_FALSE(form.Panel1()->Image2->isHidden());
    form.FontChoice().FontName = "DejaVu Sans Mono";
    form.FontChoice().FontHeight = 16;
    form.FontChoice().FontSize = 0;
    ScreenFont probe;
    probe.Font.setFamily("DejaVu Sans Mono");
    probe.Font.setPixelSize(16);
    form.FontChoice().CellWidthAdjust = 8 - MeasureCell(probe).width();
    form.SizeChoice() = {40, 30};
    form.RelayoutScreen();

    EXPECT_EQ(scr().CellWidth(), 8);
    EXPECT_EQ(form.width(), 328);
    EXPECT_EQ(form.width() - before.width(), scr().Layer().Width() - layerW);
    EXPECT_EQ(form.height() - before.height(), scr().Layer().Height() - layerH);
    EXPECT_EQ(form.pos(), topLeft);
    EXPECT_EQ(form.maximumSize(), form.size());
    EXPECT_EQ(form.Shape1()->size(), QSize(328, scr().CellHeight() * 30 + 8));
    EXPECT_EQ(form.Panel1()->Image1->size(), QSize(320, scr().CellHeight() * 30));
    EXPECT_EQ(form.Panel1()->Image3()->x(), 320 - 150);
    EXPECT_EQ(form.Panel1()->VTcursor()->size(), QSize(8, scr().CellHeight()));
    EXPECT_EQ(InkedPixels(1, 30), 0);
    EXPECT_FALSE(form.Station().Sess().Term().Graphics().Visible);
    EXPECT_TRUE(form.Panel1()->Image2->isHidden());
    EXPECT_EQ(TerminalAccess::GfxLayerOf(form.Station().Sess().Term()).Image().pixel(5, 5), 0u);
    EXPECT_EQ(scr().CursorCol(), 1);
    EXPECT_EQ(scr().CursorRow(), 1);
    EXPECT_TRUE(form.Timer1()->isActive());

    // The status row is not laid out again.
    EXPECT_EQ(form.Status()->Label8->x(), 536);
}

TEST_F(MainWindowTest, FirstActivationDrawsTheHintOnceAndStartsTheTimers) {
    form.ApplicationActivate();
    EXPECT_TRUE(form.AppActive());
    EXPECT_EQ(InkedPixels(1, 1), 0);
    EXPECT_GT(InkedPixels(2, 2), 0);
    EXPECT_EQ(InkedPixels(3, 24), 0);
    // Drawn straight into the pixels, not recorded as text.
    EXPECT_EQ(scr().ScreenTextRow(2), std::string(80, ' '));
    EXPECT_EQ(scr().CursorCol(), 1);
    EXPECT_EQ(scr().CursorRow(), 4);
    EXPECT_TRUE(form.Panel1()->Panel2()->isHidden());
    EXPECT_TRUE(form.Timer1()->isActive());
    EXPECT_EQ(form.Timer1()->interval(), 15);
    EXPECT_EQ(form.Timer3()->interval(), 300);
    EXPECT_EQ(form.Timer4()->interval(), 300);
    EXPECT_LE(ElapsedMs(link().LastRxTime()), 1000);

    form.ApplicationDeactivate();
    EXPECT_FALSE(form.AppActive());
    scr().ClearArea(1, 1, 80, 24);
    form.ApplicationActivate();
    EXPECT_EQ(InkedPixels(1, 24), 0);
    EXPECT_TRUE(form.AppActive());
}

TEST_F(MainWindowTest, EnqIsAnsweredOnlyWhileConnectedAndNoPasteRuns) {
    form.ApplicationActivate();
    link().SetLinkState(LinkOnline);
    Receive("\x05");
    RunTick();
    EXPECT_EQ(Sent(), "\x06");
    EXPECT_EQ(scr().LastChar(), 0);
    EXPECT_EQ(form.Status()->Label8->text(), QString("--- --- --- ---"));

    ASSERT_TRUE(form.Station().Sess().Paste().StartPaste("0123456789"));
    Receive("\x05");
    RunTick();
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(form.Status()->Label7->text(), QString("[000010]"));

    form.Station().Sess().Paste().CancelPaste();
    link().SetLinkState(LinkOffline);
    Receive("\x05");
    RunTick();
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(link().RxRing().Empty());
}

// A board that does not read: the tick never waits for room to send. It keeps its pace while a
// reply is held, shows what came before the request, and takes the rest once the board reads.
TEST_F(MainWindowTest, AHeldReplyHoldsTheReceiveNotTheTick) {
    form.ApplicationActivate();
    test::FakeClock clock{0};
    linkHost.clock = &clock;
    link().SetLinkState(LinkOnline);
    RunTick();
    while (link().TxRing().Push('k')) {
    }
    Receive("\x1b[HB\x1b[6nC");
    RunTick();
    EXPECT_TRUE(form.Station().Sess().ReplyHeld());
    EXPECT_EQ(scr().LastChar(), 'B');
    EXPECT_FALSE(form.Ticks().TickIdle());
    EXPECT_EQ(linkHost.sleeps, 0);
    EXPECT_EQ(clock, 0);
    Sent();  // the board reads
    RunTick();
    EXPECT_FALSE(form.Station().Sess().ReplyHeld());
    EXPECT_EQ(Sent(), "\x1b[1;2R");
    EXPECT_EQ(scr().LastChar(), 'C');
}

TEST_F(MainWindowTest, XmodemStartLineStopsThePumpAndLeavesTheRest) {
    form.ApplicationActivate();
    form.Station().Sess().Watch().Open(250);
    Receive("ok\r\nxmodem receive\r\nLATER");
    RunTick();
    EXPECT_TRUE(form.Station().Sess().Watch().XmodemRecvReq());
    EXPECT_TRUE(form.Station().Sess().Watch().XmodemReq());
    EXPECT_EQ(scr().ScreenTextRow(5).substr(0, 14), "xmodem receive");
    // Held for the transfer: the next tick takes nothing either.
    RunTick();
    EXPECT_EQ(RxLeft(), "LATER");
    EXPECT_EQ(form.Panel1()->cursor().shape(), Qt::WaitCursor);
}

TEST_F(MainWindowTest, XmodemWatchExpiresAndForgetsTheCapture) {
    form.ApplicationActivate();
    form.Station().Sess().Watch().Open(20);
    Receive("XMODEM ");
    RunTick();
    EXPECT_EQ(form.Station().Sess().Watch().XmodemCapture(), "XMODEM ");
    RunTick();
    EXPECT_EQ(form.Station().Sess().Watch().XmodemWindow(), 0);
    EXPECT_EQ(form.Station().Sess().Watch().XmodemCapture(), "");
    Receive("XMODEM SEND\r\n");
    RunTick();
    EXPECT_FALSE(form.Station().Sess().Watch().XmodemSendReq());
}

TEST_F(MainWindowTest, CursorBlockStaysOnTheGridWhileWaitingToWrap) {
    form.ApplicationActivate();
    scr().SetCursor(1, 3);
    Receive(std::string(80, 'x'));
    // The first glyphs are rendered on the way; on a busy machine that can outlast one slice.
    for (int i = 0; i < 100 && !link().RxRing().Empty(); ++i) RunTick();
    EXPECT_EQ(scr().CursorCol(), 81);
    EXPECT_EQ(form.Panel1()->VTcursor()->pos(),
              QPoint(79 * scr().CellWidth(), 2 * scr().CellHeight()));
    EXPECT_FALSE(form.Panel1()->VTcursor()->isHidden());
    // The status row is refreshed before the pump and keeps pace with the picture's frames,
    // which come at most every other run while output keeps coming: it shows this within two.
    RunTick();
    RunTick();
    EXPECT_EQ(form.Status()->Label1->text(), QString("78 row=03 col=81 key=00"));
}

TEST_F(MainWindowTest, RxBacklogHysteresis) {
    form.ApplicationActivate();
    form.Station().Sess().SetRxHold(true);  // keeps the pump from draining the fake fill
    const struct {
        int32_t used;
        bool backlog;
        const char* text;
    } steps[] = {{256902, false, "98%"},
                 {259523, true, "99%"},
                 {249037, true, "95%"},
                 {246416, false, "94%"},
                 {259523, true, "99%"}};
    for (const auto& s : steps) {
        FillRing(s.used);
        RunTick();
        EXPECT_EQ(scr().RxBacklog(), s.backlog) << s.text;
        EXPECT_EQ(form.Status()->Label4->text(), QString(s.text));
    }
    EXPECT_EQ(form.Status()->Label4->palette().color(QPalette::Window), ClRed);
    FillRing(0);
}

TEST_F(MainWindowTest, StatusLabelsFollowLinkLampTestLogAndPaste) {
    form.ApplicationActivate();
    RunTick();
    EXPECT_EQ(form.windowTitle(), QString("Graphical VT Terminal (LINUX)   build: 29-apr-2023"));
    EXPECT_EQ(form.ApplicationTitle(), QString("offline"));
    EXPECT_EQ(form.Status()->Label8->text(), QString("## lamp test ##"));
    for (QLabel* l : {form.Status()->Label2, form.Status()->Label3, form.Status()->Label4,
                      form.Status()->Label5, form.Status()->Label6, form.Status()->Label7,
                      form.Status()->Label8})
        EXPECT_TRUE(l->isHidden()) << l->objectName().toStdString();
    EXPECT_FALSE(form.Status()->Label1->isHidden());

    form.Station().Sess().SetLampTest(true);
    RunTick();
    for (QLabel* l : {form.Status()->Label1, form.Status()->Label2, form.Status()->Label3,
                      form.Status()->Label4, form.Status()->Label5, form.Status()->Label6,
                      form.Status()->Label7, form.Status()->Label8})
        EXPECT_FALSE(l->isHidden()) << l->objectName().toStdString();
    EXPECT_EQ(form.Status()->Label8->text(), QString("## lamp test ##"));

    form.Station().Sess().SetLampTest(false);
    link().SetPort({"/dev/ttyACM0", 115200});
    link().SetLinkState(LinkOnline);
    form.Station().Sess().Log().LogActive = true;
    RunTick();
    EXPECT_EQ(form.windowTitle(),
              QString("/dev/ttyACM0:115200   Graphical VT Terminal (LINUX)   build: 29-apr-2023"));
    EXPECT_FALSE(form.Status()->Label2->isHidden());
    EXPECT_FALSE(form.Status()->Label8->isHidden());
    EXPECT_FALSE(form.Status()->Label6->isHidden());
    EXPECT_TRUE(form.Status()->Label7->isHidden());
}

TEST_F(MainWindowTest, IdleTickAssignsNothing) {
    form.ApplicationActivate();
    // Ages past an hour read " >1h " on every run.
    link().SetLastRxTime(TickCount() - 4000000);
    link().SetLastTxTime(TickCount() - 4000000);
    RunTick();
    RunTick();
    // A blink phase may turn between two runs; it changes at most one run in 250 ms.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int phase = form.LastBlinkPhase();
        const int64_t before = form.WidgetUpdates();
        RunTick();
        if (form.LastBlinkPhase() != phase) continue;
        EXPECT_EQ(form.WidgetUpdates(), before);
        return;
    }
    FAIL() << "blink phase changed on every attempt";
}

TEST_F(MainWindowTest, FadeInWaitsSixRunsThenTakesFifteen) {
    form.ApplicationActivate();
    form.Fade().SetAlpha(0);
    form.Fade().SetAlphaBlend(true);
    for (int i = 0; i < 6; ++i) RunTick();
    EXPECT_EQ(form.Fade().AlphaBlendValue(), 0);
    EXPECT_EQ(form.Fade().FadeDelay(), 0);
    for (int i = 0; i < 14; ++i) RunTick();
    EXPECT_EQ(form.Fade().AlphaBlendValue(), 238);
    EXPECT_TRUE(form.Fade().FadeIn());
    RunTick();
    EXPECT_EQ(form.Fade().AlphaBlendValue(), 255);
    EXPECT_FALSE(form.Fade().FadeIn());
    EXPECT_FALSE(form.Fade().AlphaBlend());
}

TEST_F(MainWindowTest, ScrollOffTakesTheCursorUpUntilKeysStop) {
    form.ApplicationActivate();
    scr().SetCursor(1, 5);
    for (char c : std::string("five")) scr().PutChar(uint8_t(c));
    form.Station().Sess().SetScrollOff(true);
    form.Station().Sess().Keys().PrimeTimes(TickCount());
    RunTick();
    EXPECT_EQ(scr().CursorRow(), 4);
    EXPECT_EQ(scr().ScreenTextRow(4).substr(0, 4), "five");
    EXPECT_TRUE(form.Station().Sess().ScrollOff());
    form.Station().Sess().Keys().PrimeTimes(TickCount() - 2000);
    RunTick();
    EXPECT_EQ(scr().CursorRow(), 3);
    EXPECT_FALSE(form.Station().Sess().ScrollOff());
}

TEST_F(MainWindowTest, InactivePictureAndBellBoxCountdown) {
    form.ApplicationActivate();
    form.ApplicationDeactivate();
    RunTick();
    EXPECT_FALSE(form.Panel1()->Image3()->isHidden());
    EXPECT_EQ(form.Panel1()->Image3()->x(), scr().Layer().Width() - 150);
    form.ApplicationActivate();
    RunTick();
    EXPECT_TRUE(form.Panel1()->Image3()->isHidden());
    EXPECT_EQ(form.Panel1()->Image3()->x(), 0);
    // A tick while a dialog is open.
    bool shownInside = false;
    dialogs.ExecDialog = [&](QDialog&) {
        RunTick();
        shownInside = !form.Panel1()->Image3()->isHidden();
        return 0;
    };
    QDialog dialog;
    form.Dialogs().Run(dialog);
    EXPECT_TRUE(shownInside);
    EXPECT_FALSE(form.Dialogs().ModalOpen());

    form.Panel1()->Panel2()->move(100, 50);
    form.Panel1()->Panel2()->show();
    form.Panel1()->Panel2()->Tag = 20;
    RunTick();
    EXPECT_EQ(form.Panel1()->Panel2()->Tag, 5);
    EXPECT_FALSE(form.Panel1()->Panel2()->isHidden());
    RunTick();
    EXPECT_EQ(form.Panel1()->Panel2()->Tag, 0);
    EXPECT_TRUE(form.Panel1()->Panel2()->isHidden());
    EXPECT_EQ(form.Panel1()->Panel2()->pos(), QPoint(0, 0));
}

TEST_F(MainWindowTest, BusyEventLoopRunsEverySecondTick) {
    form.ApplicationActivate();
    form.Ticks().SetLastIdleTime(TickCount() - 500);
    int worked = 0;
    for (int i = 0; i < 4; ++i) {
        Receive("x");
        form.Ticks().Timer1Timer();
        worked += link().RxRing().Empty() ? 1 : 0;
        RxLeft();
    }
    EXPECT_EQ(worked, 2);
}

TEST_F(MainWindowTest, ClosingGoesOfflineOnce) {
    form.ApplicationActivate();
    link().SetLinkState(LinkOnline);
    link().SetDiagMode(Diagnostics::Sequences);
    form.Station().Sess().Log().LogActive = true;
    form.close();
    EXPECT_EQ(link().LinkState(), LinkOffline);
    EXPECT_EQ(link().DiagMode(), Diagnostics::Off);
    EXPECT_FALSE(form.Station().Sess().Log().LogActive);
    // A second close finds the shutdown done and does not repeat it.
    link().SetLinkState(LinkOnline);
    form.FormDestroy();
    EXPECT_EQ(link().LinkState(), LinkOnline);
}

}  // namespace

TEST_F(MainWindowTest, IdleTickSlowsDownAndArrivingBytesRunItsReceiveAtOnce) {
    form.ApplicationActivate();
    form.Fade().Stop();
    for (int i = 0; i < 4; ++i) RunTick();  // settled: no frame for a while, nothing waiting
    ASSERT_TRUE(form.Ticks().TickIdle());
    EXPECT_GT(form.Timer1()->interval(), 0);
    EXPECT_LE(form.Timer1()->interval(), OfflineIdleTickMs);  // offline: on the blink's turns

    // A byte from the board, as the serial thread hands it over: the notice wakes the window
    // and the byte is on the screen without a regular run.
    const int64_t runs = form.Ticks().TickRuns();
    Receive("Z");
    link().RxArrived();
    const int64_t t0 = TickCount();
    while (form.Ticks().EarlyTickRuns() == 0 && ElapsedMs(t0) < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(form.Ticks().EarlyTickRuns(), 1);
    EXPECT_EQ(form.Ticks().TickRuns(), runs);
    EXPECT_TRUE(link().RxRing().Empty());
    EXPECT_EQ(scr().ScreenTextAt(1, 4), 'Z');
    EXPECT_FALSE(form.Ticks().TickIdle());
    EXPECT_EQ(form.Timer1()->interval(), 15);

    // An early run counts nothing down; the regular run counts the time since the last one.
    tickClock += 100;  // past the pace the tick keeps after output
    for (int i = 0; i < 4; ++i) RunTick();
    ASSERT_TRUE(form.Ticks().TickIdle());
    form.Station().Sess().Watch().Open(250);
    form.Fade().Restart();
    Receive("Y");
    form.Ticks().RxNoticed();
    EXPECT_EQ(form.Ticks().EarlyTickRuns(), 2);
    EXPECT_EQ(scr().ScreenTextAt(2, 4), 'Y');
    EXPECT_EQ(form.Station().Sess().Watch().XmodemWindow(), 250);
    EXPECT_EQ(form.Fade().FadeDelay(), -90);
    RunTick();
    EXPECT_EQ(form.Station().Sess().Watch().XmodemWindow(), 235);
    EXPECT_EQ(form.Fade().FadeDelay(), -75);
    tickClock += 60;  // a run that came late counts the time it waited
    RunTick();
    EXPECT_EQ(form.Station().Sess().Watch().XmodemWindow(), 160);
}

TEST_F(MainWindowTest, ACountdownStartedWhileTheTickIdlesGoesFromItsStart) {
    // The board is quiet and the tick idles. F12 opens the watch for the board's start line;
    // the tick takes up its pace, woken by the event loop or by a byte from the board. The
    // quiet spell before the key must not close the watch before the echo is looked at.
    for (const bool byNotice : {false, true}) {
        SCOPED_TRACE(byNotice ? "woken by received bytes" : "woken by the event loop");
        form.ApplicationActivate();
        form.Fade().Stop();
        tickClock += 100;  // past the pace kept after the last round's output
        for (int i = 0; i < 4; ++i) RunTick();
        ASSERT_TRUE(form.Ticks().TickIdle());
        tickClock += 300;
        form.Station().Sess().Watch().Open(250);  // as F12 does
        if (byNotice) {
            Receive(">");
            form.Ticks().RxNoticed();
        } else {
            form.ApplicationIdle();
        }
        ASSERT_FALSE(form.Ticks().TickIdle());
        Receive("XMODEM SEND\r\n");
        RunTick();
        EXPECT_EQ(form.Station().Sess().Watch().XmodemWindow(), 235);
        EXPECT_TRUE(form.Station().Sess().Watch().XmodemSendReq());
        form.Station().Sess().Watch() = XmodemWatch{};
        RxLeft();
    }
}

// Output that keeps coming with gaps between the serial thread's passes keeps the tick at its
// pace, so a flood's arrivals do not each wake a picture of their own; 45 ms after the last
// bytes it idles, so a typed key's echo still shows at once.
TEST_F(MainWindowTest, TheTickKeepsItsPaceThroughTheGapsOfAFlood) {
    form.ApplicationActivate();
    form.Fade().Stop();
    for (int i = 0; i < 4; ++i) RunTick();
    ASSERT_TRUE(form.Ticks().TickIdle());
    Receive("flood");
    form.Ticks().RxNoticed();
    for (int i = 0; i < 2; ++i) {
        RunTick();  // 30 ms of ticks without bytes: a gap between two passes
        EXPECT_FALSE(form.Ticks().TickIdle()) << i;
    }
    RunTick();
    EXPECT_TRUE(form.Ticks().TickIdle());
}

// Offline with nothing for them to do, the 300 ms timers rest while the tick idles; a pending
// report, reconnecting or a connection gives them work, and the tick starts them again.
TEST_F(MainWindowTest, TheSlowTimersRestOfflineWhileTheyHaveNothingToDo) {
    form.ApplicationActivate();
    form.Fade().Stop();
    const auto running = [&] {
        return form.Timer3()->isActive() && form.Timer4()->isActive() &&
               form.Ticks().ReconnectTimer()->isActive();
    };
    ASSERT_TRUE(running());
    for (int i = 0; i < 4; ++i) RunTick();
    ASSERT_TRUE(form.Ticks().TickIdle());
    EXPECT_FALSE(form.Timer3()->isActive());
    EXPECT_FALSE(form.Timer4()->isActive());
    EXPECT_FALSE(form.Ticks().ReconnectTimer()->isActive());
    link().SetPendingError(ErrorPortOpen, "/dev/ttyGONE");
    RunTick();
    EXPECT_TRUE(running());
    link().TakePendingError();
    RunTick();
    EXPECT_FALSE(running());
    form.Station().Sess().Reconnect().Enabled = true;
    RunTick();
    EXPECT_TRUE(running());
    form.Station().Sess().Reconnect().Enabled = false;
    RunTick();
    EXPECT_FALSE(running());
    // An idle run is never thinned out, however long the loop slept before it: each one may
    // be a turn of the cursor blink.
    const int64_t runs = form.Ticks().TickRuns();
    for (int i = 0; i < 4; ++i) {
        form.Ticks().SetLastIdleTime(TickCount() - 500);
        form.Ticks().Timer1Timer();
    }
    EXPECT_EQ(form.Ticks().TickRuns(), runs + 4);
    link().SetLinkState(LinkOnline);
    RunTick();
    EXPECT_TRUE(running());
}

TEST_F(MainWindowTest, IdleTickKeepsItsPaceWhileAnythingMoves) {
    form.ApplicationActivate();
    form.Fade().Stop();
    for (int i = 0; i < 4; ++i) RunTick();
    ASSERT_TRUE(form.Ticks().TickIdle());
    // A key echoed on the screen: back to 15 ms before the loop waits.
    scr().PutChar('k');
    form.ApplicationIdle();
    EXPECT_FALSE(form.Ticks().TickIdle());
    EXPECT_EQ(form.Timer1()->interval(), 15);
    Receive("abc");
    RunTick();
    EXPECT_FALSE(form.Ticks().TickIdle());
    EXPECT_EQ(form.Timer1()->interval(), 15);
}
