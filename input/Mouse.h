#pragma once
#include <Qt>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/InputHost.h"

namespace plotwyn {

class Terminal;
class XmodemWatch;

/// Tracking kinds and coordinate encodings in the mouse-mode word.
enum MouseModeBits : int32_t {
    MouseX10 = 0x0001,
    MouseNormal = 0x0010,
    MouseSgr = 0x0100,
    MouseUrxvt = 0x1000,
};

/// The control a mouse event came from: the terminal panel, the cursor block lying over it,
/// or something that should not be sending mouse events to the terminal at all.
enum class MouseSource { Panel, Cursor, Other };

/// Modifier code of a report: 4 for Shift, 8 for Alt, 16 for Ctrl, added up.
int32_t MouseModifierCode(Qt::KeyboardModifiers modifiers);

/// The report for a left press or release on cell (x, y) in the given mouse mode, with
/// modifier code m; empty where the mode reports nothing.
std::string MouseReport(int32_t mouseMode, bool press, int32_t m, int32_t x, int32_t y);

/// The cursor key a wheel turn sends: up/down, or left/right with Shift; empty for 0.
std::string_view WheelKeys(int wheelDelta, Qt::KeyboardModifiers modifiers);

/// Turns left-button presses and releases over the terminal into reports for the board, and
/// wheel turns into cursor keys. Keeps the cell of the last mouse event. User-interface thread.
class MouseReporter {
  public:
    /// Until a host is set, no copy view is shown and warnings go nowhere.
    MouseReporter(Terminal& term, XmodemWatch& watch, InputHost* host = nullptr);
    /// The copy view and the warning box; null: none. The host must outlive the reporter.
    void SetHost(InputHost* host) { host_ = host ? host : &noHost_; }

    /// 1-based cell of the last mouse event over the terminal; -1 before the first.
    int32_t MouseCol = -1;
    int32_t MouseRow = -1;

    /// Mouse move: only notes the cell. `x`, `y` are pixels in the source control.
    void Panel1MouseMove(MouseSource source, std::string_view senderName, int x, int y);
    /// Button press: may send a press report.
    void Panel1MouseDown(MouseSource source, std::string_view senderName, Qt::MouseButton button,
                         Qt::KeyboardModifiers modifiers, int x, int y);
    /// Button release: may send a release report.
    void Panel1MouseUp(MouseSource source, std::string_view senderName, Qt::MouseButton button,
                       Qt::KeyboardModifiers modifiers, int x, int y);
    /// Wheel turn; returns whether the event was handled (false while the copy view is up).
    bool FormMouseWheel(Qt::KeyboardModifiers modifiers, int wheelDelta);

  private:
    void Locate(MouseSource source, std::string_view senderName, const char* what, int x, int y);
    void Button(bool press, MouseSource source, std::string_view senderName, Qt::MouseButton button,
                Qt::KeyboardModifiers modifiers, int x, int y);
    bool MaySend() const;

    Terminal& term_;
    XmodemWatch& watch_;
    InputHost noHost_;
    InputHost* host_;
};

}  // namespace plotwyn
