// The command menu, the copy view, the hot keys' window side and mouse routing.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

#include "app/X11Keyboard.h"
#include "app/MainWindow.h"
#include "app/TerminalPanel.h"
#include "input/CommandMenu.h"
#include "settings/FontPreview.h"

namespace plotwyn {

// Runs once, from FormCreate, after the settings and options are loaded, because the first check
// marks are copied from them here. The menu is a child of the window, so Qt deletes it with the
// window. UseCommandLine works on menu_ and so has to come after this.
void TForm1::BuildMenu() {
    CommandMenuWidget::Checks checks;
    checks.FontColour = Sess->Config().FontColour();
    checks.DimMode = Sess->Term().TextScreen().DimMode();
    checks.Reconnect = Sess->Reconnect().Enabled;
    checks.LogTimeStamps = Sess->Opts().LogTimeStamps;
    menu_ = new CommandMenuWidget(checks, this);
    const CommandMenuWidget& m = *menu_;
    // Finds an item by its object name, so the names below must match the ones the menu gives its
    // items. Holding m by reference is fine because the helper is used only inside this method.
    const auto on = [this, &m](const char* name, void (TForm1::*click)()) {
        connect(m.Item(name), &QAction::triggered, this, click);
    };
    connect(menu_, &QMenu::aboutToShow, this, &TForm1::PopupMenu1Popup);
    on("MenuItem1A", &TForm1::MenuItem1AClick);
    on("MenuItem1B", &TForm1::MenuItem1BClick);
    on("MenuReconnect", &TForm1::MenuReconnectClick);
    on("MenuItem2A", &TForm1::MenuItem2AClick);
    on("MenuItem2B", &TForm1::MenuItem2BClick);
    on("MenuLogTimeStamps", &TForm1::MenuLogTimeStampsClick);
    on("MenuItem3", &TForm1::MenuItem3Click);
    // These handlers tell their items apart by the sender, so each connection keeps its own copy
    // of the action pointer and hands it over.
    for (QAction* a : {m.Item("MenuItem4A1"), m.Item("MenuItem4A2")})
        connect(a, &QAction::triggered, this, [this, a] { MenuItem4A1and2Click(a); });
    for (QAction* a : {m.Item("MenuItem5A"), m.Item("MenuItem5B")})
        connect(a, &QAction::triggered, this, [this, a] { MenuItem5ABClick(a); });
    on("MenuItem4B", &TForm1::MenuItem4BClick);
    on("MenuItem8", &TForm1::MenuItem8Click);
    on("MenuItem11", &TForm1::MenuItem11Click);
    connect(menu_, &CommandMenuWidget::GroupItemChosen, this, &TForm1::MenuGroupClick);

    // The right button anywhere in the window opens the menu (not while the copy view is up).
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowCommandMenuAt(mapToGlobal(pos)); });
}

// Hangs on aboutToShow, so the state is read afresh at each opening, whether the right button or
// the hot key asked for it.
void TForm1::PopupMenu1Popup() {
    MenuState state;
    state.LinkState = Station().LinkState();
    state.LogActive = Sess->Log().LogActive;
    // Position 0 stands for no paste; any other value counts as one running.
    state.PasteRunning = Sess->Paste().PastePos() != 0;
    state.DiagMode = int32_t(Station().DiagMode());
    menu_->ApplyRules(state, Sess->Reconnect().Enabled);
}

// The hot key comes through here without regard to the context menu policy, so the copy view has
// to be checked here as well. popup() returns at once and does not wait for a choice.
void TForm1::ShowCommandMenuAt(const QPoint& globalPos) {
    if (copyView_->Visible()) return;
    menu_->popup(globalPos);
}

void TForm1::MenuItem2AClick() {
    WaitEnterUp();
    StartLogging();
}

void TForm1::MenuItem2BClick() {
    StopLogging();
}

