#include "app/MainWindow.h"

#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <mutex>

#include "app/ConnectDialog.h"
#include "app/MessageText.h"
#include "app/ErrorReports.h"
#include "app/FileDialogs.h"
#include "app/HostState.h"
#include "app/StatusRow.h"
#include "app/StatusText.h"
#include "app/TerminalPanel.h"
#include "transfer/TextPrep.h"
#include "bell/AlsaTone.h"
#include "link/Clock.h"
#include "link/Link.h"
#include "serial/SerialThread.h"
#include "settings/FontPreview.h"

namespace plotwyn {

namespace {

constexpr int Timer1Interval = 15;
constexpr int Timer3Interval = 300;
constexpr int Timer4Interval = 300;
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

// The inactive-window picture: a keyboard crossed out, on black, which is see-through.
QPixmap InactivePicture() {
    QImage img(150, 150, QImage::Format_ARGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body(14, 48, 122, 56);
        p.setPen(QPen(QColor(200, 200, 200), 2));
        p.setBrush(QColor(72, 72, 80));
        p.drawRoundedRect(body, 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(225, 225, 225));
        const double key = 9, gap = 2.5;
        for (int row = 0; row < 3; ++row) {
            const double indent = 6 + row * 4;
            for (double x = body.left() + indent; x + key <= body.right() - 5; x += key + gap)
                p.drawRect(QRectF(x, body.top() + 6 + row * (key + gap), key, key));
        }
        p.drawRect(QRectF(body.left() + 30, body.top() + 6 + 3 * (key + gap), 62, key));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 40, 40), 9, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(75, 75), 62, 62);
        p.drawLine(QPointF(31, 31), QPointF(119, 119));
    }
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0) line[x] = 0;
    }
    return QPixmap::fromImage(img);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm1(MessageFn{}, parent) {}

TForm1::TForm1(MessageFn showMessage, QWidget* parent)
    : QWidget(parent), Sess(std::make_unique<Session>()), ShowMessage(std::move(showMessage)) {
    FormCreate();
}

TForm1::~TForm1() = default;

bool TForm1::OpacitySupported() {
    // Only X11 takes window opacity quietly; elsewhere the window is simply shown.
    static const bool supported = QGuiApplication::platformName() == QLatin1String("xcb");
    return supported;
}

