#pragma once
#include <QString>
#include <Qt>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/InputHost.h"

namespace plotwyn {

class Terminal;
class XmodemEngine;
class XmodemWatch;

/// Virtual key codes the key tables and hot keys are written in.
namespace Vk {
constexpr int Back = 8;
constexpr int Tab = 9;
constexpr int Return = 13;
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int Prior = 33;
constexpr int Next = 34;
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Insert = 45;
constexpr int Delete = 46;
constexpr int Key0 = 48;  // '0'..'9' are 48..57, 'A'..'Z' are 65..90
constexpr int F1 = 112;   // F1..F12 are 112..123
constexpr int F10 = 121;
constexpr int F11 = 122;
constexpr int F12 = 123;
constexpr int Scroll = 145;
constexpr int Comma = 188;
constexpr int Period = 190;
}  // namespace Vk

/// Virtual key code of a Qt key code; 0 for keys the tables never name. Shifted digits,
/// comma and full stop (US layout) give the code of their unshifted key.
int VirtualKey(int qtKey);

/// The plain facts of one window key event.
struct KeyData {
    /// Qt::Key code.
    int Key = 0;
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    /// The text Qt attached to the event (may be empty, may hold a control character).
    QString Text;
    bool AutoRepeat = false;

    /// Builds the record from the fields of a QKeyEvent.
    static KeyData FromQt(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                          bool autoRepeat = false);
    /// Virtual key code of Key.
    int Vk() const { return VirtualKey(Key); }
};

/// Turns the window's key events into bytes for the board: the key-down, key-press and
/// key-up handlers with their common send step (queue while connected, echo while offline).
/// User-interface thread only.
class Keyboard {
  public:
    /// Until a host is set, no copy view is shown and no hot key runs. A typed Ctrl+C
    /// cancels the transfer `xmodem` runs.
    Keyboard(Terminal& term, XmodemWatch& watch, XmodemEngine& xmodem, InputHost* host = nullptr);
    /// The copy view and the hot keys; null: none. The host must outlive the keyboard.
    void SetHost(InputHost* host) { host_ = host ? host : &noHost_; }

    /// Code of the last key sent, for the status row; 255 marks the CR LF of Alt+Enter.
    uint8_t LastKey() const { return lastKey_; }
    /// Tick count of the last key-down or key-up event.
    int64_t LastKeyTime() const { return lastKeyTime_; }
    /// Sets the key time stamp to `now` (before the timers first run).
    void PrimeTimes(int64_t now) { lastKeyTime_ = now; }

    /// Key-down handler: cursor, editing and a few modified keys. Returns true when the key
    /// is swallowed, so no key press follows.
    bool FormKeyDown(const KeyData& key);
    /// Key-press handler for one character code.
    void FormKeyPress(uint8_t ch);
    /// Key-up handler: function keys, then the hot keys, then the send step.
    void FormKeyUp(const KeyData& key);

    /// A Qt key press: key down, then a key press per character unless swallowed.
    void KeyPressEvent(const KeyData& key);
    /// A Qt key release; auto-repeat releases are ignored so function and hot keys act once.
    void KeyReleaseEvent(const KeyData& key);

    /// The characters a key press delivers for this key: control codes come from the key
    /// and Ctrl (as X11 does), other characters from the text (Latin-1 only).
    static std::string PressChars(const KeyData& key);

  private:
    void SendStep(std::string_view s, bool fromKeyDown);

    Terminal& term_;
    XmodemWatch& watch_;
    XmodemEngine& xmodem_;
    uint8_t lastKey_ = 0;
    int64_t lastKeyTime_ = 0;
    InputHost noHost_;
    InputHost* host_;
};

}  // namespace plotwyn
