#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "bell/TCheckThread.h"
#include "input/HotKeys.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "link/Link.h"
#include "settings/Config.h"
#include "settings/GridLimits.h"
#include "settings/Options.h"
#include "session/ReceivePump.h"
#include "session/Reconnect.h"
#include "terminal/SavedPicture.h"
#include "terminal/Terminal.h"
#include "terminal/TerminalHooks.h"
#include "transfer/LogWriter.h"
#include "transfer/Paste.h"
#include "transfer/Xmodem.h"

namespace plotwyn {

/// The running terminal's facts the status row shows, as plain values.
struct SessionFacts {
    /// Last byte shown, cursor row and column (1-based), last key sent.
    uint8_t LastChar = 0;
    int32_t CursorRow = 1;
    int32_t CursorCol = 1;
    uint8_t LastKey = 0;
    /// Bytes of the running paste sent so far and in all; PastePos 0 means no paste runs.
    int32_t PastePos = 0;
    int32_t PasteLength = 0;
    /// Milliseconds since the board last sent an escape sequence.
    int64_t EscAgeMs = 0;
    /// The log file is open.
    bool LogActive = false;
    /// Every status label is to show.
    bool LampTest = false;
};

/// What the session's part of a main tick found and did.
struct TickReport {
    /// RxRing fill level in percent before the receive.
    int RxFill = 0;
    /// The status facts before the receive: the status row shows the tick's starting state.
    SessionFacts Before;
    /// Bytes taken through the terminal.
    int64_t Taken = 0;
    /// A reply waits for room to send, so the receive stopped at it.
    bool ReplyHeld = false;
};

/// The running terminal without its window: the link to the board, the terminal, the
/// keyboard, the XMODEM start-line watch and the settings, and the steps of the main tick
/// that need no widget. The window builds widgets, routes its events here and paints what
/// this holds; nothing here knows the window.
///
/// Engines get references to the parts they work on (`SerialLink`, `Term`, ...) and become
/// members here, each from its own folder: XMODEM, paste and log (transfer/), the bell
/// (bell/), hot keys and mouse reporting (input/). User-interface thread only, unless a
/// member says otherwise.
class Session {
  public:
    /// A session on `link`, which must outlive it (the line owns it).
    explicit Session(Link& link);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

  private:
    // --- Owned parts, in construction order.

    /// Rings, link state and pending error shared with the serial thread; the line's.
    Link& link_;

    /// The terminal's hooks: replies, paste and log state of this session.
    class Hooks final : public TerminalHooks {
      public:
        explicit Hooks(Session& session);
        bool PasteRunning() const override;
        bool LogActive() const override;
        void LogChar(uint8_t c) override;
        void StopLogging() override;
        void CancelPaste() override;

      private:
        Session& session_;
    };
    Hooks hooks_;

    /// The transfers' host: progress and failure lines go into the screen, the rest to the
    /// front end's host.
    class TransferHost final : public XmodemHost {
      public:
        explicit TransferHost(Session& session) : session_(session) {}
        void PutString(std::string_view s) override;
        std::optional<std::string> AskLoadFile() override { return front_->AskLoadFile(); }
        std::optional<std::string> AskSaveFile() override { return front_->AskSaveFile(); }
        void ShowMessage(const std::string& text) override { front_->ShowMessage(text); }
        void Progress(const XmodemProgress& p) override { front_->Progress(p); }
        void SetFront(XmodemHost* front) { front_ = front ? front : &noFront_; }

      private:
        Session& session_;
        XmodemHost noFront_;
        XmodemHost* front_ = &noFront_;
    };
    TransferHost transferHost_{*this};

    Terminal term_;
    XmodemWatch watch_;
    XmodemEngine xmodem_{link_, &transferHost_};
    Keyboard keys_{term_, watch_, xmodem_};
    PasteEngine paste_{link_};
    LogWriter log_{link_};
    Settings config_;
    ScreenFont currentFont_;
    bool slashedZero_ = false;
    ExitSave configExitSave_ = ExitSave::Write;
    Options opts_;
    std::string optionsPath_;
    ReconnectWatch reconnect_{link_.Clock()};
    std::string picturesDir_;
    MouseReporter mouse_{term_, watch_};
    HotKeys hot_{term_};
    TCheckThread bell_{term_.BellQueue(), hot_.BellVolumeSource(), link_.Clock()};

