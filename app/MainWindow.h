#pragma once
#include <QFrame>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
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
#include "app/WindowDialogs.h"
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

/// Window-side state that the main tick reads and the keyboard, hot keys and menu change.
struct ShellState {
    /// The application has the keyboard focus.
    bool AppActive = false;
    /// Tick count of the last time the event loop went idle.
    int64_t LastIdleTime = 0;
};

/// State that belongs to the main tick alone.
struct TickState {
    bool SkipToggle = false;
    int LastBlinkPhase = 0;
    int32_t LastShownLinkState = -1;
    /// The caption says the terminal waits for its board.
    bool LastShownWaiting = false;
    /// The caption says waiting stopped for this name (empty: it does not).
    std::string LastShownStopped;
    /// The window is still fading in; FadeDelay counts the wait before it starts up to 0.
    bool FadeIn = true;
    int32_t FadeDelay = -90;
    /// TickClock at the last regular run: the countdowns go by the time since.
    int64_t LastRunAt = 0;
};

/// The main window: status row, framed terminal panel, the main tick and start-up/shutdown.
/// It builds the widgets, routes events to the session and paints what the session holds.
class TForm1 : public QWidget, public InputHost {
    Q_OBJECT
    /// Every modal dialog and box of the window, and the engines' questions. Made before the
    /// station and gone after it.
    WindowDialogs dialogs_;

