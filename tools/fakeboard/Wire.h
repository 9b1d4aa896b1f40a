#pragma once
#include <csignal>
#include <cstdint>
#include <string_view>

namespace fakeboard {

/// Set by the stop signals; every wait on the wire gives up once it is set.
extern volatile std::sig_atomic_t stopRequested;

/// Milliseconds on a steady clock.
int64_t NowMs();

/// The board's end of the pseudo-terminal (the master side, non-blocking).
class Wire {
  public:
    explicit Wire(int master) : master_(master) {}

    /// Writes everything, waiting while the terminal side is not reading. False when the
    /// terminal side has gone or a stop was requested.
    bool Send(std::string_view s);

    /// Waits up to `timeoutMs` for one byte from the terminal. 0: a byte; 1: nothing yet;
    /// -1: the terminal side is closed (EIO) or a stop was requested.
    int Receive(uint8_t& b, int timeoutMs);

    /// Reads one byte within `ms`; false on time-out or when the terminal side has gone.
    bool ReadByte(uint8_t& b, int ms);

  private:
    int master_;
};

}  // namespace fakeboard
