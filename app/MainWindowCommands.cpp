// The command menu, the copy view, the hot keys' window side and mouse routing.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QInputDialog>
#include <QLabel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "app/X11Keyboard.h"
#include "app/MainWindow.h"
#include "app/TerminalPanel.h"
#include "input/CommandMenu.h"
#include "settings/FontPreview.h"
#include "terminal/TextFind.h"

namespace plotwyn {

namespace {

QAction* AddItem(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QMenu* AddSubmenu(QMenu* menu, const char* name, const char* caption) {
    QMenu* sub = menu->addMenu(QString::fromLatin1(caption));
    sub->setObjectName(QString::fromLatin1(name));
    sub->menuAction()->setObjectName(QString::fromLatin1(name));
    return sub;
}

// A radio group: exclusive, a click checks the item.
template <size_t N>
void AddGroup(QWidget* owner, QMenu* menu, QAction* (&items)[N], const char* prefix,
              const char* const (&captions)[N]) {
    auto* group = new QActionGroup(owner);
    group->setExclusive(true);
    for (size_t i = 0; i < N; ++i) {
        const QString name = QString::fromLatin1(prefix) + QChar(char16_t(u'A' + i));
        items[i] = menu->addAction(QString::fromLatin1(captions[i]));
        items[i]->setObjectName(name);
        items[i]->setCheckable(true);
        group->addAction(items[i]);
    }
}

template <size_t N>
int IndexOf(QAction* const (&items)[N], const QObject* sender) {
    for (size_t i = 0; i < N; ++i)
        if (items[i] == sender) return int(i);
    return -1;
}

constexpr const char* FontColourCaptions[8] = {"Red",     "Green", "Yellow", "Blue",
                                               "Magenta", "Cyan",  "WHITE",  "swap B/W"};
constexpr const char* DimCaptions[3] = {"enabled", "bright #1", "bright #2"};
constexpr const char* ClearCaptions[4] = {"graphics layer", "text layer", "ring buffer",
                                          "RESET terminal"};
constexpr const char* DiagCaptions[3] = {"off", "Rx Data -> console", "VT and GFX codes"};

}  // namespace

void TForm1::BuildMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    QMenu* m = PopupMenu1;
    MenuItem1A = AddItem(m, "MenuItem1A", "CONNECT");
    MenuItem1B = AddItem(m, "MenuItem1B", "DISCONNECT");
    MenuReconnect = AddItem(m, "MenuReconnect", "reconnect automatically");
    MenuReconnect->setCheckable(true);
    MenuReconnect->setChecked(Sess->Reconnect.Enabled);
    MenuItem2A = AddItem(m, "MenuItem2A", "LOG to file");
    MenuItem2B = AddItem(m, "MenuItem2B", "STOP logging");
    MenuLogTimeStamps = AddItem(m, "MenuLogTimeStamps", "time stamps in log");
    MenuLogTimeStamps->setCheckable(true);
    MenuLogTimeStamps->setChecked(Sess->Opts.LogTimeStamps);
    MenuItem3 = AddItem(m, "MenuItem3", "select/copy text");
    MenuItem4A = AddSubmenu(m, "MenuItem4A", "paste");
    MenuItem4A1 = AddItem(MenuItem4A, "MenuItem4A1", "from clipboard");
    MenuItem4A2 = AddItem(MenuItem4A, "MenuItem4A2", "from text file");
    MenuItem4B = AddItem(m, "MenuItem4B", "CANCEL paste");
    m->addSeparator()->setObjectName("MenuDivider1");
    MenuItem5A = AddItem(m, "MenuItem5A", "screen font");
    MenuItem5B = AddItem(m, "MenuItem5B", "screen size");
    MenuItem6 = AddSubmenu(m, "MenuItem6", "font colour");
    AddGroup(this, MenuItem6, MenuItem6Items, "MenuItem6", FontColourCaptions);
    MenuItem7 = AddSubmenu(m, "MenuItem7", "dimmable text");
    AddGroup(this, MenuItem7, MenuItem7Items, "MenuItem7", DimCaptions);
    MenuItem8 = AddItem(m, "MenuItem8", "palette editor");
    m->addSeparator()->setObjectName("MenuDivider2");
    MenuItem9 = AddSubmenu(m, "MenuItem9", "clear/reset");
    for (size_t i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("MenuItem9") + QChar(char16_t(u'A' + i));
        MenuItem9Items[i] = MenuItem9->addAction(QString::fromLatin1(ClearCaptions[i]));
        MenuItem9Items[i]->setObjectName(name);
    }
    MenuItem10 = AddSubmenu(m, "MenuItem10", "diagnostics");
    AddGroup(this, MenuItem10, MenuItem10Items, "MenuItem10", DiagCaptions);
    MenuItem11 = AddItem(m, "MenuItem11", "exit");