void TForm1::FormCreate() {
    Terminal& term = Sess->Term;
    Screen& scr = term.screen;

    setObjectName("Form1");
    setWindowTitle("Plotwyn64");
    ApplicationTitle = "Plotwyn64";
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFocusPolicy(Qt::StrongFocus);
    Fill(this, WindowSilver);

    Status = new StatusRow(this);
    StatusRowHeight = Status->RowHeight();

    // The saved grid and font must leave a window that fits the monitor's work area: the grid
    // plus the frame and the status row (the window manager's frame is not known yet).
    QScreen* monitor = QGuiApplication::primaryScreen();
    const QSize work = monitor ? monitor->availableGeometry().size() : QSize(1 << 20, 1 << 20);
    Sess->LoadSettings(
        ConfigFile(), PaletteFile(), [this](const std::string& text) { Message(text); },
        GridMaxFor(work, 0, 0, QSize(8, StatusRowHeight + 12), QSize(0, 0)));
    Sess->LoadOptions(OptionsFileFor(ConfigFile()));
    Sess->Reconnect.Open = [this](const std::string& path, int32_t baud, const std::string& line) {
        return ReopenPort(path, baud, line);
    };
    Sess->Reconnect.Say = [this](const std::string& text) { Message(text); };

    // Cell, layers and glyph placement from the screen font.
    term.ApplyLayout(Sess->CurrentFont, scr.Columns, scr.Rows);
    if (Sess->SlashedZero) term.SetSlashedZero(true);

    // Frame and terminal panel with its stack of pictures.
    Shape1 = new QWidget(this);
    Shape1->setObjectName("Shape1");
    Panel1 = new TerminalPanel(term, this);
    Image1 = Panel1->Image1;
    Image2 = Panel1->Image2;

    Image3 = new PictureImage(InactivePicture(), Panel1);
    Image3->setObjectName("Image3");
    Image3->move(0, 0);

    VTcursor = new QLabel(QStringLiteral("_"), Panel1);
    VTcursor->setObjectName("VTcursor");
    VTcursor->setFont(Sess->CurrentFont.Font);
    VTcursor->setGeometry(0, 0, scr.CellWidth, scr.CellHeight);
    {
        QPalette pal = VTcursor->palette();
        pal.setColor(QPalette::Window, ClRed);
        pal.setColor(QPalette::WindowText, ClRed);
        VTcursor->setPalette(pal);
        VTcursor->setAutoFillBackground(true);
    }

    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setToolTip(
        QStringLiteral(" Select the text you want to copy using the mouse, \n"
                       " then press control-C to copy it to the clipboard. \n"
                       " When finished, press ENTER to exit this view. "));
    Memo1->setGeometry(0, 0, 94, 90);
    BuildFindBar();

    Panel2 = new BellBox(Panel1);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(2);
    Fill(Panel2, WindowSilver);
    Label9 = new QLabel(QStringLiteral("BELL volume:\n") + QString(20, QLatin1Char('-')), Panel2);
    Label9->setObjectName("Label9");
    QFont bellFont = Label9->font();
    bellFont.setBold(true);
    bellFont.setPointSize(16);
    Label9->setFont(bellFont);
    Label9->adjustSize();
    Label9->move(8, 8);
    Panel2->resize(Label9->width() + 16, Label9->height() + 16);
    Panel2->move(0, 0);
    Panel2->hide();

    PictureBox = new QLabel(Panel1);
    PictureBox->setObjectName("PictureBox");
    PictureBox->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PictureBox->setLineWidth(2);
    PictureBox->setMargin(6);
    Fill(PictureBox, WindowSilver);
    PictureBox->hide();
    PictureBoxTimer = new QTimer(this);
    PictureBoxTimer->setSingleShot(true);
    PictureBoxTimer->setInterval(3000);
    connect(PictureBoxTimer, &QTimer::timeout, PictureBox, &QWidget::hide);

    // A build runs from a folder of its own and keeps its files there; an installed program's
    // folder is not the user's, so the dialogs start at home instead.
    FileDialogDir = QCoreApplication::applicationDirPath();
    StartInProgramFolder = ::access(FileDialogDir.toLocal8Bit().constData(), W_OK) == 0;
    if (!StartInProgramFolder) FileDialogDir = QDir::homePath();

    Memo1->hide();
    Memo1->setEnabled(false);
    Image3->setEnabled(false);
    Image3->hide();

    // Layers bottom to top; the copy view and the bell box always lie over the pictures.
    Image1->raise();
    Image2->raise();
    Image3->raise();
    VTcursor->raise();
    Memo1->raise();
    Panel2->raise();
    PictureBox->raise();

    PlaceFrameAndLayers();
    setFixedSize(Shape1->width(), Shape1->y() + Shape1->height());
    CentreOnWorkArea();

    // Blank screen, red ink, hidden graphics layer, cursor home.
    scr.ClearArea(1, 1, scr.Columns, scr.Rows);
    term.gfxLayer.GfxInk(255, 0, 0, 1);
    term.gfxLayer.ClearLayer();
    scr.SetCursor(1, 1);
    Panel1->UpdateChanged();

    if (OpacitySupported()) {
        AlphaBlend = true;
        SetAlpha(0);
    } else {
        AlphaBlend = false;
        AlphaBlendValue = 255;
    }

    Timer1 = new QTimer(this);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(Timer1Interval);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    TickClock = [] { return TickCount(); };
    // Bytes that arrive while the tick idles wake the window at once.
    rxNotice_ = new QSocketNotifier(Sess->SerialLink.RxNoticeFd(), QSocketNotifier::Read, this);
    connect(rxNotice_, &QSocketNotifier::activated, this, &TForm1::RxNoticed);
    Timer3 = new QTimer(this);
    Timer3->setInterval(Timer3Interval);
    connect(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);
    Timer4 = new QTimer(this);
    Timer4->setInterval(Timer4Interval);
    connect(Timer4, &QTimer::timeout, this, &TForm1::Timer4Timer);
    ReconnectTimer = new QTimer(this);
    ReconnectTimer->setInterval(Timer4Interval);
    connect(ReconnectTimer, &QTimer::timeout, this, &TForm1::ReconnectStep);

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
    Status->ShowWhatApplies(*Sess, false, Sess->LampTest);
    StartThreads();
}

