#pragma once
#include <cstdint>
#include <string>

namespace plotwyn {

class Terminal;

/// Watches received text for the board's XMODEM start lines while a watch window is open.
struct XmodemWatch {
    /// Milliseconds left in which received text is watched.
    int32_t XmodemWindow = 0;
    /// Upper-cased tail (at most 31 characters) of the text received while the window runs.
    std::string XmodemCapture;
    bool XmodemRecvReq = false;
    bool XmodemSendReq = false;
    bool XmodemReq = false;

    /// Looks at one received byte; returns true when a transfer was requested.
    bool Observe(uint8_t b);
};

/// Drains RxRing through the terminal's receive path until `sliceMs` have passed since
/// `startTick`, the ring is empty, or the board asked for an XMODEM transfer. The time is
/// looked at every few bytes and after every byte that queued a reply, so the slice holds
/// even when replies wait for room to send. Returns the number of bytes taken.
int64_t PumpReceive(Terminal& term, XmodemWatch& watch, int64_t startTick, int64_t sliceMs = 30);

}  // namespace plotwyn
