#pragma once
#include <QFrame>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/CommandMenuWidget.h"
#include "app/CopyView.h"
#include "app/FontChoice.h"
#include "app/SizeChoice.h"
#include "app/StatusRow.h"
#include "app/TickDriver.h"
#include "app/WindowDialogs.h"
#include "app/WindowFade.h"
#include "session/CommandLine.h"
#include "settings/GridLimits.h"
#include "station/Station.h"

class QAction;
class QActionGroup;
class QDialog;
class QKeyEvent;
class QMenu;
class QWheelEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace plotwyn {

class PictureImage;
class TerminalPanel;

/// What the window's own steps of the main tick remember between runs.
struct TickState {
    int LastBlinkPhase = 0;
    int32_t LastShownLinkState = -1;
    /// The caption says the terminal waits for its board.
    bool LastShownWaiting = false;
};

/// The main window: status row, framed terminal panel, the main tick's steps (its pace is the
/// tick driver's) and start-up/shutdown. It builds the widgets and the objects it is made of,
/// routes events to the session and paints what the session holds.
class TForm1 : public QWidget, public InputHost, public TickHost {
    Q_OBJECT
    /// Every modal dialog and box of the window, and the engines' questions. Made before the
    /// station and gone after it.
    WindowDialogs dialogs_;
    /// What the window talks to: the terminal session, the line and its threads, the reports.
    /// No serial thread runs until asked for (the program asks; tests ask when they need one).
    std::unique_ptr<plotwyn::Station> station_;
    /// The station's terminal session: screen, keyboard, settings and the engines.
    Session* Sess = nullptr;
    /// The pacing of the main tick and the 300 ms timers; made after the station, whose
    /// arrival notice it listens to, and gone before it.
    TickDriver ticks_;
    WindowFade fade_;