  public:
    /// `show` shows the dialogs and boxes (null: the real ones; tests answer them); it is used
    /// from the start (the settings load at creation) and must outlive the window.
    explicit TForm1(DialogShow* show = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    /// What the window talks to: the terminal session, the line and its threads, the reports.
    /// No serial thread runs until asked for (the program asks; tests ask when they need one).
    std::unique_ptr<plotwyn::Station> Station;
    /// The station's terminal session: screen, keyboard, settings and the engines.
    Session* Sess = nullptr;

    ShellState Shell;
    TickState Tick;

    /// The dialogs: the bracket around each (ModalOpen), the boxes, the file dialogs.
    WindowDialogs& Dialogs() { return dialogs_; }

    int32_t StatusRowHeight = 0;

    /// Exchange records of the font and size dialogs.
    plotwyn::FontChoice FontChoice;
    plotwyn::SizeChoice SizeChoice;

    /// Window opacity as 0..255 and whether it is in use (only where the platform has it).
    bool AlphaBlend = false;
    int AlphaBlendValue = 255;
    /// The application title: what the task bar shows for the window.
    const QString& ApplicationTitle() const { return dialogs_.Title(); }

    // Components, under their form names.
    /// The status row with Bevel1 and Label1 to Label8.
    StatusRow* Status = nullptr;
    /// The frame around the terminal panel, in colour 0.
    QWidget* Shape1 = nullptr;
    /// The terminal panel: the layers Image1 and Image2, and over them Image3, the cursor block
    /// VTcursor, the volume box Panel2 with Label9, and the picture box.
    TerminalPanel* Panel1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer3 = nullptr;
    QTimer* Timer4 = nullptr;
    /// Waiting for a lost board, on a timer of its own: an error box holding up Timer4 does
    /// not hold up the reconnect.
    QTimer* ReconnectTimer = nullptr;

    /// The command menu (PopupMenu1) with its items, "MenuItem1A" to "MenuItem11".
    CommandMenuWidget& PopupMenu1() const { return *menu_; }
    /// Shows and enables the items that fit the current state; runs before the menu opens.
    void PopupMenu1Popup();
    /// "screen font" (sender named "MenuItem5A") and "screen size" ("MenuItem5B"): the
    /// dialog, then the new layout when it was confirmed.
    void MenuItem5ABClick(const QObject* sender);
    /// The copy view (Memo1) with its find bar (FindBar, FindBox, FindNote).
    plotwyn::CopyView& CopyView() const { return *copyView_; }

    /// The main tick (Timer1, every 15 ms).
    void Timer1Timer();
    void MainTick() { Timer1Timer(); }
    /// Bytes arrived while the tick idled: its receive and drawing steps run at once, and the
    /// tick takes up its 15 ms pace again.
    void RxNoticed();
    /// The tick idles: it runs at a slower pace and arriving bytes wake it (RxNoticed).
    bool TickIdle() const { return tickIdle_; }
    /// Regular runs of the main tick so far, and early ones started by arriving bytes.
    int64_t TickRuns() const { return tickRuns_; }
    int64_t EarlyTickRuns() const { return earlyTickRuns_; }
    /// The clock the tick's countdowns go by (the tick count unless a test replaces it).
    std::function<int64_t()> TickClock;

    /// Fills FontChoice and SizeChoice with the values in use; done before either dialog opens,
    /// so the one not opened hands back the current values unchanged.
    void FillLayoutChoices();
    /// Applies FontChoice and SizeChoice: new cell, layers and window size, then a reset.
    void RelayoutScreen();

    /// The largest grid in pixels that lets this window fit its monitor's work area.
    GridMax GridMaxForWindow() const;
    /// The work area's size when set (tests stand in for a monitor with it).
    std::function<QSize()> WorkAreaSize;

    /// Application events: activate (the first one starts the terminal), deactivate, idle.
    void ApplicationActivate();
    void ApplicationDeactivate();
    void ApplicationIdle();

    /// The shutdown sequence; runs once, when the window closes.
    void FormDestroy();

    /// Widget properties assigned by the main tick so far (an idle terminal adds none).
    int64_t WidgetUpdates() const;
    /// Whether window opacity is used on this platform.
    static bool OpacitySupported();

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
    /// XMODEM transfers and the paste pump (Timer3).
    void Timer3Timer();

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
    void SetAlpha(int value);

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

    /// The main tick's pace while anything moves.
    static constexpr int Timer1Interval = 15;

    // Steps of the main tick that touch widgets.
    /// While the event loop has not been idle for a while only every second tick works;
    /// true when this one is skipped.
    bool SkipThisTick();
    void FadeInStep(int interval);
    /// Cursor block colour and blinking, the busy mouse pointer, and on each blink phase
    /// the received-data lamp.
    void CursorStep(bool stalled);
    void CaptionStep();
    void BellBoxStep(int interval);
    /// The inactive-window picture shows while keys cannot reach the terminal.
    void InactivePictureStep();
    void PlaceCursorBlock();
    /// The pace of the next run: 15 ms while anything moves, slower while the window idles
    /// (every status-row change still shows within 100 ms), with arriving bytes waking it.
    void ScheduleNextTick();
    /// The tick keeps its 15 ms pace for this: the fade, the volume box, a paste, scroll-off,
    /// the XMODEM watch or a transfer about to start. Bytes in RxRing are looked at apart.
    bool TickBusy() const;
    /// Back to the 15 ms pace from the idle one.
    void LeaveIdlePace();
    /// Offline with nothing for them to do (no pending report, no reconnecting, no paste or
    /// transfer), the 300 ms timers rest while the tick idles, so they do not wake the thread
    /// between its runs; the tick starts them again as soon as they have work.
    bool SlowTimersHaveWork() const;
    void RestSlowTimers(bool rest);
    bool slowTimersResting_ = false;

    /// Gives the station's reports their box and starts the bell.
    void WireStation();
    /// Error reports and the missing-device check (Timer4).
    void Timer4Timer();
    /// Opens the port through Connect; `fromMenu` asks with the dialog even when a port is known.
    void ConnectPort(bool fromMenu);
    /// Waiting for a lost board (ReconnectTimer): notices the loss, reopens the board when it
    /// is back.
    void ReconnectStep();

    bool firstActivation_ = true;
    /// A port was given on the command line: it is connected at the first activation.
    bool connectAtStart_ = false;
    bool destroyed_ = false;
    int64_t widgetUpdates_ = 0;
    QSocketNotifier* rxNotice_ = nullptr;
    CommandMenuWidget* menu_ = nullptr;
    std::unique_ptr<plotwyn::CopyView> copyView_;
    bool tickIdle_ = false;
    /// When a run of the tick last took received bytes.
    int64_t lastOutputAt_ = 0;
    /// The tick keeps its pace this long after output, through the gaps between the serial
    /// thread's passes in a flood (one pass every 20 ms or so); typed keys' echoes, further
    /// apart, still find the tick idle and show at once.
    static constexpr int64_t FloodHoldMs = 45;
    int64_t tickRuns_ = 0;
    int64_t earlyTickRuns_ = 0;
};

}  // namespace plotwyn