void TForm1::PlaceFrameAndLayers() {
    const Screen& scr = Sess->Term.screen;
    const int w = scr.Layer.Width();
    const int h = scr.Layer.Height();
    Shape1->setGeometry(0, StatusRowHeight + 4, w + 8, h + 8);
    Fill(Shape1, PaletteColour(scr.Palette, 0));
    Panel1->move(Shape1->x() + 4, Shape1->y() + 4);
    Panel1->FitToLayers();
}

void TForm1::CentreOnWorkArea() {
    QScreen* s = screen();
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    // The work area's own offset is left out on purpose: the window goes where it always went.
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
}

void TForm1::SetAlpha(int value) {
    AlphaBlendValue = std::clamp(value, 0, 255);
    if (OpacitySupported()) setWindowOpacity(AlphaBlendValue / 255.0);
}

int64_t TForm1::WidgetUpdates() const {
    return widgetUpdates_ + Status->Updates();
}

void TForm1::ApplicationActivate() {
    if (firstActivation_) {
        firstActivation_ = false;
        Screen& scr = Sess->Term.screen;
        Panel2->hide();
        Memo1->stackUnder(Panel2);
        scr.Layer.DrawText(0, scr.CellHeight,
                           QStringLiteral("  press Alt-M to view command menu..."), StyleItalic,
                           PaletteToRgb(scr.Palette[size_t(scr.TextFg & 15)]),
                           PaletteToRgb(scr.Palette[size_t(scr.TextBg & 15)]));
        scr.SetCursor(1, 4);

        const int64_t now = TickCount();
        Sess->PrimeTimes(now);
        Shell.LastIdleTime = now;
        Tick.LastRunAt = TickClock();

        Timer1->start();
        Timer3->start();
        Timer4->start();
        ReconnectTimer->start();
        Panel1->UpdateChanged();
        if (connectAtStart_) {
            connectAtStart_ = false;
            ConnectPort(false);
        }
    }
    Shell.AppActive = true;
}

void TForm1::ApplicationDeactivate() {
    Shell.AppActive = false;
}

void TForm1::ApplicationIdle() {
    Shell.LastIdleTime = TickCount();
    // What an event just did (a key echoed offline, a hot key, a countdown started) is shown
    // and counted at the tick's own pace, not the idle one. Received bytes have their notice.
    if (!tickIdle_) return;
    const Screen& scr = Sess->Term.screen;
    if (scr.Layer.HasDirty() || Sess->Term.gfxLayer.HasDirty() || scr.CursorMoved || TickBusy()) {
        tickIdle_ = false;
        Timer1->start(Timer1Interval);
    }
}

void TForm1::RxNoticed() {
    Sess->SerialLink.TakeRxNotice();
    if (!tickIdle_ || !Timer1->isActive()) return;
    ++earlyTickRuns_;
    // The receive and drawing steps only: the countdowns wait for the regular run.
    const int64_t runStart = TickCount();
    const bool stalled = Sess->SerialStalled();
    const int rxFill = Sess->BacklogStep();
    Sess->ReceiveStep(runStart);
    CursorStep(stalled);
    if (Panel1->FrameDue()) Status->Refresh(*Sess, stalled, rxFill, Sess->LampTest);
    if (Panel1->TickUpdate()) PlaceCursorBlock();
    // Output has begun: the tick takes up its pace, and a flood its usual frames.
    tickIdle_ = false;
    Timer1->start(Timer1Interval);
}

bool TForm1::TickBusy() const {
    return Tick.FadeIn || Panel2->Tag != 0 || Sess->Paste.Running() || Sess->ScrollOff ||
           Sess->Watch.XmodemWindow != 0 || Sess->TransferRequested();
}

