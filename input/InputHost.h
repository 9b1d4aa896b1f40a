#pragma once
#include <string>

namespace plotwyn {

struct InfoFacts;
struct KeyData;

/// What the keyboard, the mouse reports and the hot keys need from the window and the other
/// engines. The defaults do nothing: no copy view is shown, no hot key runs, nothing is asked
/// or shown.
class InputHost {
  public:
    virtual ~InputHost() = default;

    // --- The keyboard and the mouse.

    /// True while the select/copy view is shown: keys then reach neither board nor screen,
    /// and the wheel is the view's.
    virtual bool CopyViewVisible() const { return false; }
    /// Closes the select/copy view (Enter or Escape released while it is shown).
    virtual void CloseCopyView() {}
    /// The hot keys, run on key release after the function keys; may set `s` to a string to
    /// send (control-string input).
    virtual void RunHotKeys(const KeyData& key, std::string& s) {
        (void)key;
        (void)s;
    }

    // --- The hot keys.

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
    /// Shows a text in a simple message box (the hot keys' texts, and the mouse's warning
    /// about an event from an unexpected control).
    virtual void ShowText(const std::string& text) { (void)text; }
    /// The modem lines and break of the open port (ignored while offline, errors ignored).
    virtual void SetDtr(bool on) { (void)on; }
    virtual void SetRts(bool on) { (void)on; }
    virtual void SendBreak() {}
    /// The facts of the information display that the terminal does not hold: the screen font
    /// and the paste times.
    virtual void FillInfo(InfoFacts& facts) { (void)facts; }
};

}  // namespace plotwyn