  public:
    // --- The parts, each with operations of its own.

    /// Rings, link state and pending error shared with the serial thread.
    Link& SerialLink() { return link_; }
    const Link& SerialLink() const { return link_; }
    /// Screen, interpreters and graphics layer.
    Terminal& Term() { return term_; }
    const Terminal& Term() const { return term_; }
    /// XMODEM start-line watch; the F11/F12 keys arm it, a transfer clears the requests.
    XmodemWatch& Watch() { return watch_; }
    const XmodemWatch& Watch() const { return watch_; }
    /// XMODEM transfers; the window supplies the file dialogs and the message box through
    /// SetXmodemHost.
    XmodemEngine& Xmodem() { return xmodem_; }
    /// The front end's part of the transfers: the file dialogs, the message box and progress
    /// (null: none). Its PutString is not called: progress and failure lines go into the
    /// screen. The host must outlive the session.
    void SetXmodemHost(XmodemHost* host) { transferHost_.SetFront(host); }
    /// Keys to bytes for the board; also holds LastKey and LastKeyTime for the status row
    /// and the scroll-off. A typed Ctrl+C cancels the running transfer.
    Keyboard& Keys() { return keys_; }
    const Keyboard& Keys() const { return keys_; }
    /// The paste and its pump.
    PasteEngine& Paste() { return paste_; }
    const PasteEngine& Paste() const { return paste_; }
    /// The log file.
    LogWriter& Log() { return log_; }
    const LogWriter& Log() const { return log_; }
    /// Waits for a board that went away and reconnects; its Enabled follows the option (and
    /// the command line). Its host (the open and the message box) comes from outside.
    ReconnectWatch& Reconnect() { return reconnect_; }
    const ReconnectWatch& Reconnect() const { return reconnect_; }
    /// Mouse reports and wheel keys.
    MouseReporter& Mouse() { return mouse_; }
    /// The hot keys and the state they change (display hold, scroll-off, lamp test, bell
    /// loudness); the window hands them its widgets through SetInputHost.
    HotKeys& Hot() { return hot_; }
    const HotKeys& Hot() const { return hot_; }
    /// The bell thread; the window gives it a player and starts it.
    TCheckThread& Bell() { return bell_; }
    /// The window's part of the keyboard, the mouse reports and the hot keys: the copy view,
    /// the hot keys' run and their commands (null: none). The host must outlive the session.
    void SetInputHost(InputHost* host) {
        keys_.SetHost(host);
        mouse_.SetHost(host);
        hot_.SetHost(host);
    }

    // --- Settings.

    /// The persisted settings as loaded, or as last gathered.
    const Settings& Config() const { return config_; }
    /// Black and white swapped in the palette, as the font colour choice keeps it.
    bool SwapBlackWhite() const { return config_.SwapBlackWhite; }
    void SetSwapBlackWhite(bool on) { config_.SwapBlackWhite = on; }
    /// The screen font and cell placement in use.
    const ScreenFont& CurrentFont() const { return currentFont_; }
    void SetCurrentFont(const ScreenFont& font) { currentFont_ = font; }
    /// The slashed-zero setting in use.
    bool SlashedZero() const { return slashedZero_; }
    void SetSlashedZero(bool on) { slashedZero_ = on; }
    /// Bell loudness 0..100; the bell player reads it from its own thread.
    uint8_t BellVolume() const { return hot_.BellVolume(); }
    void SetBellVolume(uint8_t volume) { hot_.SetBellVolume(volume); }

    /// Reads the configuration file (the built-in palette when it is missing or not read
    /// whole), then the palette file, and applies them. Messages go to `show`. With `fitTo`
    /// (the largest grid in pixels the monitor leaves the window), a grid and font that would
    /// not fit are brought down to one that does, and `show` says so.
    void LoadSettings(const std::string& configPath, const std::string& palettePath,
                      const MessageFn& show, std::optional<GridMax> fitTo = std::nullopt);
    /// Hands Config to the screen font, grid size, colours, bell volume and the link's last
    /// port. The grid size is taken up by the next ApplyLayout.
    void ApplySettings();
    /// Takes the values in use back into Config.
    void GatherSettings();
    /// Gathers the values in use and writes the configuration file; failures go to `show`.
    /// A rejected file that could not be kept aside at start-up is left as it is (the
    /// start-up message said so): nothing is written and false returned.
    bool SaveSettings(const std::string& configPath, const MessageFn& show);
    /// What the exit save may do with the settings file, as LoadSettings found it.
    ExitSave ConfigExitSave() const { return configExitSave_; }

