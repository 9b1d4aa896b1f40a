#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/Keyboard.h"

namespace plotwyn {

class Terminal;

/// The commands the hot keys give, one per key combination.
enum class HotKey {
    None,
    RxHoldToggle,     // Scroll Lock (any modifiers), Alt+8
    RxFlush,          // Alt+A
    Break,            // Alt+B
    ClearGraphics,    // Alt+C
    ClearText,        // Alt+D
    Logging,          // Alt+L
    Menu,             // Alt+M
    Paste,            // Alt+P
    Reset,            // Alt+R
    CursorToggle,     // Alt+U
    CancelPaste,      // Alt+Z
    VolumeDown,       // Alt+comma
    VolumeUp,         // Alt+full stop
    ScrollOff,        // Alt+Up, Alt+6
    DtrOn,            // Alt+1
    DtrOff,           // Alt+2
    RtsOn,            // Alt+3
    RtsOff,           // Alt+4
    ControlString,    // Alt+7
    Connect,          // Ctrl+Space
    DoubleBuffering,  // Ctrl+1
    LampTest,         // Ctrl+2
    Information,      // Ctrl+8
    Bell,             // Ctrl+9
};

/// The command of a released key: Scroll Lock in any modifier state; the Alt group without
/// Ctrl and Shift; the Alt group that allows Ctrl (never Shift); the Ctrl group without Alt
/// and Shift. Any other combination is no hot key.
HotKey ClassifyHotKey(const KeyData& key);

/// Human-readable duration: "2 days, 01h 01m 01s", "1h 00m 00s", "1m 00s", "1 second",
/// "59 seconds" or "999 ms".
std::string DurationText(int64_t ms);

/// Turns control-string input into bytes: "/d", "/dd" or "/ddd" (decimal, taken mod 256) is
/// one byte, "//" is "/", anything else is itself. Returns false, with `out` empty, when a "/"
/// has no digit after it.
bool DecodeControlString(std::string_view text, std::string& out);

/// The volume box caption: "BELL volume:", a line break, then one bar per 5 of volume and
/// hyphens up to 20 characters. The line break is a CR, as in every message text.
std::string VolumeBoxText(int32_t bellVolume);

/// Everything the information display reports.
struct InfoFacts {
    std::string FontName;
    /// The screen font's height in pixels and size in points.
    int32_t FontHeight = 0;
    int32_t FontSize = 0;
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    int32_t LinkState = 0;
    int64_t ConnectedMs = 0;
    int64_t RxAgoMs = 0;
    int64_t TxAgoMs = 0;
    /// Last paste's start and end tick counts.
    int64_t PasteStartTime = 0;
    int64_t PasteLastTime = 0;
    std::string TtyName;
    /// Build date "yyyy/mm/dd" and time "hh:mm:ss".
    std::string BuildDate;
    std::string BuildTime;
};

/// The information display's text.
std::string InfoText(const InfoFacts& facts);

/// This build's date as "yyyy/mm/dd" and time as "hh:mm:ss".
std::string BuildDateText();
std::string BuildTimeText();

/// What the hot keys need from the window and the other engines.
class HotKeyHost {
  public:
    virtual ~HotKeyHost() = default;
    /// Opens the command menu at the mouse pointer.
    virtual void ShowCommandMenu() {}
    /// Pastes the clipboard, as the menu's "from clipboard".
    virtual void PasteFromClipboard() {}
    /// Logging on (reopening the last log file for appending) and off.
    virtual void ToggleLogging() {}
    /// Disconnects while online, else connects to the last port (or asks).
    virtual void ConnectOrDisconnect() {}
    /// Switches the panel's double buffering and returns the new state.
    virtual bool ToggleDoubleBuffering() { return false; }
    /// Shows the volume box with this caption for 3 s.
    virtual void ShowVolumeBox(const std::string& caption) { (void)caption; }
    /// Asks for the control string; false when cancelled.
    virtual bool AskControlString(std::string& text) {
        (void)text;
        return false;
    }
    /// Shows a text in a simple message box.
    virtual void ShowText(const std::string& text) { (void)text; }
    /// The modem lines and break of the open port (ignored while offline, errors ignored).
    virtual void SetDtr(bool on) { (void)on; }
    virtual void SetRts(bool on) { (void)on; }
    virtual void SendBreak() {}
    /// The facts of the information display that the terminal does not hold: the screen font
    /// and the paste times.
    virtual void FillInfo(InfoFacts& facts) { (void)facts; }
};

/// State the hot keys change that lives outside the terminal.
struct HotKeyState {
    bool& RxHold;
    bool& ScrollOff;
    bool& LampTest;
    std::atomic<uint8_t>& BellVolume;
};

/// Carries out the hot keys on key release. User-interface thread only.
class HotKeys {
  public:
    /// Until a host is set, the commands that need one do nothing.
    HotKeys(Terminal& term, HotKeyState state, HotKeyHost* host = nullptr);
    void SetHost(HotKeyHost* host) { host_ = host ? host : &noHost_; }

    /// Runs the hot key of a released key, if it is one; `s` receives bytes to send (the
    /// control-string input). Returns the command that ran.
    HotKey FormKeyUp(const KeyData& key, std::string& s);
    /// Runs one command.
    void Run(HotKey command, std::string& s);

  private:
    void ChangeVolume(int delta);

    Terminal& term_;
    HotKeyState state_;
    HotKeyHost noHost_;
    HotKeyHost* host_;
};

}  // namespace plotwyn