void TForm1::ScheduleNextTick() {
    Link& link = Sess->SerialLink;
    if (TickBusy() || !Panel1->Settled() || !link.RxRing.Empty()) {
        if (tickIdle_ || Timer1->interval() != Timer1Interval) Timer1->start(Timer1Interval);
        tickIdle_ = false;
        return;
    }
    Timer1->start(int(IdleTickDelay(TickCount())));
    if (!tickIdle_) link.ArmRxNotice();
    tickIdle_ = true;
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
    const int rxFill = Sess->BacklogStep();
    // While output keeps coming, the status row keeps pace with the picture (see TickUpdate),
    // so the window is painted once per shown frame rather than on every tick. A tick with
    // nothing waiting is no reason to refresh it sooner: the serial thread's passes leave such
    // ticks in the middle of a flood.
    if (Panel1->FrameDue()) Status->Refresh(*Sess, stalled, rxFill, Sess->LampTest);
    BellBoxStep(interval);
    InactivePictureStep();
    Sess->XmodemWatchStep(interval);
    Sess->ScrollOffStep();
    Sess->ReceiveStep(runStart);
    // A reply that waited for room to send (a board that does not read) made this tick late:
    // what it did is shown now, or picture and status row would stand still for several.
    const bool late = Sess->ReplyWaited();
    if (late)
        Status->Refresh(*Sess, Sess->SerialStalled(), Sess->SerialLink.RxFillPercent(),
                        Sess->LampTest);
    // The cursor block moves with the picture, so it waits when the picture waits.
    if (Panel1->TickUpdate(late)) PlaceCursorBlock();
    ScheduleNextTick();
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
    Link& link = Sess->SerialLink;
    const int32_t state = link.LinkState.load(std::memory_order_acquire);
    const bool waiting = Sess->Reconnect.Waiting();
    if (state == Tick.LastShownLinkState && waiting == Tick.LastShownWaiting) return;
    std::string portName;
    int32_t baudRate = 0;
    {
        std::lock_guard<std::mutex> lock(link.LinkLock);
        portName = link.PortName;
        baudRate = link.BaudRate;
    }
    if (waiting && state != LinkOnline) {
        const QString name = QString::fromStdString(Sess->Reconnect.WaitingFor());
        setWindowTitle(QStringLiteral("waiting for %1   ").arg(name) +
                       WindowCaption(state, portName, baudRate));
        ApplicationTitle = QStringLiteral("waiting");
    } else {
        setWindowTitle(WindowCaption(state, portName, baudRate));
        ApplicationTitle = ApplicationTitleFor(state, portName, baudRate);
    }
    Tick.LastShownLinkState = state;
    Tick.LastShownWaiting = waiting;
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

void TForm1::FillLayoutChoices() {
    const Screen& scr = Sess->Term.screen;
    const ScreenFont& font = Sess->CurrentFont;
    const FontUnits units = UnitsOf(font.Font);
    FontChoice.FontName = font.Font.family();
    FontChoice.FontHeight = units.Height;
    FontChoice.FontSize = units.Size;
    static_cast<CellPlacement&>(FontChoice) = font;
    FontChoice.SlashedZero = Sess->SlashedZero;
    const GridMax grid = GridMaxForWindow();
    FontChoice.MaxCellWidth = grid.Width / std::max(1, scr.Columns);
    FontChoice.MaxCellHeight = grid.Height / std::max(1, scr.Rows);
    SizeChoice = plotwyn::SizeChoice{};
    SizeChoice.CellWidth = scr.CellWidth;
    SizeChoice.CellHeight = scr.CellHeight;
    SizeChoice.MaxWidth = grid.Width;
    SizeChoice.MaxHeight = grid.Height;
    SizeChoice.Columns = scr.Columns;
    SizeChoice.Rows = scr.Rows;
}

void TForm1::RelayoutScreen() {
    Terminal& term = Sess->Term;
    Screen& scr = term.screen;
    ScreenFont& font = Sess->CurrentFont;
    const int32_t columns = std::clamp(SizeChoice.Columns, 1, MaxColumns);
    const int32_t rows = std::clamp(SizeChoice.Rows, 1, MaxRows);

    font.Font.setFamily(FontChoice.FontName);
    if (FontChoice.FontHeight >= FontChoice.FontSize)
        font.Font.setPixelSize(std::max(1, FontChoice.FontHeight));
    else
        font.Font.setPointSize(std::max(1, FontChoice.FontSize));
    static_cast<CellPlacement&>(font) = FontChoice;
    Sess->SlashedZero = FontChoice.SlashedZero;
    term.SetSlashedZero(Sess->SlashedZero);

    const QSize cell = MeasureCell(font);
    VTcursor->setFont(font.Font);
    VTcursor->resize(cell);

    const int newWidth = width() - scr.Layer.Width() + cell.width() * columns;
    const int newHeight = height() - scr.Layer.Height() + cell.height() * rows;

    Timer1->stop();
    Timer3->stop();
    Timer4->stop();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    // The layer draws plain glyphs; styles come from the cell attributes.
    ScreenFont layerFont = font;
    layerFont.Font.setBold(false);
    layerFont.Font.setItalic(false);
    layerFont.Font.setUnderline(false);
    layerFont.Font.setStrikeOut(false);
    term.ApplyLayout(layerFont, columns, rows);
    const int w = scr.Layer.Width();
    const int h = scr.Layer.Height();
    Shape1->resize(w + 8, h + 8);
    Panel1->FitToLayers();
    Image3->move(w - Image3->width(), Image3->y());

    setFixedSize(newWidth, newHeight);

    Timer1->start();
    Timer3->start();
    Timer4->start();

    term.ResetTerminal();
    Panel1->UpdateChanged();
}

void TForm1::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;

    Sess->BeginShutdown();
    Sess->SaveSettings(ConfigFile(), [this](const std::string& text) { Message(text); });
    Sess->CloseLogFile();
    CloseSerialPort();

    if (OpacitySupported() && isVisible()) {
        AlphaBlend = true;
        while (AlphaBlendValue > 0) {
            SetAlpha(std::max(0, AlphaBlendValue - 12));
            const int64_t stepStart = TickCount();
            while (ElapsedMs(stepStart) <= 15) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                SleepMs(1);
            }
        }
    }
    SleepMs(100);
}

