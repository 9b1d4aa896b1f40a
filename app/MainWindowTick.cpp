// The main window's steps of the main tick, run by its tick driver: the core's steps and the
// ones that touch widgets (cursor block, caption, status row, bell box, inactive-window picture).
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

int64_t TForm1::Now() const {
    return Station().Clock().Now();
}

bool TForm1::RunReceive(int64_t runStart) {
    // The receive and drawing steps only: the countdowns wait for the regular run.
    const bool stalled = Sess->SerialStalled();
    const bool frameDue = Panel1()->FrameDue();
    const TickReport tick = Sess->Tick(0, runStart);
    CursorStep(stalled);
    if (frameDue) Status()->Refresh(Station().Status(stalled, tick));
    if (Panel1()->TickUpdate()) PlaceCursorBlock();
    return tick.Taken > 0;
}

bool TForm1::SlowTimersHaveWork() const {
    return Station().LinkState() == LinkOnline || Station().PendingErrorNumber() != ErrorNone ||
           Sess->Reconnect().Enabled || Sess->Reconnect().Waiting() || Sess->Paste().Running() ||
           Sess->TransferRequested() || Sess->Watch().XmodemWindow() != 0 || dialogs_.ModalOpen();
}

bool TForm1::TickBusy() const {
    return fade_.FadeIn() || Panel1()->VolumeBoxShown() || Sess->Paste().Running() ||
           Sess->ScrollOff() || Sess->Watch().XmodemWindow() != 0 || Sess->TransferRequested() ||
           Sess->ReplyHeld();
}

bool TForm1::Settled() const {
    return Panel1()->Settled();
}

bool TForm1::Online() const {
    return Station().LinkState() == LinkOnline;
}

bool TForm1::RxPending() const {
    return Station().RxPending();
}

void TForm1::ArmRxNotice() {
    Station().ArmRxNotice();
}

void TForm1::TakeRxNotice() {
    Station().TakeRxNotice();
}

bool TForm1::RunTick(int interval, int64_t runStart) {
    fade_.FadeInStep(interval);
    const bool stalled = Sess->SerialStalled();
    CursorStep(stalled);
    CaptionStep();
    // Asked before the receive, as the status row's turn is the tick's starting state.
    const bool frameDue = Panel1()->FrameDue();
    // The core steps, receive last; the status row shows the facts from before the receive.
    const TickReport tick = Sess->Tick(interval, runStart);
    // While output keeps coming, the status row keeps pace with the picture (see TickUpdate),
    // so the window is painted once per shown frame rather than on every tick. A tick with
    // nothing waiting is no reason to refresh it sooner: the serial thread's passes leave such
    // ticks in the middle of a flood.
    if (frameDue) Status()->Refresh(Station().Status(stalled, tick));
    BellBoxStep(interval);
    InactivePictureStep();
    // The cursor block moves with the picture, so it waits when the picture waits.
    if (Panel1()->TickUpdate()) PlaceCursorBlock();
    return tick.Taken > 0;
}

void TForm1::CursorStep(bool stalled) {
    const Screen& scr = Sess->Term().TextScreen();
    // The cursor shows the letter case that typing gives.
    const QColor cursorColour = (CapsLockOn() != ShiftDown()) ? ClLime : ClRed;
    if (Panel1()->SetCursorColour(cursorColour)) ++widgetUpdates_;

    const int phase = int((TickCount() / 250) % 4);
    if (phase == tick_.LastBlinkPhase && !scr.CursorMoved()) return;
    if (Panel1()->ShowCursorBlock((phase < 2 || scr.CursorMoved()) && scr.CursorEnabled() &&
                                  Sess->Paste().PastePos() == 0))
        ++widgetUpdates_;
    Sess->Term().ClearCursorMoved();
    if (phase != tick_.LastBlinkPhase) FlushStdin();
    tick_.LastBlinkPhase = phase;
    const bool busy = stalled || Sess->TransferRequested();
    const Qt::CursorShape shape = busy ? Qt::WaitCursor : Qt::ArrowCursor;
    if (Panel1()->cursor().shape() != shape) {
        if (busy)
            Panel1()->setCursor(shape);
        else
            Panel1()->unsetCursor();
        ++widgetUpdates_;
    }
    Status()->BlinkHold(Sess->RxHold(), phase);
}

void TForm1::CaptionStep() {
    const int32_t state = Station().LinkState();
    const bool waiting = Sess->Reconnect().Waiting();
    if (state == tick_.LastShownLinkState && waiting == tick_.LastShownWaiting) return;
    const PortFacts port = Station().OpenPortFacts();
    if (waiting && state != LinkOnline) {
        const QString name = QString::fromStdString(Sess->Reconnect().WaitingFor());
        setWindowTitle(QStringLiteral("waiting for %1   ").arg(name) +
                       WindowCaption(state, port.Name, port.Baud));
        dialogs_.SetTitle(QStringLiteral("waiting"));
    } else {
        setWindowTitle(WindowCaption(state, port.Name, port.Baud));
        dialogs_.SetTitle(ApplicationTitleFor(state, port.Name, port.Baud));
    }
    tick_.LastShownLinkState = state;
    tick_.LastShownWaiting = waiting;
    ++widgetUpdates_;
}

void TForm1::BellBoxStep(int interval) {
    if (Panel1()->VolumeBoxStep(interval)) ++widgetUpdates_;
}

void TForm1::InactivePictureStep() {
    // Keys reach the terminal only while the window is active and no dialog is open.
    if (Panel1()->ShowInactivePicture(!appActive_ || dialogs_.ModalOpen())) ++widgetUpdates_;
}

void TForm1::PlaceCursorBlock() {
    const Screen& scr = Sess->Term().TextScreen();
    // A cursor waiting to wrap past the last column shows on the last column.
    const QPoint cursorPos((std::clamp(scr.CursorCol(), 1, scr.Columns()) - 1) * scr.CellWidth(),
                           (std::clamp(scr.CursorRow(), 1, scr.Rows()) - 1) * scr.CellHeight());
    if (Panel1()->PlaceCursorBlock(cursorPos)) ++widgetUpdates_;
}

}  // namespace plotwyn
