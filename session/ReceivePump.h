#pragma once
#include <cstdint>

#include "transfer/XmodemWatch.h"

namespace plotwyn {

class Terminal;

/// Drains RxRing through the terminal's receive path until `sliceMs` have passed since
/// `startTick`, the ring is empty, or the board asked for an XMODEM transfer. The time is
/// looked at every few bytes and after every byte that queued a reply; the one wait for room
/// to send a tick's replies may take does not count against the slice. Returns the number of
/// bytes taken.
int64_t PumpReceive(Terminal& term, XmodemWatch& watch, int64_t startTick, int64_t sliceMs = 30);

}  // namespace plotwyn