void TForm1::StartThreads() {
    reports_ = std::make_unique<ErrorReports>(Sess->SerialLink);
    reports_->LogFileName = [this] { return Sess->Log.LogFileName; };
    reports_->Show = [this](const std::string& text, const std::string& advice) {
        if (ShowReport)
            ShowReport(text);
        else
            ShowErrorBox(this, text, advice);
    };
    serialThread_ = std::make_unique<TSerialThread>(Sess->SerialLink);
    serialThread_->Start();
    Sess->Bell.Player = &PlayTone;
    Sess->Bell.Start();
}

void TForm1::StopSerialThread() {
    if (serialThread_) serialThread_->Stop();
}

void TForm1::CloseSerialPort() {
    ClosePort(Sess->SerialLink);
}

void TForm1::Timer3Timer() {
    if (Sess->Watch.XmodemReq) {
        // The whole transfer runs inside this event; no other Timer3 event may start meanwhile.
        Timer3->stop();
        Sess->TransferStep(Timer3->interval());
        Timer3->start();
        return;
    }
    const int interval = Sess->TransferStep(Timer3->interval());
    if (interval != Timer3->interval()) Timer3->setInterval(interval);
}

void TForm1::WireTransfers() {
    Link& link = Sess->SerialLink;
    // Waits for the board keep the window alive.
    link.ProcessMessages = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    XmodemEngine& x = Sess->Xmodem;
    x.AskLoadFile = [this] { return AskFile(FileDialogKind::XmodemLoad); };
    x.AskSaveFile = [this] { return AskFile(FileDialogKind::XmodemSave); };
    x.ShowMessage = [this](const std::string& text) { Message(text); };
    AskFile = [this](FileDialogKind kind) { return ShowFileDialog(kind); };
}

std::optional<std::string> TForm1::ShowFileDialog(FileDialogKind kind) {
    QFileDialog dialog(this);
    PrepareFileDialog(dialog, kind);
    const int slot = int(kind);
    dialog.setDirectory(StartInProgramFolder || lastDialogDir_[slot].isEmpty()
                            ? FileDialogDir
                            : lastDialogDir_[slot]);
    const bool wasModal = Shell.ModalOpen;
    Shell.ModalOpen = true;
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    Shell.ModalOpen = wasModal;
    if (!accepted) return std::nullopt;
    const QString file = dialog.selectedFiles().first();
    lastDialogDir_[slot] = QFileInfo(file).absolutePath();
    return file.toStdString();
}

