#pragma once
#include <QFrame>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/FontChoice.h"
#include "app/SizeChoice.h"
#include "serial/Port.h"
#include "serial/PortDiscovery.h"
#include "session/Session.h"
#include "settings/GridLimits.h"

class QDialog;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QTimer;

namespace plotwyn {

class ErrorReports;
class TSerialThread;
class PictureImage;
class TerminalPanel;

/// The small BELL volume box; Tag is its remaining display time in ms.
class BellBox : public QFrame {
    Q_OBJECT
  public:
    using QFrame::QFrame;
    int32_t Tag = 0;
};

/// Window-side state that the main tick reads and the keyboard, hot keys and menu change.
struct ShellState {
    /// The application has the keyboard focus.
    bool AppActive = false;
    /// A modal dialog is open.
    bool ModalOpen = false;
    /// Tick count of the last time the event loop went idle.
    int64_t LastIdleTime = 0;
    /// Show every status label.
    bool LampTest = false;
};

/// State that belongs to the main tick alone.
struct TickState {
    bool SkipToggle = false;
    int LastBlinkPhase = 0;
    int32_t LastShownLinkState = -1;
    /// The window is still fading in; FadeDelay counts the wait before it starts up to 0.
    bool FadeIn = true;
    int32_t FadeDelay = -90;
};

/// The main window: status row, framed terminal panel, the main tick and start-up/shutdown.
/// It builds the widgets, routes events to the session and paints what the session holds.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    /// As above, with the message box replaced from the start (the settings load at creation).
    explicit TForm1(MessageFn showMessage, QWidget* parent = nullptr);
    ~TForm1() override;

    /// The running terminal: link, screen, keyboard, settings and the engines.
    std::unique_ptr<Session> Sess;

    ShellState Shell;
    TickState Tick;

    /// Shows a settings message (a modal box unless replaced, so tests never block on one).
    MessageFn ShowMessage;

    int32_t StatusRowHeight = 0;

    /// Exchange records of the font and size dialogs.
    plotwyn::FontChoice FontChoice;
    plotwyn::SizeChoice SizeChoice;

    /// Window opacity as 0..255 and whether it is in use (only where the platform has it).
    bool AlphaBlend = false;
    int AlphaBlendValue = 255;
    /// The application title: what the task bar shows for the window.
    QString ApplicationTitle = "Plotwyn64";
    /// Where the file dialogs start: the program's folder when it is writable (a build
    /// folder), otherwise the user's home, and then each dialog's folder last used.
    QString FileDialogDir;
    /// The program runs from a folder it may write to (a build): the dialogs always start there.
    bool StartInProgramFolder = false;

    // Components, under their form names.
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QWidget* Bevel1 = nullptr;
    QWidget* Shape1 = nullptr;
    TerminalPanel* Panel1 = nullptr;
    QWidget* Image1 = nullptr;
    QWidget* Image2 = nullptr;
    PictureImage* Image3 = nullptr;
    QLabel* VTcursor = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    BellBox* Panel2 = nullptr;
    QLabel* Label9 = nullptr;
    /// Names a saved picture for about 3 s (a box of its own: the bell box rings).
    QLabel* PictureBox = nullptr;
    QTimer* PictureBoxTimer = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer3 = nullptr;
    QTimer* Timer4 = nullptr;

    /// The main tick (Timer1, every 15 ms).
    void Timer1Timer();
    void MainTick() { Timer1Timer(); }

    /// Fills FontChoice and SizeChoice with the values in use; done before either dialog opens,
    /// so the one not opened hands back the current values unchanged.
    void FillLayoutChoices();
    /// Applies FontChoice and SizeChoice: new cell, layers and window size, then a reset.
    void RelayoutScreen();

    /// "screen font" (sender named "MenuItem5A") and "screen size" ("MenuItem5B"): the
    /// dialog, then the new layout when it was confirmed.
    void MenuItem5ABClick(const QObject* sender);
    /// "palette editor": the editor, then the edited colours when they were saved.
    void MenuItem8Click();
    /// Runs a dialog modally and returns its result; tests replace it to drive the dialog.
    std::function<int(QDialog&)> ExecDialog;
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
    int64_t WidgetUpdates() const { return widgetUpdates_; }
    /// Whether window opacity is used on this platform.
    static bool OpacitySupported();

