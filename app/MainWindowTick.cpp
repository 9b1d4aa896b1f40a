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

void TForm1::Timer1Timer() {
    if (SkipThisTick()) return;
    const int64_t runStart = TickCount();
    const int interval = Timer1->interval();
    FadeInStep(interval);
    const bool stalled = Sess->SerialStalled();
    CursorStep(stalled);
    CaptionStep();
    const int rxFill = Sess->BacklogStep();
    // While output keeps coming, the status row keeps pace with the picture (see TickUpdate),
    // so the window is painted once per shown frame rather than on every tick. A tick with
    // nothing waiting is no reason to refresh it sooner: the serial thread's passes leave such
    // ticks in the middle of a flood.
    if (Panel1->FrameDue()) Status->Refresh(Station->Status(stalled, rxFill));
    BellBoxStep(interval);
    InactivePictureStep();
    Sess->XmodemWatchStep(interval);
    Sess->ScrollOffStep();
    Sess->ReceiveStep(runStart);
    // The cursor block moves with the picture, so it waits when the picture waits.
    if (Panel1->TickUpdate()) PlaceCursorBlock();
}

bool TForm1::SkipThisTick() {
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
    Screen& scr = Sess->Term.screen;
    // The cursor shows the letter case that typing gives.
    const QColor cursorColour = (CapsLockOn() != ShiftDown()) ? ClLime : ClRed;
    if (VTcursor->palette().color(QPalette::Window) != cursorColour) {
        QPalette pal = VTcursor->palette();
        pal.setColor(QPalette::Window, cursorColour);
        pal.setColor(QPalette::WindowText, cursorColour);
        VTcursor->setPalette(pal);
        ++widgetUpdates_;
    }

    const int phase = int((TickCount() / 250) % 4);
    if (phase == Tick.LastBlinkPhase && !scr.CursorMoved) return;
    if (StatusRow::SetShown(VTcursor, (phase < 2 || scr.CursorMoved) && scr.CursorEnabled &&
                                          Sess->Paste.PastePos == 0))
        ++widgetUpdates_;
    scr.CursorMoved = false;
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
    Status->BlinkHold(Sess->RxHold, phase);
}

void TForm1::CaptionStep() {
    const int32_t state = Station->LinkState();
    if (state == Tick.LastShownLinkState) return;
    const PortFacts port = Station->OpenPortFacts();
    setWindowTitle(WindowCaption(state, port.Name, port.Baud));
    ApplicationTitle = ApplicationTitleFor(state, port.Name, port.Baud);
    Tick.LastShownLinkState = state;
    ++widgetUpdates_;
}

void TForm1::BellBoxStep(int interval) {
    if (Panel2->Tag == 0) return;
    Panel2->Tag = std::max(0, Panel2->Tag - interval);
    if (Panel2->Tag == 0) {
        Panel2->hide();
        Panel2->move(0, 0);
        ++widgetUpdates_;
    }
}

void TForm1::InactivePictureStep() {
    // Keys reach the terminal only while the window is active and no dialog is open.
    if (Shell.AppActive && !Shell.ModalOpen) {
        if (!Image3->isHidden()) {
            Image3->hide();
            Image3->move(0, Image3->y());
            ++widgetUpdates_;
        }
    } else if (Image3->isHidden()) {
        Image3->move(Image1->width() - Image3->width(), Image3->y());
        Image3->show();
        ++widgetUpdates_;
    }
}

void TForm1::PlaceCursorBlock() {
    const Screen& scr = Sess->Term.screen;
    // A cursor waiting to wrap past the last column shows on the last column.
    const QPoint cursorPos((std::clamp(scr.CursorCol, 1, scr.Columns) - 1) * scr.CellWidth,
                           (std::clamp(scr.CursorRow, 1, scr.Rows) - 1) * scr.CellHeight);
    if (VTcursor->pos() != cursorPos) {
        VTcursor->move(cursorPos);
        ++widgetUpdates_;
    }
}

}  // namespace plotwyn