void TForm1::StartPaste(bool fromFile) {
    if (Sess->Paste.Running()) return;
    std::string text;
    if (fromFile) {
        if (const auto file = AskFile(FileDialogKind::PasteOpen))
            (void)ReadTextLines(*file, text);  // a failed read pastes nothing
    } else if (const QClipboard* clip = QGuiApplication::clipboard()) {
        // The board takes bytes: Latin-1, anything beyond it as "?".
        text = clip->text().toLatin1().toStdString();
    }
    Sess->Paste.StartPaste(std::move(text));
}

void TForm1::CancelPaste() {
    Sess->Paste.CancelPaste();
}

void TForm1::StartLogging() {
    if (const auto file = AskFile(FileDialogKind::LogSave)) Sess->Log.StartLogging(*file);
}

void TForm1::StopLogging() {
    Sess->Log.StopLogging();
}

void TForm1::ResumeLogging() {
    Sess->Log.ResumeLogging();
}

void TForm1::Timer4Timer() {
    reports_->Timer4Timer();
}

void TForm1::ReconnectStep() {
    Link& link = Sess->SerialLink;
    const bool online = link.LinkState.load(std::memory_order_acquire) == LinkOnline;
    std::string name;
    int32_t baud = 0;
    {
        std::lock_guard<std::mutex> lock(link.LinkLock);
        name = link.PortName;
        baud = link.BaudRate;
    }
    Sess->Reconnect.Step(online, name, baud, link.PortLine);
}

bool TForm1::ReopenPort(const std::string& path, int32_t baud, const std::string& line) {
    Link& link = Sess->SerialLink;
    int32_t dataBits = 8, parity = 0, stopBits = 1;
    SplitLineSettings(line, dataBits, parity, stopBits);
    if (!OpenPort(link, path, baud, dataBits, parity, stopBits)) {
        // An automatic open that fails is not reported: the wait goes on.
        std::lock_guard<std::mutex> lock(link.LinkLock);
        const int32_t n = link.PendingError.Number;
        if (n >= ErrorPortOpen && n <= ErrorPortConfigure && link.PendingError.Text == path)
            link.PendingError = PendingErrorRecord{};
        return false;
    }
    plotwyn::SetDtr(link, true);
    Sess->Connected();
    return true;
}

void TForm1::UseCommandLine(const CommandLine& line) {
    Link& link = Sess->SerialLink;
    if (line.Baud != 0) link.LastBaudRate = line.Baud;
    if (!line.Line.empty()) link.LastPortLine = line.Line;
    if (!line.Port.empty()) {
        link.LastPortName = line.Port;
        if (link.LastBaudRate == 0) link.LastBaudRate = 38400;
        if (link.LastPortLine.empty()) link.LastPortLine = "8-N-1";
        connectAtStart_ = true;
    }
    if (line.Reconnect) Sess->Reconnect.Enabled = true;
    MenuReconnect->setChecked(Sess->Reconnect.Enabled);
}

void TForm1::ConnectPort(bool fromMenu) {
    // The Enter that chose this must not reach the dialog: its repeat would accept it and open
    // the port.
    WaitEnterUp();
    const bool opened = Connect(Sess->SerialLink, Dialog, fromMenu, [this](DialogSelection& sel) {
        TForm3 form(sel, Ports);
        Shell.ModalOpen = true;
        const int result = ExecDialog ? ExecDialog(form) : form.exec();
        Shell.ModalOpen = false;
        return result == 1;
    });
    if (!opened) return;
    Sess->Connected();
    // The reconnect watch learns the new connection at once, not at the next tick.
    ReconnectStep();
}

void TForm1::MenuItem1AClick() {
    ConnectPort(true);
}

void TForm1::MenuItem1BClick() {
    Sess->Reconnect.UserClosed();
    Disconnect(Sess->SerialLink);
}