  public:
    /// `show` shows the dialogs and boxes (null: the real ones; tests answer them); it is used
    /// from the start (the settings load at creation) and must outlive the window.
    explicit TForm1(DialogShow* show = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    /// The station: the session, the line and its threads, the reports.
    plotwyn::Station& Station() const { return *station_; }
    /// The dialogs: the bracket around each (ModalOpen), the boxes, the file dialogs.
    WindowDialogs& Dialogs() { return dialogs_; }
    /// The pacing: the main tick, the arrival notice and the 300 ms timers.
    TickDriver& Ticks() { return ticks_; }
    /// The window's opacity and its fade-in (AlphaBlend, AlphaBlendValue).
    WindowFade& Fade() { return fade_; }

    /// The application title: what the task bar shows for the window.
    const QString& ApplicationTitle() const { return dialogs_.Title(); }

    // Components, under their form names.
    /// The status row with Bevel1 and Label1 to Label8.
    StatusRow* Status() const { return status_; }
    /// The frame around the terminal panel, in colour 0.
    QWidget* Shape1() const { return shape1_; }
    /// The terminal panel: the layers Image1 and Image2, and over them Image3, the cursor block
    /// VTcursor, the volume box Panel2 with Label9, and the picture box.
    TerminalPanel* Panel1() const { return panel1_; }
    /// The main tick's timer (15 ms while anything moves), the tick driver's.
    QTimer* Timer1() const { return ticks_.Timer1(); }
    /// XMODEM transfers and the paste pump every 300 ms, the tick driver's.
    QTimer* Timer3() const { return ticks_.Timer3(); }
    /// Error reports and the missing-device check every 300 ms, the tick driver's.
    QTimer* Timer4() const { return ticks_.Timer4(); }

    /// The command menu (PopupMenu1) with its items, "MenuItem1A" to "MenuItem11".
    CommandMenuWidget& PopupMenu1() const { return *menu_; }
    /// Shows and enables the items that fit the current state; runs before the menu opens.
    void PopupMenu1Popup();
    /// "screen font" (sender named "MenuItem5A") and "screen size" ("MenuItem5B"): the
    /// dialog, then the new layout when it was confirmed.
    void MenuItem5ABClick(const QObject* sender);
    /// The copy view (Memo1) with its find bar (FindBar, FindBox, FindNote).
    plotwyn::CopyView& CopyView() const { return *copyView_; }

    /// The exchange records of the font and size dialogs.
    plotwyn::FontChoice& FontChoice() { return fontChoice_; }
    plotwyn::SizeChoice& SizeChoice() { return sizeChoice_; }
    /// Fills FontChoice and SizeChoice with the values in use; done before either dialog opens,
    /// so the one not opened hands back the current values unchanged.
    void FillLayoutChoices();
    /// Applies FontChoice and SizeChoice: new cell, layers and window size, then a reset.
    void RelayoutScreen();

    /// The largest grid in pixels that lets this window fit its monitor's work area.
    GridMax GridMaxForWindow() const;
    /// Stands in for the monitor's work area (tests).
    void SetWorkAreaSize(QSize size) { workAreaSize_ = size; }

    /// Application events: activate (the first one starts the terminal), deactivate, idle.
    void ApplicationActivate();
    void ApplicationDeactivate();
    void ApplicationIdle();
    /// The application has the keyboard focus.
    bool AppActive() const { return appActive_; }

    /// The shutdown sequence; runs once, when the window closes.
    void FormDestroy();

    /// Widget properties assigned by the main tick so far (an idle terminal adds none).
    int64_t WidgetUpdates() const;
    /// The cursor blink's phase (0..3) at the tick's last look.
    int LastBlinkPhase() const { return tick_.LastBlinkPhase; }

    /// Takes what the program was started with: a port is connected at the first
    /// activation as Ctrl+Space connects a known port; the speed and line settings become the
    /// remembered ones; --reconnect switches reconnecting on for this run.
    void UseCommandLine(const CommandLine& line);

    /// Ctrl+Space: disconnect while online, otherwise connect to the last port without asking
    /// (the dialog when none is known).
    void ConnectHotKey();

    /// Paste "from clipboard" (`fromFile` false) or "from text file"; nothing while a paste
    /// runs. The command menu and the paste hot key call it.
    void StartPaste(bool fromFile);
    /// "LOG to file": asks for the file, then logs into it (error 13 when it cannot be made).
    void StartLogging();
    /// "STOP logging".
    void StopLogging();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Key preview: the window sees every key first.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab is a key for the board, never a focus move.
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    /// Double buffering of the terminal panel (Qt draws every widget double-buffered; the
    /// switch is kept for the information it gives).
    bool DoubleBuffered = true;

    // What the keyboard, the mouse and the hot keys need of the window.
    /// Closes the copy view (Enter or Escape released while it is shown).
    void CloseCopyView() override;
    bool CopyViewVisible() const override;
    /// The hot keys, run on key release; may set `s` to a string to send.
    void RunHotKeys(const KeyData& key, std::string& s) override;
    void ShowCommandMenu() override;
    void PasteFromClipboard() override;
    void ToggleLogging() override;
    void ConnectOrDisconnect() override;
    bool ToggleDoubleBuffering() override;
    void ShowVolumeBox(const std::string& caption) override;
    bool AskControlString(std::string& text) override;
    void ShowText(const std::string& text) override;
    void SetDtr(bool on) override;
    void SetRts(bool on) override;
    void SendBreak() override;
    void FillInfo(InfoFacts& facts) override;

    /// Alt+S: saves the terminal's picture and names the file in the picture box.
    void SaveScreenPicture();
    /// "CANCEL paste".
    void CancelPaste();
    /// The logging hot key while logging is off: appends to the last log file (error 12).
    void ResumeLogging();

    void FormCreate();
    void PlaceFrameAndLayers();
    void CentreOnWorkArea();

    /// Gives the keyboard, the mouse and the hot keys the window, and sets up the key preview.
    void WireKeyboard();
    /// Gives the transfer engines their dialogs, message box and event handling.
    void WireTransfers();
    /// Builds the command menu with its checks from the loaded settings and connects its items.
    void BuildMenu();
    /// Opens the command menu at a screen position (not while the copy view is up).
    void ShowCommandMenuAt(const QPoint& globalPos);
    // The command menu's items, under their names.
    /// CONNECT: the connect dialog, then the port.
    void MenuItem1AClick();
    /// DISCONNECT: closes the port while online.
    void MenuItem1BClick();
    /// "reconnect automatically": switches waiting for a lost board and keeps the choice.
    void MenuReconnectClick();
    /// "LOG to file" and "STOP logging".
    void MenuItem2AClick();
    void MenuItem2BClick();
    /// "time stamps in log": switches them and keeps the choice in the options file.
    void MenuLogTimeStampsClick();
    /// "select/copy text": the copy view over the terminal, with the lines scrolled away above.
    void MenuItem3Click();
    /// "from clipboard" and "from text file".
    void MenuItem4A1and2Click(const QObject* sender);
    /// "CANCEL paste".
    void MenuItem4BClick();
    /// "palette editor": the editor, then the edited colours when they were saved.
    void MenuItem8Click();
    /// An item of a group: the font colour "Red" ... "WHITE", "swap B/W"; the dimmable text
    /// "enabled", "bright #1", "bright #2"; clear/reset "graphics layer", "text layer", "ring
    /// buffer", "RESET terminal"; the diagnostics "off", "Rx Data -> console", "VT and GFX
    /// codes". `index` in item order.
    void MenuGroupClick(MenuGroup group, int index);
    void MenuItem6MultiClick(int index);
    void MenuItem7MultiClick(int index);
    void MenuItem9MultiClick(int index);
    void MenuItem10MultiClick(int index);
    /// "exit".
    void MenuItem11Click();
    /// Routes a mouse event of the terminal panel or the cursor block; true when it was used.
    bool RouteMouse(QWidget* target, QEvent* event);
    /// Shows a message in a box.
    void Message(const std::string& text) { dialogs_.Message(text); }

    // The steps of the main tick and the facts that set its pace, for the tick driver.
    /// The station's clock: the tick's pace reads the time the rest of the terminal does.
    int64_t Now() const override;
    bool RunTick(int interval, int64_t runStart) override;
    bool RunReceive(int64_t runStart) override;
    /// The tick keeps its 15 ms pace for this: the fade, the volume box, a paste, scroll-off,
    /// the XMODEM watch or a transfer about to start. Bytes in RxRing are looked at apart.
    bool TickBusy() const override;
    bool Settled() const override;
    bool Online() const override;
    bool RxPending() const override;
    void ArmRxNotice() override;
    void TakeRxNotice() override;
    /// Online the device check is due every run; the rest is work they could be asked for.
    bool SlowTimersHaveWork() const override;
    /// XMODEM transfers and the paste pump (Timer3).
    void Timer3Timer() override;
    /// Error reports and the missing-device check (Timer4).
    void Timer4Timer() override;
    /// Waiting for a lost board (ReconnectTimer): notices the loss, reopens the board when it
    /// is back.
    void ReconnectStep() override;

    // Steps of the main tick that touch widgets.
    /// Cursor block colour and blinking, the busy mouse pointer, and on each blink phase
    /// the received-data lamp.
    void CursorStep(bool stalled);
    void CaptionStep();
    void BellBoxStep(int interval);
    /// The inactive-window picture shows while keys cannot reach the terminal.
    void InactivePictureStep();
    void PlaceCursorBlock();

    /// Gives the station's reports their box and starts the bell.
    void WireStation();
    /// Opens the port through Connect; `fromMenu` asks with the dialog even when a port is known.
    void ConnectPort(bool fromMenu);

    /// The status row, the frame and the terminal panel (see Status, Shape1, Panel1).
    StatusRow* status_ = nullptr;
    QWidget* shape1_ = nullptr;
    TerminalPanel* panel1_ = nullptr;
    CommandMenuWidget* menu_ = nullptr;
    std::unique_ptr<plotwyn::CopyView> copyView_;
    plotwyn::FontChoice fontChoice_;
    plotwyn::SizeChoice sizeChoice_;
    std::optional<QSize> workAreaSize_;
    TickState tick_;
    bool appActive_ = false;
    bool firstActivation_ = true;
    /// A port was given on the command line: it is connected at the first activation.
    bool connectAtStart_ = false;
    bool destroyed_ = false;
    int64_t widgetUpdates_ = 0;
};

}  // namespace plotwyn
