// The main window: builds the widgets, routes events to the station and its session, and
// runs start-up and shutdown. The tick, the commands, the appearance dialogs and the file
// side live in the MainWindow*.cpp files beside this one.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "app/ConnectDialog.h"
#include "app/MainWindow.h"
#include "app/StatusRow.h"
#include "app/StatusText.h"
#include "app/TerminalPanel.h"
#include "app/X11Keyboard.h"

namespace plotwyn {

namespace {

const QColor WindowSilver{192, 192, 192};

QColor PaletteColour(const PaletteTable& palette, int index) {
    return QColor::fromRgb(PaletteToRgb(palette[size_t(index & 15)]));
}

void Fill(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace

TForm1::TForm1(DialogShow* show, QWidget* parent)
    : QWidget(parent),
      dialogs_(*this, show),
      station_(std::make_unique<plotwyn::Station>()),
      Sess(&station_->Sess()),
      ticks_(*this, station_->RxNoticeFd()),
      fade_(*this) {
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    Terminal& term = Sess->Term();
    const Screen& scr = term.TextScreen();

    setObjectName("Form1");
    setWindowTitle("Plotwyn64");
    dialogs_.SetTitle("Plotwyn64");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFocusPolicy(Qt::StrongFocus);
    Fill(this, WindowSilver);

    status_ = new StatusRow(this);

    // The saved grid and font must leave a window that fits the monitor's work area: the grid
    // plus the frame and the status row (the window manager's frame is not known yet).
    QScreen* monitor = QGuiApplication::primaryScreen();
    const QSize work = monitor ? monitor->availableGeometry().size() : QSize(1 << 20, 1 << 20);
    Sess->LoadSettings(
        ConfigFile(), PaletteFile(), [this](const std::string& text) { Message(text); },
        GridMaxFor(work, 0, 0, QSize(8, status_->RowHeight() + 12), QSize(0, 0)));
    Sess->LoadOptions(OptionsFileFor(ConfigFile()));
    Station().SetReconnectHost(&dialogs_);

    // Cell, layers and glyph placement from the screen font.
    term.ApplyLayout(Sess->CurrentFont(), scr.Columns(), scr.Rows());
    if (Sess->SlashedZero()) term.SetSlashedZero(true);

    // Frame and terminal panel with its stack of pictures.
    shape1_ = new QWidget(this);
    shape1_->setObjectName("Shape1");
    panel1_ = new TerminalPanel(term, this);
    Panel1()->SetCursorFont(Sess->CurrentFont().Font, QSize(scr.CellWidth(), scr.CellHeight()));
    Panel1()->ShowCursorBlock(true);
    copyView_ = std::make_unique<plotwyn::CopyView>(Panel1(), *this);
    // The copy view and the boxes always lie over the pictures.
    Panel1()->StackOverlays(copyView_->Memo1());

    PlaceFrameAndLayers();
    setFixedSize(Shape1()->width(), Shape1()->y() + Shape1()->height());
    CentreOnWorkArea();

    // Blank screen, red ink, hidden graphics layer, cursor home.
    term.BlankScreen();
    Panel1()->UpdateChanged();

    fade_.Begin();

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    ApplicationActivate();
                else
                    ApplicationDeactivate();
            });
    // The loop is about to wait for events: it has nothing else to do, so it is idle.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &TForm1::ApplicationIdle);

    WireKeyboard();
    WireTransfers();
    BuildMenu();
    // The lamps are for a connection, a log or a paste: none of them shows before the first
    // tick, which may be long in coming where windows are mapped without the focus.
    Status()->ShowWhatApplies(Station().Status(false, 0));
    WireStation();
}

void TForm1::PlaceFrameAndLayers() {
    const Screen& scr = Sess->Term().TextScreen();
    const int w = scr.Layer().Width();
    const int h = scr.Layer().Height();
    Shape1()->setGeometry(0, Status()->RowHeight() + 4, w + 8, h + 8);
    Fill(Shape1(), PaletteColour(scr.Palette(), 0));
    Panel1()->move(Shape1()->x() + 4, Shape1()->y() + 4);
    Panel1()->FitToLayers();
}

void TForm1::CentreOnWorkArea() {
    QScreen* s = screen();
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    // The work area's own offset is left out on purpose: the window goes where it always went.
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
}

int64_t TForm1::WidgetUpdates() const {
    return widgetUpdates_ + Status()->Updates();
}

void TForm1::ApplicationActivate() {
    if (firstActivation_) {
        firstActivation_ = false;
        Panel1()->Panel2()->hide();
        copyView_->Memo1()->stackUnder(Panel1()->Panel2());
        Sess->Term().ShowStartHint(QStringLiteral("  press Alt-M to view command menu..."));

        const int64_t now = TickCount();
        Sess->PrimeTimes(now);
        ticks_.SetLastIdleTime(now);
        ticks_.Start();
        Panel1()->UpdateChanged();
        if (connectAtStart_) {
            connectAtStart_ = false;
            ConnectPort(false);
        }
    }
    appActive_ = true;
}

void TForm1::ApplicationDeactivate() {
    appActive_ = false;
}

void TForm1::ApplicationIdle() {
    ticks_.SetLastIdleTime(TickCount());
    // What an event just did (a key echoed offline, a hot key, a countdown started) is shown
    // and counted at the tick's own pace, not the idle one. Received bytes have their notice.
    if (!ticks_.TickIdle()) return;
    const Screen& scr = Sess->Term().TextScreen();
    if (scr.Layer().HasDirty() || Sess->Term().Graphics().HasDirty() || scr.CursorMoved() ||
        TickBusy())
        ticks_.LeaveIdlePace();
}

void TForm1::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;

