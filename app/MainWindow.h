#pragma once
#include <QFrame>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/AppHooks.h"
#include "app/FontChoice.h"
#include "app/SizeChoice.h"
#include "input/Keyboard.h"
#include "serial/Port.h"
#include "serial/PortDiscovery.h"
#include "settings/Config.h"
#include "terminal/ReceivePump.h"
#include "terminal/Terminal.h"

class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QTimer;

namespace plotwyn {

class ErrorReports;
class Link;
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

/// Window-side state that the main tick reads and the keyboard, hot keys, menu and
/// transfers change.
struct ShellState {
    /// The application has the keyboard focus.
    bool AppActive = false;
    /// A modal dialog is open.
    bool ModalOpen = false;
    /// Tick count of the last time the event loop went idle.
    int64_t LastIdleTime = 0;
    /// Hold the display of received data.
    bool RxHold = false;
    /// Show every status label.
    bool LampTest = false;
    /// Scroll the whole grid up one row per tick until the cursor reaches row 1.
    bool ScrollOff = false;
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
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    /// As above, with the message box replaced from the start (the settings load at creation).
    explicit TForm1(MessageFn showMessage, QWidget* parent = nullptr);
    ~TForm1() override;

    std::unique_ptr<Link> SerialLink;
    std::unique_ptr<AppHooks> Hooks;
    std::unique_ptr<Terminal> Term;

    ShellState Shell;
    TickState Tick;
    /// XMODEM start-line watch; the F11/F12 keys arm it, the transfer clears the requests.
    XmodemWatch Xmodem;
    /// Keys to bytes for the board; also holds LastKey and LastKeyTime for the status row
    /// and the scroll-off hot key.
    Keyboard Keys{*Term, Xmodem};

    /// The persisted settings: loaded at creation, written back when the window closes.
    Settings Config;
    /// Bell loudness 0..100; the bell player reads it from its own thread.
    std::atomic<uint8_t> BellVolume{50};
    /// Shows a settings message (a modal box unless replaced, so tests never block on one).
    MessageFn ShowMessage;

    /// The screen font and cell placement in use, and the slashed-zero setting.
    ScreenFont CurrentFont;
    bool SlashedZero = false;
    int32_t StatusRowHeight = 0;

    /// Exchange records of the font and size dialogs.
    plotwyn::FontChoice FontChoice;
    plotwyn::SizeChoice SizeChoice;

    /// Window opacity as 0..255 and whether it is in use (only where the platform has it).
    bool AlphaBlend = false;
    int AlphaBlendValue = 255;
    /// The application title (shown in the caption row of the task bar by the original).
    QString ApplicationTitle = "Plotwyn64";
    /// Where the file dialogs start.
    QString FileDialogDir;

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
    /// Ends the serial thread; for tests that fake a connection without a device.
    void StopSerialThread();

    /// The selection exchanged with the connect dialog.
    DialogSelection Dialog;
    /// Where the connect dialog looks for ports.
    PortDiscovery Ports;
    /// Shows a report box; replaceable so tests never block on one.
    std::function<void(const std::string& text)> ShowReport;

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

    /// Reads the configuration file into Config; false when it was missing or not read whole.
    bool LoadConfig();
    /// Reads the palette file beside the executable, if there is one, into Config.
    void LoadPaletteFile();
    /// Hands the loaded settings to the screen font, grid, colours and bell.
    void ApplySettings();
    /// Writes the configuration file with the values in use.
    void SaveConfig();
    /// Connects the keyboard's callbacks and the key preview.
    void WireKeyboard();
    /// The hot keys, run on key release; may set `s` to a string to send.
    void FormHotKeys(const KeyData& key, std::string& s);
    /// Shows a settings message through ShowMessage, else in a message box.
    void Message(const std::string& text);

    // Call points for the parts that arrive with the serial, bell and log code.
    /// Flushes and closes the log file, ignoring errors.
    void CloseLogFile() {}
    /// Closes the serial port after the quiesce handshake.
    void CloseSerialPort();
    /// Starts the serial thread and the bell thread.
    void StartThreads();
    /// XMODEM transfers and the paste pump (Timer3).
    void Timer3Timer() {}
    /// Error reports and the missing-device check (Timer4).
    void Timer4Timer();
    /// Opens the port through Connect; `fromMenu` asks with the dialog even when a port is known.
    void ConnectPort(bool fromMenu);

    // Assign-if-different helpers; each real assignment is counted.
    void SetText(QLabel* label, const QString& text);
    void SetBackground(QLabel* label, const QColor& colour);
    void SetShown(QWidget* widget, bool shown);

    bool firstActivation_ = true;
    bool destroyed_ = false;
    int64_t widgetUpdates_ = 0;

    // Declared last so they go first: the thread must not outlive the link it serves.
    std::unique_ptr<ErrorReports> reports_;
    std::unique_ptr<TSerialThread> serialThread_;
};

}  // namespace plotwyn