    // Checks as the settings left them.
    MenuItem6Items[std::clamp(Sess->Config.FontColour(), 1, 8) - 1]->setChecked(true);
    MenuItem7Items[std::clamp(Sess->Term.screen.DimMode(), 0, 2)]->setChecked(true);
    MenuItem10Items[0]->setChecked(true);

    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::PopupMenu1Popup);
    connect(MenuItem1A, &QAction::triggered, this, [this] { MenuItem1AClick(); });
    connect(MenuItem1B, &QAction::triggered, this, [this] { MenuItem1BClick(); });
    connect(MenuReconnect, &QAction::triggered, this, [this] { MenuReconnectClick(); });
    connect(MenuItem2A, &QAction::triggered, this, [this] { MenuItem2AClick(); });
    connect(MenuItem2B, &QAction::triggered, this, [this] { MenuItem2BClick(); });
    connect(MenuLogTimeStamps, &QAction::triggered, this, [this] { MenuLogTimeStampsClick(); });
    connect(MenuItem3, &QAction::triggered, this, [this] { MenuItem3Click(); });
    for (QAction* a : {MenuItem4A1, MenuItem4A2})
        connect(a, &QAction::triggered, this, [this, a] { MenuItem4A1and2Click(a); });
    connect(MenuItem4B, &QAction::triggered, this, [this] { MenuItem4BClick(); });
    for (QAction* a : {MenuItem5A, MenuItem5B})
        connect(a, &QAction::triggered, this, [this, a] { MenuItem5ABClick(a); });
    for (QAction* a : MenuItem6Items)
        connect(a, &QAction::triggered, this, [this, a] { MenuItem6MultiClick(a); });
    for (QAction* a : MenuItem7Items)
        connect(a, &QAction::triggered, this, [this, a] { MenuItem7MultiClick(a); });
    connect(MenuItem8, &QAction::triggered, this, [this] { MenuItem8Click(); });
    for (QAction* a : MenuItem9Items)
        connect(a, &QAction::triggered, this, [this, a] { MenuItem9MultiClick(a); });
    for (QAction* a : MenuItem10Items)
        connect(a, &QAction::triggered, this, [this, a] { MenuItem10MultiClick(a); });
    connect(MenuItem11, &QAction::triggered, this, [this] { MenuItem11Click(); });