    /// CONNECT from the menu: the connect dialog, then the port.
    void MenuItem1AClick();
    /// DISCONNECT: closes the port while online.
    void MenuItem1BClick();
    /// Ctrl+Space: disconnect while online, otherwise connect to the last port without asking
    /// (the dialog when none is known).
    void ConnectHotKey();
    /// Alt+S: saves the terminal's picture and names the file in the picture box.
    void SaveScreenPicture();
    /// Ends the serial thread; for tests that fake a connection without a device.
    void StopSerialThread();

    /// The selection exchanged with the connect dialog.
    DialogSelection Dialog;
    /// Where the connect dialog looks for ports.
    PortDiscovery Ports;
    /// Shows a report box; replaceable so tests never block on one.
    std::function<void(const std::string& text)> ShowReport;

    /// The four file dialogs of transfers, paste and logging.
    enum class FileDialogKind { XmodemLoad, XmodemSave, PasteOpen, LogSave };
    /// Asks for a file name; nothing when cancelled. Replaceable so tests never block.
    std::function<std::optional<std::string>(FileDialogKind)> AskFile;
    /// Shows the dialog of `kind` ("XModem LOAD", "XModem SAVE", "Open Existing File",
    /// "Save File As") and returns the chosen name.
    std::optional<std::string> ShowFileDialog(FileDialogKind kind);

    /// Paste "from clipboard" (`fromFile` false) or "from text file"; nothing while a paste
    /// runs. The command menu and the paste hot key call it.
    void StartPaste(bool fromFile);
    /// "CANCEL paste".
    void CancelPaste();
    /// "LOG to file": asks for the file, then logs into it (error 13 when it cannot be made).
    void StartLogging();
    /// "STOP logging".
    void StopLogging();
    /// The logging hot key while logging is off: appends to the last log file (error 12).
    void ResumeLogging();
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

  private:
    void FormCreate();
    void LayoutStatusRow();
    void PlaceFrameAndLayers();
    void CentreOnWorkArea();
    void SetAlpha(int value);

    /// Connects the keyboard's callbacks and the key preview.
    void WireKeyboard();
    /// Gives the transfer engines their dialogs, message box and event handling.
    void WireTransfers();
    /// The hot keys, run on key release; may set `s` to a string to send.
    void FormHotKeys(const KeyData& key, std::string& s);
    /// Shows a settings message through ShowMessage, else in a message box.
    void Message(const std::string& text);

    // Steps of the main tick that touch widgets.
    /// While the event loop has not been idle for a while only every second tick works;
    /// true when this one is skipped.
    bool SkipThisTick();
    void FadeInStep(int interval);
    /// Cursor block colour and blinking, the busy mouse pointer, and on each blink phase
    /// the received-data lamp.
    void CursorStep(bool stalled);
    void CaptionStep();
    void StatusLabelsStep(bool stalled, int rxFill);
    void BellBoxStep(int interval);
    /// The inactive-window picture shows while keys cannot reach the terminal.
    void InactivePictureStep();
    void PlaceCursorBlock();

    /// Closes the serial port after the quiesce handshake.
    void CloseSerialPort();
    /// Starts the serial thread and the bell thread.
    void StartThreads();
    /// Error reports and the missing-device check (Timer4).
    void Timer4Timer();
    /// Opens the port through Connect; `fromMenu` asks with the dialog even when a port is known.
    void ConnectPort(bool fromMenu);

    // Assign-if-different helpers; each real assignment is counted.
    void SetText(QLabel* label, const QString& text);
    void SetBackground(QLabel* label, const QColor& colour);
    void SetShown(QWidget* widget, bool shown);

    /// Each file dialog's folder last used (an installed program starts there).
    QString lastDialogDir_[4];
    bool firstActivation_ = true;
    bool destroyed_ = false;
    int64_t widgetUpdates_ = 0;

    // Declared last so they go first: the thread must not outlive the link it serves.
    std::unique_ptr<ErrorReports> reports_;
    std::unique_ptr<TSerialThread> serialThread_;
};

}  // namespace plotwyn
