#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/HotKeyTexts.h"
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