    /// Choices kept in the options file beside the configuration file, as in use.
    const Options& Opts() const { return opts_; }
    /// Where the options file is; empty: the choices are not kept.
    const std::string& OptionsPath() const { return optionsPath_; }
    /// Reads the options file at `path` (the defaults when it is missing) and applies it.
    void LoadOptions(const std::string& path);
    /// Switches the log's time stamps and keeps the choice; false when the options file could
    /// not be written (the choice still holds for this run).
    bool SetLogTimeStamps(bool on);
    /// Switches waiting for a lost board and keeps the choice, as SetLogTimeStamps.
    bool SetReconnect(bool on);

    // --- State the main tick reads and the keys, menu and transfers change (the hot keys').

    /// Hold the display of received data: the bytes stay in RxRing.
    bool RxHold() const { return hot_.RxHold(); }
    void SetRxHold(bool on) { hot_.SetRxHold(on); }
    /// Scroll the whole grid up one row per tick until the cursor reaches row 1.
    bool ScrollOff() const { return hot_.ScrollOff(); }
    void SetScrollOff(bool on) { hot_.SetScrollOff(on); }
    /// Show every status label.
    bool LampTest() const { return hot_.LampTest(); }
    void SetLampTest(bool on) { hot_.SetLampTest(on); }

    // --- The steps of the main tick that need no widget, in the order the tick runs them.

    /// Cell drawing pauses above 98 % RxRing fill so the slices drain more, and resumes below
    /// 95 %. Returns the fill level in percent for the status row.
    int BacklogStep();
    /// Counts the XMODEM watch window down by `elapsedMs`; the capture is dropped when it
    /// closes.
    void XmodemWatchStep(int32_t elapsedMs);
    /// One row of scroll-off while it is on; it ends at row 1 or a second after the last key.
    void ScrollOffStep();
    /// Drains RxRing through the terminal for up to `sliceMs` from `startTick`, unless the
    /// display is held or an XMODEM transfer is about to take over. Replies held for room to
    /// send go first; while one is still held nothing is taken. Returns the bytes taken.
    int64_t ReceiveStep(int64_t startTick, int64_t sliceMs = 30);
    /// A reply waits for room to send; the receive takes nothing more until it has gone.
    bool ReplyHeld() const { return link_.ReplyHeld(); }

    /// The session's part of one main tick: BacklogStep, XmodemWatchStep(`elapsedMs`),
    /// ScrollOffStep and ReceiveStep, in that order, with the status facts as they stood
    /// before the receive. The window, its arrival wake-up and the replay tool all run this.
    TickReport Tick(int32_t elapsedMs, int64_t startTick, int64_t sliceMs = 30);
    /// The facts of the running terminal the status row shows.
    SessionFacts Facts() const;

    /// Timer3: the requested XMODEM transfer, which runs to its end inside this call (the
    /// window stops Timer3 around it), or else one paste pump event. `interval` is Timer3's
    /// interval; returns the one it should have.
    int TransferStep(int interval);

    // --- Other steps.

    /// Where saved pictures go; empty means the user's pictures folder (PicturesFolder).
    const std::string& PicturesDir() const { return picturesDir_; }
    void SetPicturesDir(const std::string& dir) { picturesDir_ = dir; }
    /// Saves what the terminal panel shows, the text and graphics layers as composed (no
    /// cursor block, no inactive-window picture), as a time-stamped PNG.
    SavedPicture SaveScreenPicture();

    /// The board asked for an XMODEM transfer that has not started yet.
    bool TransferRequested() const { return watch_.XmodemRecvReq() || watch_.XmodemSendReq(); }
    /// The serial thread runs but has not finished a pass for 300 ms.
    bool SerialStalled() const;
    /// Sets every time stamp to `now` (at the first activation, before the timers start).
    void PrimeTimes(int64_t now);
    /// A port was just opened: received data shows again.
    void Connected();
    /// The first shutdown step: logging and diagnostics off, the link offline.
    void BeginShutdown();
    /// Flushes and closes the log file, ignoring errors.
    void CloseLogFile() { log_.StopLogging(); }
};

}  // namespace plotwyn