    // The right button anywhere in the window opens the menu (not while the copy view is up).
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowCommandMenuAt(mapToGlobal(pos)); });

    // The panel and the cursor block report the mouse even without a button held; the
    // pictures over the panel let it through to the panel.
    Panel1->setMouseTracking(true);
    VTcursor->setMouseTracking(true);
    for (QWidget* w : {Image1, Image2, static_cast<QWidget*>(Image3)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TForm1::PopupMenu1Popup() {
    MenuState state;
    state.LinkState = Station->LinkState();
    state.LogActive = Sess->Log.LogActive;
    state.PasteRunning = Sess->Paste.PastePos != 0;
    state.DiagMode = int32_t(Station->DiagMode());
    const MenuRules r = PopupMenuRules(state);
    MenuItem1A->setVisible(r.ConnectVisible);
    MenuItem1B->setVisible(r.DisconnectVisible);
    MenuReconnect->setChecked(Sess->Reconnect.Enabled);
    MenuItem2A->setVisible(r.LogVisible);
    MenuItem2B->setVisible(r.StopLogVisible);
    MenuItem4A->menuAction()->setVisible(r.PasteVisible);
    MenuItem4B->setVisible(r.CancelPasteVisible);
    MenuItem4A1->setEnabled(r.PasteItemsEnabled);
    MenuItem4A2->setEnabled(r.PasteItemsEnabled);
    MenuItem10Items[r.DiagChecked]->setChecked(true);
}

void TForm1::ShowCommandMenuAt(const QPoint& globalPos) {
    if (!Memo1->isHidden()) return;
    PopupMenu1->popup(globalPos);
}

void TForm1::MenuItem2AClick() {
    WaitEnterUp();
    StartLogging();
}

void TForm1::MenuItem2BClick() {
    StopLogging();
}

void TForm1::MenuLogTimeStampsClick() {
    const bool on = MenuLogTimeStamps->isChecked();
    if (!Sess->SetLogTimeStamps(on))
        Message("\r      Failed to write to options file:      \r      " + Sess->OptionsPath +
                "      \r");
}

void TForm1::MenuReconnectClick() {
    if (!Sess->SetReconnect(MenuReconnect->isChecked()))
        Message("\r      Failed to write to options file:      \r      " + Sess->OptionsPath +
                "      \r");
}

void TForm1::MenuItem3Click() {
    WaitEnterUp();
    const Screen& scr = Sess->Term.screen;
    Memo1->setGeometry(0, 0, scr.CellWidth() * scr.Columns(), scr.CellHeight() * scr.Rows());
    QFont font = VTcursor->font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    Memo1->setFont(font);
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    Memo1->setPalette(pal);
    Memo1->setPlainText(QString::fromLatin1(scr.CopyText()));
    setContextMenuPolicy(Qt::NoContextMenu);
    Memo1->setEnabled(true);
    Memo1->show();
    Memo1->raise();
    // Opens on the screen text, with what scrolled away above it.
    Memo1->moveCursor(QTextCursor::End);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TForm1::CloseCopyView() {
    FindBar->hide();
    // The view holds the focus; it comes back to the window before the view goes.
    setFocus(Qt::OtherFocusReason);
    Memo1->clear();
    Memo1->setEnabled(false);
    Memo1->hide();
    Memo1->resize(94, 90);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TForm1::BuildFindBar() {
    FindBar = new QFrame(Panel1);
    FindBar->setObjectName("FindBar");
    static_cast<QFrame*>(FindBar)->setFrameStyle(QFrame::Panel | QFrame::Raised);
    FindBar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(FindBar);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("find:"), FindBar));
    FindBox = new QLineEdit(FindBar);
    FindBox->setObjectName("FindBox");
    FindBox->setMinimumWidth(160);
    FindBox->setMaxLength(MaxFindLength);
    FindBox->setToolTip(QStringLiteral(" Enter or F3: next,  Shift+F3: previous,  Escape: close "));
    row->addWidget(FindBox);
    FindNote = new QLabel(FindBar);
    FindNote->setObjectName("FindNote");
    row->addWidget(FindNote);
    FindBar->hide();
    // Typing finds as it goes, from where the last match began.
    connect(FindBox, &QLineEdit::textEdited, this, [this] {
        QTextCursor c = Memo1->textCursor();
        c.setPosition(c.selectionStart());
        Memo1->setTextCursor(c);
        FindInCopyView(true);
    });
}

void TForm1::OpenFind() {
    FindNote->clear();
    FindBar->adjustSize();
    FindBar->move(std::max(0, Memo1->width() - FindBar->width()), 0);
    FindBar->show();
    FindBar->raise();
    FindBox->selectAll();
    FindBox->setFocus(Qt::OtherFocusReason);
}

void TForm1::CloseFind() {
    FindBar->hide();
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TForm1::FindInCopyView(bool forward) {
    const QByteArray needle = FindBox->text().toLatin1();
    if (needle.isEmpty()) {
        OpenFind();
        return;
    }
    const QByteArray text = Memo1->toPlainText().toLatin1();
    QTextCursor c = Memo1->textCursor();
    // Forwards from just after the selected match, backwards from its start.
    const size_t from =
        size_t(c.hasSelection() ? c.selectionStart() + (forward ? 1 : 0) : c.position());
    const FindResult r = FindInText({text.constData(), size_t(text.size())},
                                    {needle.constData(), size_t(needle.size())}, from, forward);
    if (!r.Found()) {
        FindNote->setText(QStringLiteral("not found"));
    } else {
        c.setPosition(int(r.Pos));
        c.setPosition(int(r.Pos) + int(needle.size()), QTextCursor::KeepAnchor);
        Memo1->setTextCursor(c);
        Memo1->ensureCursorVisible();
        FindNote->setText(r.Wrapped ? (forward ? QStringLiteral("from the top")
                                               : QStringLiteral("from the bottom"))
                                    : QString());
    }
    if (!FindBar->isHidden()) {
        FindBar->adjustSize();
        FindBar->move(std::max(0, Memo1->width() - FindBar->width()), 0);
    }
}

bool TForm1::CopyViewFindKey(QWidget* target, QKeyEvent* key) {
    if (target != FindBox && target != Memo1) return false;
    // While the find bar is open, Enter and Escape are its keys, wherever the focus is.
    const bool inFind = !FindBar->isHidden();
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const int k = key->key();
    const bool press = key->type() == QEvent::KeyPress;
    if (k == Qt::Key_F && mods == Qt::ControlModifier) {
        if (press) OpenFind();
        return true;
    }
    if (k == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        if (press) FindInCopyView(mods == Qt::NoModifier);
        return true;
    }
    if (!inFind) return false;
    // Enter and Escape act on their release, so that release cannot reach the view and close it.
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) &&
        (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        if (!press && !key->isAutoRepeat()) FindInCopyView(mods == Qt::NoModifier);
        return true;
    }
    if (k == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (!press && !key->isAutoRepeat()) CloseFind();
        return true;
    }
    return false;
}

void TForm1::MenuItem4A1and2Click(const QObject* sender) {
    if (sender == MenuItem4A1) {
        StartPaste(false);
    } else if (sender == MenuItem4A2) {
        WaitEnterUp();
        StartPaste(true);
    }
}

void TForm1::MenuItem4BClick() {
    CancelPaste();
}

void TForm1::MenuItem6MultiClick(const QObject* sender) {
    const int i = IndexOf(MenuItem6Items, sender);
    if (i < 0) return;
    MenuItem6Items[i]->setChecked(true);
    Screen& scr = Sess->Term.screen;
    if (ChooseFontColour(i + 1, scr, Sess->Config.SwapBlackWhite)) {
        QPalette pal = Shape1->palette();
        pal.setColor(QPalette::Window, QColor::fromRgb(PaletteToRgb(scr.Palette()[0])));
        Shape1->setPalette(pal);
        Panel1->update();
    }
}

void TForm1::MenuItem7MultiClick(const QObject* sender) {
    const int i = IndexOf(MenuItem7Items, sender);
    if (i < 0) return;
    MenuItem7Items[i]->setChecked(true);
    Sess->Term.screen.SetDimMode(i);
}

void TForm1::MenuItem9MultiClick(const QObject* sender) {
    Terminal& term = Sess->Term;
    Screen& scr = term.screen;
    switch (IndexOf(MenuItem9Items, sender)) {
        case 0:
            term.gfxLayer.ClearLayer();
            break;
        case 1:
            scr.ClearArea(1, 1, scr.Columns(), scr.Rows());
            break;
        case 2:
            // Every received byte not yet shown is dropped; the main tick is the only reader.
            Station->FlushReceived();
            break;
        case 3:
            term.ResetTerminal();
            break;
        default:
            return;
    }
    Panel1->UpdateChanged();
}

void TForm1::MenuItem10MultiClick(const QObject* sender) {
    const int i = IndexOf(MenuItem10Items, sender);
    if (i < 0) return;
    MenuItem10Items[i]->setChecked(true);
    Station->SetDiagMode(Diagnostics(i));
}

void TForm1::MenuItem11Click() {
    WaitEnterUp();
    close();
}

// --- The hot keys' window side.

void TForm1::ShowCommandMenu() {
    ShowCommandMenuAt(QCursor::pos());
}

void TForm1::PasteFromClipboard() {
    StartPaste(false);
}

void TForm1::ToggleLogging() {
    if (Sess->Log.LogActive)
        StopLogging();
    else
        ResumeLogging();
}

void TForm1::ConnectOrDisconnect() {
    ConnectHotKey();
}

bool TForm1::ToggleDoubleBuffering() {
    DoubleBuffered = !DoubleBuffered;
    return DoubleBuffered;
}

void TForm1::ShowVolumeBox(const std::string& caption) {
    QString text = QString::fromStdString(caption);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Label9->setText(text);
    Panel2->move((Panel1->width() - Panel2->width()) / 2,
                 (Panel1->height() - Panel2->height()) / 2);
    Panel2->show();
    Panel2->raise();
    Panel2->Tag = 3000;
}

bool TForm1::AskControlString(std::string& text) {
    Shell.ModalOpen = true;
    bool ok = false;
    if (AskText) {
        ok = AskText(text);
    } else {
        const QString answer = QInputDialog::getText(
            this, QStringLiteral("Control String Input"),
            QStringLiteral("Enter control codes in Decimal as  /d,  /dd,  or  /ddd.  //  "
                           "translates to  /") +
                QString(16, QLatin1Char(' ')) + QStringLiteral("\n "),
            QLineEdit::Normal, QString(), &ok);
        // The board takes 8-bit codes; a character outside Latin-1 goes as "?".
        text = answer.toLatin1().toStdString();
    }
    Shell.ModalOpen = false;
    return ok;
}

void TForm1::ShowText(const std::string& text) {
    Message(text);
}

void TForm1::SetDtr(bool on) {
    Station->SetDtr(on);
}

void TForm1::SetRts(bool on) {
    Station->SetRts(on);
}

void TForm1::SendBreak() {
    Station->SendBreak();
}

void TForm1::FillInfo(InfoFacts& facts) {
    // In the unit the font is set in, the other one negated, as the settings hold it.
    const FontUnits units = UnitsOf(VTcursor->font());
    facts.FontName = VTcursor->font().family().toStdString();
    facts.FontHeight = units.Height;
    facts.FontSize = units.Size;
    facts.PasteStartTime = Sess->Paste.PasteStartTime;
    facts.PasteLastTime = Sess->Paste.PasteLastTime;
}

// --- Mouse.

bool TForm1::RouteMouse(QWidget* target, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const MouseSource source = target == VTcursor ? MouseSource::Cursor : MouseSource::Panel;
    const std::string name = target->objectName().toStdString();
    const QPoint p = me->position().toPoint();
    MouseReporter& mouse = Sess->Mouse;
    switch (type) {
        case QEvent::MouseMove:
            mouse.Panel1MouseMove(source, name, p.x(), p.y());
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
    if (delta == 0 && event->modifiers().testFlag(Qt::AltModifier)) delta = event->angleDelta().x();
    event->setAccepted(Sess->Mouse.FormMouseWheel(event->modifiers(), delta));
}

}  // namespace plotwyn
