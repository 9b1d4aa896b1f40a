/*
 * Reports left button events to the board in the format the terminal's mouse mode selects, and
 * turns wheel steps into cursor key sequences. A button event passes the state checks, is
 * converted to a 1-based grid cell in MouseCol and MouseRow, then formatted and queued. Mouse
 * moves update the same cell but send nothing. Reports and wheel keys share one final test that
 * keeps them out of a paste or a requested transfer.
 */
#include "input/Mouse.h"

#include <algorithm>

#include "link/Link.h"
#include "transfer/XmodemWatch.h"
#include "terminal/Terminal.h"

namespace plotwyn {

// Each modifier has its own bit, so the sum is unambiguous: Shift with Ctrl gives 4 + 16 = 20.
int32_t MouseModifierCode(Qt::KeyboardModifiers modifiers) {
    return (modifiers.testFlag(Qt::ShiftModifier) ? 4 : 0) +
           (modifiers.testFlag(Qt::AltModifier) ? 8 : 0) +
           (modifiers.testFlag(Qt::ControlModifier) ? 16 : 0);
}

// Expects 1-based cells. An empty result means the event is not reported in this mode, which
// covers releases in the X10 modes and mode values not listed.
std::string MouseReport(int32_t mouseMode, bool press, int32_t m, int32_t x, int32_t y) {
    const std::string xs = std::to_string(x), ys = std::to_string(y);
    auto bytes = [&](int32_t button) {
        // Adding 32 moves the coordinates out of the control codes: column 10 is sent as 42, an
        // asterisk.
        return std::string{'\x1b', '[', 'M', char(button), char(32 + x), char(32 + y)};
    };
    switch (mouseMode) {
        case MouseX10:
            return press ? bytes(32) : std::string();
        case MouseNormal:
            // This form has no separate ending for a release, so the button code tells them apart:
            // a press with Shift is 32 + 4 = 36, a release 35 + 4 = 39.
            return bytes((press ? 32 : 35) + m);
        case MouseX10 | MouseSgr:
            return press ? "\x1b[<0;" + xs + ";" + ys + "M" : std::string();
        case MouseNormal | MouseSgr:
            // The final letter marks press or release here, so the button code stays the same and
            // needs no offset: a Shift press at column 10, row 5 ends in <4;10;5M.
            return "\x1b[<" + std::to_string(m) + ";" + xs + ";" + ys + (press ? "M" : "m");
        case MouseX10 | MouseUrxvt:
            return press ? "\x1b[32;" + xs + ";" + ys + "M" : std::string();
        case MouseNormal | MouseUrxvt:
            // Decimal numbers, but with the offsets of the byte form: a release with Ctrl sends 35
            // + 16 = 51.
            return "\x1b[" + std::to_string((press ? 32 : 35) + m) + ";" + xs + ";" + ys + "M";
        default:
            return {};
    }
}

// Only the sign of the delta counts, so a large step still gives one key. The views refer to
// string literals and stay valid after the return.
std::string_view WheelKeys(int wheelDelta, Qt::KeyboardModifiers modifiers) {
    if (wheelDelta == 0) return {};
    const bool away = wheelDelta > 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) return away ? "\x1b[D" : "\x1b[C";
    return away ? "\x1b[A" : "\x1b[B";
}

namespace {
// Plain division rounds toward zero and would put -1 / 10 at 0; the correction makes it -1. Exact
// results such as -10 / 10 are left alone. `b` must not be zero.
int32_t FloorDiv(int32_t a, int32_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
}  // namespace

MouseReporter::MouseReporter(Terminal& term, XmodemWatch& watch, InputHost* host)
    : term_(term), watch_(watch), host_(host ? host : &noHost_) {}

// Sets the shared cell for a known source; a cursor source ignores `x` and `y`. An unexpected
// source only shows the warning and leaves the cell unchanged.
void MouseReporter::Locate(MouseSource source, std::string_view senderName, const char* what, int x,
                           int y) {
    const Screen& scr = term_.TextScreen();
    switch (source) {
        case MouseSource::Cursor:
            // A cursor waiting to wrap stands on the last column.
            MouseCol = std::min(scr.CursorCol(), scr.Columns());
            MouseRow = scr.CursorRow();
            break;
        case MouseSource::Panel:
            // Rounded down, so a pointer a few pixels left of or above the panel (a drag out
            // of the window) is outside the grid rather than on its first column or row.
            MouseCol = FloorDiv(x, scr.CellWidth()) + 1;
            // With cells 16 pixels high, y from 0 to 15 is row 1 and y = -1 is row 0, which Button
            // rejects.
            MouseRow = FloorDiv(y, scr.CellHeight()) + 1;
            break;
        case MouseSource::Other:
            host_->ShowText("\r      WARNING: unexpected mouse " + std::string(what) +
                            " event from " + std::string(senderName) + "      \r");
            break;
    }
}

bool MouseReporter::MaySend() const {
    return !term_.Hooks().PasteRunning() &&
           term_.ReplyLink().LinkState(std::memory_order_acquire) == LinkOnline &&
           !watch_.XmodemRecvReq() && !watch_.XmodemSendReq();
}

void MouseReporter::Panel1MouseMove(MouseSource source, std::string_view senderName, int x, int y) {
    Locate(source, senderName, "move", x, y);
}

void MouseReporter::Panel1MouseDown(MouseSource source, std::string_view senderName,
                                    Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x,
                                    int y) {
    Button(true, source, senderName, button, modifiers, x, y);
}

void MouseReporter::Panel1MouseUp(MouseSource source, std::string_view senderName,
                                  Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x,
                                  int y) {
    Button(false, source, senderName, button, modifiers, x, y);
}

void MouseReporter::Button(bool press, MouseSource source, std::string_view senderName,
                           Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
    const int32_t mode = term_.Esc().MouseMode();
    // Tested before Locate, so with reporting off a button event neither moves the stored cell nor
    // raises the warning.
    if (term_.ReplyLink().LinkState(std::memory_order_acquire) != LinkOnline || mode <= 0 ||
        button != Qt::LeftButton || term_.Hooks().PasteRunning())
        return;
    Locate(source, senderName, press ? "down" : "up", x, y);
    const Screen& scr = term_.TextScreen();
    // A release outside the grid (a drag out of the window) reports nothing.
    if (MouseCol < 1 || MouseCol > scr.Columns() || MouseRow < 1 || MouseRow > scr.Rows()) return;
    const std::string report =
        MouseReport(mode, press, MouseModifierCode(modifiers), MouseCol, MouseRow);
    // MaySend adds the transfer tests that the check at the top does not make.
    if (!report.empty() && MaySend()) term_.ReplyLink().QueueInput(report);
}

// False leaves the wheel to the copy view. Otherwise the result is true even when nothing was
// sent. The mouse mode is not consulted, so the wheel works with button reporting off.
bool MouseReporter::FormMouseWheel(Qt::KeyboardModifiers modifiers, int wheelDelta) {
    if (host_->CopyViewVisible()) return false;
    const std::string_view keys = WheelKeys(wheelDelta, modifiers);
    if (!keys.empty() && MaySend()) term_.ReplyLink().QueueInput(keys);
    return true;
}

}  // namespace plotwyn
