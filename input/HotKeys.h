#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/HotKeyTexts.h"
#include "input/InputHost.h"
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

/// Carries out the hot keys on key release. User-interface thread only.
class HotKeys {
  public:
    /// Until a host is set, the commands that need one do nothing.
    explicit HotKeys(Terminal& term, InputHost* host = nullptr);
    /// The window's commands; null: none. The host must outlive the hot keys.
    void SetHost(InputHost* host) { host_ = host ? host : &noHost_; }

    /// Runs the hot key of a released key, if it is one; `s` receives bytes to send (the
    /// control-string input). Returns the command that ran.
    HotKey FormKeyUp(const KeyData& key, std::string& s);
    /// Runs one command.
    void Run(HotKey command, std::string& s);

    // --- State the hot keys change that lives outside the terminal.

    /// The display of received data is held: the bytes stay in RxRing.
    bool RxHold() const { return rxHold_; }
    void SetRxHold(bool on) { rxHold_ = on; }
    /// The grid scrolls up one row per tick until the cursor reaches row 1.
    bool ScrollOff() const { return scrollOff_; }
    void SetScrollOff(bool on) { scrollOff_ = on; }
    /// Every status label shows.
    bool LampTest() const { return lampTest_; }
    void SetLampTest(bool on) { lampTest_ = on; }
    /// Bell loudness 0..100.
    uint8_t BellVolume() const { return bellVolume_.load(std::memory_order_relaxed); }
    void SetBellVolume(uint8_t volume) { bellVolume_.store(volume, std::memory_order_relaxed); }
    /// The loudness for the bell player, which reads it from its own thread.
    const std::atomic<uint8_t>& BellVolumeSource() const { return bellVolume_; }

  private:
    void ChangeVolume(int delta);

    Terminal& term_;
    bool rxHold_ = false;
    bool scrollOff_ = false;
    bool lampTest_ = false;
    std::atomic<uint8_t> bellVolume_{50};
    InputHost noHost_;
    InputHost* host_;
};

}  // namespace plotwyn