    Sess->BeginShutdown();
    Sess->SaveSettings(ConfigFile(), [this](const std::string& text) { Message(text); });
    Sess->CloseLogFile();
    Station().ClosePort();

    if (WindowFade::OpacitySupported() && isVisible()) {
        fade_.SetAlphaBlend(true);
        while (fade_.AlphaBlendValue() > 0) {
            fade_.SetAlpha(std::max(0, fade_.AlphaBlendValue() - 12));
            const int64_t stepStart = TickCount();
            while (ElapsedMs(stepStart) <= 15) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                SleepMs(1);
            }
        }
    }
    SleepMs(100);
}

void TForm1::WireStation() {
    Station().SetReportsHost(&dialogs_);
    Station().StartBell();
}

void TForm1::Timer4Timer() {
    Station().Reports.Timer4Timer();
}

void TForm1::ReconnectStep() {
    Station().ReconnectStep();
}

void TForm1::UseCommandLine(const CommandLine& line) {
    if (Station().UseCommandLine(line)) connectAtStart_ = true;
    menu_->CheckReconnect(Sess->Reconnect().Enabled);
}

void TForm1::ConnectPort(bool fromMenu) {
    // The Enter that chose this must not reach the dialog: its repeat would accept it and open
    // the port.
    WaitEnterUp();
    const bool opened = Station().Connect(fromMenu, [this](DialogSelection& sel) {
        TForm3 form(sel, Station().Ports);
        return dialogs_.Run(form) == 1;
    });
    if (!opened) return;
    // The reconnect watch learns the new connection at once, not at the next tick.
    ReconnectStep();
}

void TForm1::MenuItem1AClick() {
    ConnectPort(true);
}

void TForm1::MenuItem1BClick() {
    Station().Disconnect();
}

void TForm1::ConnectHotKey() {
    if (Station().Online()) {
        Station().CloseByUser();
    } else if (Sess->Reconnect().Waiting()) {
        // While the terminal waits for its board, the key stops the waiting.
        Sess->Reconnect().StopWaiting();
    } else {
        ConnectPort(false);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormDestroy();
    event->accept();
}

void TForm1::WireKeyboard() {
    Sess->SetInputHost(this);
    // Key preview: every key meant for this window, whichever child has the focus, is seen
    // by the window first. The copy view still gets its keys after that.
    qApp->installEventFilter(this);
}

bool TForm1::CopyViewVisible() const {
    return copyView_->Visible();
}

void TForm1::RunHotKeys(const KeyData& key, std::string& s) {
    Sess->Hot().FormKeyUp(key, s);
    // Alt+S: keep what the terminal shows as a picture.
    if (key.Key == Qt::Key_S && key.Alt && !key.Ctrl && !key.Shift) SaveScreenPicture();
}

void TForm1::SaveScreenPicture() {
    const SavedPicture saved = Sess->SaveScreenPicture();
    const QFileInfo file(QString::fromStdString(saved.Path));
    Panel1()->ShowPictureNote((saved.Ok ? QStringLiteral("picture saved: ")
                                        : QStringLiteral("could not save picture: ")) +
                              file.fileName() + QStringLiteral("\nin ") + file.absolutePath());
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    Sess->Keys().KeyPressEvent(
        KeyData::FromQt(event->key(), event->modifiers(), event->text(), event->isAutoRepeat()));
    event->accept();
}

void TForm1::keyReleaseEvent(QKeyEvent* event) {
    Sess->Keys().KeyReleaseEvent(
        KeyData::FromQt(event->key(), event->modifiers(), event->text(), event->isAutoRepeat()));
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((watched == Panel1() || watched == Panel1()->VTcursor()) &&
        RouteMouse(static_cast<QWidget*>(watched), event))
        return true;
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    auto* target = qobject_cast<QWidget*>(watched);
    // Keys for the window itself arrive through keyPressEvent; keys for other windows
    // (dialogs, message boxes) are theirs.
    if (!target || target == this || target->window() != this)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (copyView_->Visible() && copyView_->FindKey(target, key)) return true;
    // The find bar takes its own typing.
    if (target == copyView_->FindBox()) return QWidget::eventFilter(watched, event);
    const KeyData data =
        KeyData::FromQt(key->key(), key->modifiers(), key->text(), key->isAutoRepeat());
    if (type == QEvent::KeyPress)
        Sess->Keys().KeyPressEvent(data);
    else
        Sess->Keys().KeyReleaseEvent(data);
    // The copy view still gets the key (selection keys, Ctrl+C to copy), but a key it ignores
    // must not travel on up to the window and be handled twice. Other children get nothing.
    if (target == copyView_->Memo1()) static_cast<QObject*>(target)->event(event);
    return true;
}

void TForm1::changeEvent(QEvent* event) {
    // On activation the focus may land on a child; the terminal itself keeps it unless the
    // copy view is open.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        QWidget* f = focusWidget();
        if (f && f != this && !(f == copyView_->Memo1() && copyView_->Visible()))
            setFocus(Qt::ActiveWindowFocusReason);
    }
    QWidget::changeEvent(event);
}

bool TForm1::focusNextPrevChild(bool /*next*/) {
    return false;
}

}  // namespace plotwyn
