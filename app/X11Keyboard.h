#pragma once
#include <functional>

namespace plotwyn {

// The host keyboard as the X server and the console see it, outside Qt's key events.

/// Caps Lock is toggled on (X11 keyboard indicator); false where that cannot be asked.
/// Asked again after any key or focus event, otherwise at most every 250 ms.
bool CapsLockOn();
/// A Shift key is held down; asked as often as CapsLockOn.
bool ShiftDown();
/// Enter (either one) is held down right now; false where that cannot be asked.
bool EnterKeyDown();
/// Replaces the question EnterKeyDown asks the platform (tests hold Enter down with it);
/// null asks the platform again.
void SetEnterKeyProbe(std::function<bool()> probe);
/// Processes window events, once at least, until Enter is no longer held, so the key that
/// chose a menu item does not reach the dialog it opens. Gives up after a few seconds.
void WaitEnterUp();
/// Discards whatever is waiting on standard input; errors do not matter.
void FlushStdin();

}  // namespace plotwyn
