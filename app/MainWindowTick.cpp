// The main window's main tick (Timer1) and its steps that touch widgets: fade-in, cursor block,
// caption, status row, bell box and the inactive-window picture.
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <string>

#include "app/MainWindow.h"
#include "app/StatusRow.h"
#include "app/StatusText.h"
#include "app/TerminalPanel.h"
#include "app/X11Keyboard.h"

namespace plotwyn {

void TForm1::RxNoticed() {
    Station->TakeRxNotice();
    if (!tickIdle_ || !Timer1->isActive()) return;
    ++earlyTickRuns_;
    // The receive and drawing steps only: the countdowns wait for the regular run.
    const int64_t runStart = TickCount();
    const bool stalled = Sess->SerialStalled();
    const bool frameDue = Panel1->FrameDue();
    const TickReport tick = Sess->Tick(0, runStart);
    if (tick.Taken > 0) lastOutputAt_ = TickClock();
    CursorStep(stalled);
    if (frameDue) Status->Refresh(Station->Status(stalled, tick));
    if (Panel1->TickUpdate()) PlaceCursorBlock();
    // Output has begun: the tick takes up its pace, and a flood its usual frames.
    LeaveIdlePace();
}

bool TForm1::SlowTimersHaveWork() const {
    // Online the device check is due every run; the rest is work they could be asked for.
    return Station->LinkState() == LinkOnline || Station->PendingErrorNumber() != ErrorNone ||
           Sess->Reconnect().Enabled || Sess->Reconnect().Waiting() || Sess->Paste().Running() ||
           Sess->TransferRequested() || Sess->Watch().XmodemWindow() != 0 || dialogs_.ModalOpen();
}

void TForm1::RestSlowTimers(bool rest) {
    if (rest == slowTimersResting_ || firstActivation_) return;
    slowTimersResting_ = rest;
    // Only what was stopped here is started again: a transfer stops Timer3 for its own run.
    for (QTimer* t : {Timer3, Timer4, ReconnectTimer}) {
        if (rest)
            t->stop();
        else
            t->start();
    }
}

void TForm1::LeaveIdlePace() {
    RestSlowTimers(false);
    // The tick idled only while nothing counted down (TickBusy), so a countdown that starts now
    // goes from here: the quiet spell before it is not charged to it.
    Tick.LastRunAt = TickClock();
    tickIdle_ = false;
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->start(Timer1Interval);
}

bool TForm1::TickBusy() const {
    return Tick.FadeIn || Panel1->VolumeBoxShown() || Sess->Paste().Running() ||
           Sess->ScrollOff() || Sess->Watch().XmodemWindow() != 0 || Sess->TransferRequested() ||
           Sess->ReplyHeld();
}

void TForm1::ScheduleNextTick() {
    // A flood leaves the ring empty between the serial thread's passes now and then; idling in
    // those gaps would let each pass's arrival draw a picture of its own, off the frame pace.
    const bool flooding = TickClock() - lastOutputAt_ < FloodHoldMs;
    if (TickBusy() || flooding || !Panel1->Settled() || Station->RxPending()) {
        if (tickIdle_ || Timer1->interval() != Timer1Interval) LeaveIdlePace();
        return;
    }
    if (!tickIdle_) Station->ArmRxNotice();
    tickIdle_ = true;
    RestSlowTimers(!SlowTimersHaveWork());
    // Once on the grid the timer stays there: starting it again would lose the place Qt gave
    // it. A run well off a line (a busy loop, a timer restarted after a relayout) plans anew.
    const int64_t grid = Station->LinkState() == LinkOnline ? IdleTickMs : OfflineIdleTickMs;
    const IdleTickPlan plan = PlanIdleTick(TickCount(), grid);
    if (plan.OnGrid && Timer1->isActive() && Timer1->timerType() == Qt::CoarseTimer &&
        Timer1->interval() == grid)
        return;
    Timer1->setTimerType(plan.OnGrid ? Qt::CoarseTimer : Qt::PreciseTimer);
    Timer1->start(int(plan.Delay));
}

void TForm1::Timer1Timer() {
    if (SkipThisTick()) return;
    ++tickRuns_;
    const int64_t runStart = TickCount();
    // The countdowns go by the time since the last run, so a run that comes early, late or not
    // at all (an idle pace, a thinned-out tick) neither shortens nor lengthens them.
    const int64_t now = TickClock();
    const int interval = int(std::clamp<int64_t>(now - Tick.LastRunAt, 0, 1000));
    Tick.LastRunAt = now;
    FadeInStep(interval);
    const bool stalled = Sess->SerialStalled();
    CursorStep(stalled);
    CaptionStep();
    // Asked before the receive, as the status row's turn is the tick's starting state.
    const bool frameDue = Panel1->FrameDue();
    // The core steps, receive last; the status row shows the facts from before the receive.
    const TickReport tick = Sess->Tick(interval, runStart);
    if (tick.Taken > 0) lastOutputAt_ = TickClock();
    // While output keeps coming, the status row keeps pace with the picture (see TickUpdate),
    // so the window is painted once per shown frame rather than on every tick. A tick with
    // nothing waiting is no reason to refresh it sooner: the serial thread's passes leave such
    // ticks in the middle of a flood.
    if (frameDue) Status->Refresh(Station->Status(stalled, tick));
    BellBoxStep(interval);
    InactivePictureStep();
    // The cursor block moves with the picture, so it waits when the picture waits.
    if (Panel1->TickUpdate()) PlaceCursorBlock();
    ScheduleNextTick();
}

bool TForm1::SkipThisTick() {
    // The idle pace is thin already: the loop slept the whole wait before this run, which is
    // not a busy loop, and a skipped run would miss a blink turn.
    if (tickIdle_) return false;
    Tick.SkipToggle = !Tick.SkipToggle;
    return ElapsedMs(Shell.LastIdleTime) > 100 && Tick.SkipToggle;
}

void TForm1::FadeInStep(int interval) {
    if (!Tick.FadeIn) return;
    if (Tick.FadeDelay < 0)
        Tick.FadeDelay += interval;
    else
        SetAlpha(std::min(255, AlphaBlendValue + 17));
    if (AlphaBlendValue == 255) {
        AlphaBlend = false;
        Tick.FadeIn = false;
    }
}

void TForm1::CursorStep(bool stalled) {
    const Screen& scr = Sess->Term().TextScreen();
    // The cursor shows the letter case that typing gives.
    const QColor cursorColour = (CapsLockOn() != ShiftDown()) ? ClLime : ClRed;
    if (Panel1->SetCursorColour(cursorColour)) ++widgetUpdates_;

    const int phase = int((TickCount() / 250) % 4);
    if (phase == Tick.LastBlinkPhase && !scr.CursorMoved()) return;
    if (Panel1->ShowCursorBlock((phase < 2 || scr.CursorMoved()) && scr.CursorEnabled() &&
                                Sess->Paste().PastePos() == 0))
        ++widgetUpdates_;
    Sess->Term().ClearCursorMoved();
    if (phase != Tick.LastBlinkPhase) FlushStdin();
    Tick.LastBlinkPhase = phase;
    const bool busy = stalled || Sess->TransferRequested();
    const Qt::CursorShape shape = busy ? Qt::WaitCursor : Qt::ArrowCursor;
    if (Panel1->cursor().shape() != shape) {
        if (busy)
            Panel1->setCursor(shape);
        else
            Panel1->unsetCursor();
        ++widgetUpdates_;
    }
    Status->BlinkHold(Sess->RxHold(), phase);
}

void TForm1::CaptionStep() {
    const int32_t state = Station->LinkState();
    const bool waiting = Sess->Reconnect().Waiting();
    if (state == Tick.LastShownLinkState && waiting == Tick.LastShownWaiting) return;
    const PortFacts port = Station->OpenPortFacts();
    if (waiting && state != LinkOnline) {
        const QString name = QString::fromStdString(Sess->Reconnect().WaitingFor());
        setWindowTitle(QStringLiteral("waiting for %1   ").arg(name) +
                       WindowCaption(state, port.Name, port.Baud));
        dialogs_.SetTitle(QStringLiteral("waiting"));
    } else {
        setWindowTitle(WindowCaption(state, port.Name, port.Baud));
        dialogs_.SetTitle(ApplicationTitleFor(state, port.Name, port.Baud));
    }
    Tick.LastShownLinkState = state;
    Tick.LastShownWaiting = waiting;
    ++widgetUpdates_;
}

void TForm1::BellBoxStep(int interval) {
    if (Panel1->VolumeBoxStep(interval)) ++widgetUpdates_;
}

void TForm1::InactivePictureStep() {
    // Keys reach the terminal only while the window is active and no dialog is open.
    if (Panel1->ShowInactivePicture(!Shell.AppActive || dialogs_.ModalOpen())) ++widgetUpdates_;
}

void TForm1::PlaceCursorBlock() {
    const Screen& scr = Sess->Term().TextScreen();
    // A cursor waiting to wrap past the last column shows on the last column.
    const QPoint cursorPos((std::clamp(scr.CursorCol(), 1, scr.Columns()) - 1) * scr.CellWidth(),
                           (std::clamp(scr.CursorRow(), 1, scr.Rows()) - 1) * scr.CellHeight());
    if (Panel1->PlaceCursorBlock(cursorPos)) ++widgetUpdates_;
}

}  // namespace plotwyn