void TForm1::ConnectHotKey() {
    if (Sess->SerialLink.LinkState.load(std::memory_order_acquire) == LinkOnline) {
        Sess->Reconnect.UserClosed();
        ClosePort(Sess->SerialLink);
    } else if (Sess->Reconnect.Waiting()) {
        // While the terminal waits for its board, the key stops the waiting.
        Sess->Reconnect.StopWaiting();
    } else {
        ConnectPort(false);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormDestroy();
    event->accept();
}

void TForm1::Message(const std::string& text) {
    if (ShowMessage) {
        ShowMessage(text);
        return;
    }
    const QString shown = BoxText(QString::fromStdString(text));
    const bool wasModal = Shell.ModalOpen;
    Shell.ModalOpen = true;
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle, shown, QMessageBox::Ok, this);
    MakeTextSelectable(box);
    box.exec();
    Shell.ModalOpen = wasModal;
}

void TForm1::WireKeyboard() {
    Sess->Keys.CopyViewVisible = [this] { return !Memo1->isHidden(); };
    Sess->Keys.CloseCopyView = [this] { CloseCopyView(); };
    Sess->Keys.HotKeys = [this](const KeyData& key, std::string& s) { FormHotKeys(key, s); };
    Sess->Hot.SetHost(this);
    Sess->Mouse.CopyViewVisible = [this] { return !Memo1->isHidden(); };
    Sess->Mouse.Warn = [this](const std::string& text) { Message(text); };
    // Key preview: every key meant for this window, whichever child has the focus, is seen
    // by the window first. The copy view still gets its keys after that.
    qApp->installEventFilter(this);
}

void TForm1::FormHotKeys(const KeyData& key, std::string& s) {
    Sess->Hot.FormKeyUp(key, s);
    // Alt+S: keep what the terminal shows as a picture.
    if (key.Key == Qt::Key_S && key.Alt && !key.Ctrl && !key.Shift) SaveScreenPicture();
}

void TForm1::SaveScreenPicture() {
    const SavedPicture saved = Sess->SaveScreenPicture();
    const QFileInfo file(QString::fromStdString(saved.Path));
    PictureBox->setText((saved.Ok ? QStringLiteral("picture saved: ")
                                  : QStringLiteral("could not save picture: ")) +
                        file.fileName() + QStringLiteral("\nin ") + file.absolutePath());
    PictureBox->adjustSize();
    PictureBox->move(std::max(0, Panel1->width() - PictureBox->width()), 0);
    PictureBox->show();
    PictureBox->raise();
    PictureBoxTimer->start();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    Sess->Keys.KeyPressEvent(
        KeyData::FromQt(event->key(), event->modifiers(), event->text(), event->isAutoRepeat()));
    event->accept();
}

void TForm1::keyReleaseEvent(QKeyEvent* event) {
    Sess->Keys.KeyReleaseEvent(
        KeyData::FromQt(event->key(), event->modifiers(), event->text(), event->isAutoRepeat()));
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((watched == Panel1 || watched == VTcursor) &&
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
    if (!Memo1->isHidden() && CopyViewFindKey(target, key)) return true;
    // The find bar takes its own typing.
    if (target == FindBox) return QWidget::eventFilter(watched, event);
    const KeyData data =
        KeyData::FromQt(key->key(), key->modifiers(), key->text(), key->isAutoRepeat());
    if (type == QEvent::KeyPress)
        Sess->Keys.KeyPressEvent(data);
    else
        Sess->Keys.KeyReleaseEvent(data);
    // The copy view still gets the key (selection keys, Ctrl+C to copy), but a key it ignores
    // must not travel on up to the window and be handled twice. Other children get nothing.
    if (target == Memo1) static_cast<QObject*>(Memo1)->event(event);
    return true;
}

void TForm1::changeEvent(QEvent* event) {
    // On activation the focus may land on a child; the terminal itself keeps it unless the
    // copy view is open.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        QWidget* f = focusWidget();
        if (f && f != this && !(f == Memo1 && !Memo1->isHidden()))
            setFocus(Qt::ActiveWindowFocusReason);
    }
    QWidget::changeEvent(event);
}

bool TForm1::focusNextPrevChild(bool /*next*/) {
    return false;
}

}  // namespace plotwyn