void TForm1::MenuLogTimeStampsClick() {
    // Qt flips a checkable action before it emits triggered, so this is already the new state.
    // When the file cannot be written the user is told, and the check mark is left as it is.
    const bool on = menu_->Item("MenuLogTimeStamps")->isChecked();
    if (!Sess->SetLogTimeStamps(on))
        Message("\r      Failed to write to options file:      \r      " + Sess->OptionsPath() +
                "      \r");
}

void TForm1::MenuReconnectClick() {
    if (!Sess->SetReconnect(menu_->Item("MenuReconnect")->isChecked()))
        Message("\r      Failed to write to options file:      \r      " + Sess->OptionsPath() +
                "      \r");
}

void TForm1::MenuItem3Click() {
    // Releasing Enter closes an open copy view, so the Enter that chose this item must be up
    // before the view opens.
    WaitEnterUp();
    const Screen& scr = Sess->Term().TextScreen();
    // The view covers exactly the character grid: 80 columns of 8 pixels by 25 rows of 16 would
    // give 640 x 400.
    copyView_->Open(scr.CopyText(),
                    QSize(scr.CellWidth() * scr.Columns(), scr.CellHeight() * scr.Rows()),
                    Panel1()->VTcursor()->font());
    // Stays off until CloseCopyView restores it, so the view must be closed through that method
    // and not directly, or the right button would open no menu afterwards.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TForm1::CloseCopyView() {
    copyView_->Close();
    setContextMenuPolicy(Qt::CustomContextMenu);
}

// Only the text file branch waits for Enter to come up; the clipboard paste starts at once, as it
// does from the hot key. Any other sender does nothing.
void TForm1::MenuItem4A1and2Click(const QObject* sender) {
    if (sender == menu_->Item("MenuItem4A1")) {
        StartPaste(false);
    } else if (sender == menu_->Item("MenuItem4A2")) {
        WaitEnterUp();
        StartPaste(true);
    }
}

void TForm1::MenuItem4BClick() {
    CancelPaste();
}

// The index counts from 0 within its group, and each handler reads it in its own way.
void TForm1::MenuGroupClick(MenuGroup group, int index) {
    switch (group) {
        case MenuGroup::FontColour:
            MenuItem6MultiClick(index);
            break;
        case MenuGroup::DimMode:
            MenuItem7MultiClick(index);
            break;
        case MenuGroup::Clear:
            MenuItem9MultiClick(index);
            break;
        case MenuGroup::Diagnostics:
            MenuItem10MultiClick(index);
            break;
    }
}

void TForm1::MenuItem6MultiClick(int index) {
    bool swapBlackWhite = Sess->SwapBlackWhite();
    // ChooseFontColour counts from 1, so the first item, index 0, is passed as 1. It works on a
    // local copy of the swap flag, which is written back whether or not a colour was chosen.
    const bool chosen = ChooseFontColour(index + 1, Sess->Term(), swapBlackWhite);
    Sess->SetSwapBlackWhite(swapBlackWhite);
    if (chosen) {
        // The frame is painted in palette entry 0, which the choice may have changed, so its
        // colour is read again from the screen.
        QPalette pal = Shape1()->palette();
        pal.setColor(QPalette::Window,
                     QColor::fromRgb(PaletteToRgb(Sess->Term().TextScreen().Palette()[0])));
        Shape1()->setPalette(pal);
        Panel1()->update();
    }
}

void TForm1::MenuItem7MultiClick(int index) {
    Sess->Term().SetDimMode(index);
}

void TForm1::MenuItem9MultiClick(int index) {
    Terminal& term = Sess->Term();
    switch (index) {
        case 0:
            term.ClearGraphics();
            break;
        case 1:
            term.ClearText();
            break;
        case 2:
            // Every received byte not yet shown is dropped; the main tick is the only reader.
            Station().FlushReceived();
            break;
        case 3:
            term.ResetTerminal();
            break;
        default:
            return;
    }
    // Shows the result now instead of at the next tick; an unknown index has returned before this.
    Panel1()->UpdateChanged();
}

void TForm1::MenuItem10MultiClick(int index) {
    // The index is cast straight to the enum, so the menu's item order and the enum's values must
    // stay in step.
    Station().SetDiagMode(Diagnostics(index));
}

