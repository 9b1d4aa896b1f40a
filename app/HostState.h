#pragma once

namespace plotwyn {

/// Caps Lock is toggled on (X11 keyboard indicator); false where that cannot be asked.
/// Asked again after any key or focus event, otherwise at most every 250 ms.
bool CapsLockOn();
/// A Shift key is held down; asked as often as CapsLockOn.
bool ShiftDown();
/// Discards whatever is waiting on standard input; errors do not matter.
void FlushStdin();

}  // namespace plotwyn
