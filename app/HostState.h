#pragma once

namespace plotwyn {

/// Caps Lock is toggled on (X11 keyboard indicator); false where that cannot be asked.
bool CapsLockOn();
/// A Shift key is held down right now.
bool ShiftDown();
/// Discards whatever is waiting on standard input; errors do not matter.
void FlushStdin();

}  // namespace plotwyn