void TForm1::MenuItem11Click() {
    WaitEnterUp();
    // close() delivers the close event before it returns, so FormDestroy saves the settings,
    // closes the port and fades the window within this call.
    close();
}

// --- The hot keys' window side.

void TForm1::ShowCommandMenu() {
    // The menu opens at the mouse pointer, in global coordinates, not at the terminal's text
    // cursor.
    ShowCommandMenuAt(QCursor::pos());
}

void TForm1::PasteFromClipboard() {
    StartPaste(false);
}

// Unlike the menu's logging item, switching on here goes on with the last log file and asks for
// none.
void TForm1::ToggleLogging() {
    if (Sess->Log().LogActive)
        StopLogging();
    else
        ResumeLogging();
}

void TForm1::ConnectOrDisconnect() {
    ConnectHotKey();
}

// Returns the new state, not the one before the call.
bool TForm1::ToggleDoubleBuffering() {
    DoubleBuffered = !DoubleBuffered;
    return DoubleBuffered;
}

void TForm1::ShowVolumeBox(const std::string& caption) {
    Panel1()->ShowVolumeBox(QString::fromStdString(caption));
}

bool TForm1::AskControlString(std::string& text) {
    return dialogs_.AskControlString(text);
}

void TForm1::ShowText(const std::string& text) {
    Message(text);
}

void TForm1::SetDtr(bool on) {
    Station().SetDtr(on);
}

void TForm1::SetRts(bool on) {
    Station().SetRts(on);
}

void TForm1::SendBreak() {
    Station().SendBreak();
}

// Fills these five facts only and leaves the others as the caller set them. The font is read from
// the cursor block, which is given the current one at start-up and at each new layout.
void TForm1::FillInfo(InfoFacts& facts) {
    // In the unit the font is set in, the other one negated, as the settings hold it.
    const QFont font = Panel1()->VTcursor()->font();
    const FontUnits units = UnitsOf(font);
    facts.FontName = font.family().toStdString();
    facts.FontHeight = units.Height;
    facts.FontSize = units.Size;
    facts.PasteStartTime = Sess->Paste().PasteStartTime();
    facts.PasteLastTime = Sess->Paste().PasteLastTime();
}

// --- Mouse.

bool TForm1::RouteMouse(QWidget* target, QEvent* event) {
    const QEvent::Type type = event->type();
    // False lets eventFilter carry on with the event, while true ends its way to the widget.
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const MouseSource source =
        target == Panel1()->VTcursor() ? MouseSource::Cursor : MouseSource::Panel;
    const std::string name = target->objectName().toStdString();
    // The position is relative to the widget that was hit, so a point on the cursor block counts
    // from the block's own corner; the source tells the reporter which of the two it is.
    const QPoint p = me->position().toPoint();
    MouseReporter& mouse = Sess->Mouse();
    switch (type) {
        case QEvent::MouseMove:
            mouse.Panel1MouseMove(source, name, p.x(), p.y());
            // A move carries no button, so the test at the end would count it as used; it goes on
            // to the widget instead.
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:  // a double click is two presses and two releases
            mouse.Panel1MouseDown(source, name, me->button(), me->modifiers(), p.x(), p.y());
            break;
        default:
            mouse.Panel1MouseUp(source, name, me->button(), me->modifiers(), p.x(), p.y());
            break;
    }
    // The right button goes on to open the menu.
    return me->button() != Qt::RightButton;
}

void TForm1::wheelEvent(QWheelEvent* event) {
    // Alt turns the wheel's delta sideways; a sideways swipe without it sends nothing.
    int delta = event->angleDelta().y();
    // With Alt held, a notch arriving as x 120, y 0 gives 120; without Alt the same event stays 0.
    if (delta == 0 && event->modifiers().testFlag(Qt::AltModifier)) delta = event->angleDelta().x();
    event->setAccepted(Sess->Mouse().FormMouseWheel(event->modifiers(), delta));
}

}  // namespace plotwyn
