#pragma once
#include <cstdint>

#include "transfer/XmodemWatch.h"

namespace plotwyn {

class Terminal;

/// Drains RxRing through the terminal's receive path until `sliceMs` have passed since
/// `startTick`, the ring is empty, the board asked for an XMODEM transfer, or a reply found no
/// room to send and is held (Link::ReplyHeld). Returns the number of bytes taken.
int64_t PumpReceive(Terminal& term, XmodemWatch& watch, int64_t startTick, int64_t sliceMs = 30);

}  // namespace plotwyn
