#pragma once
#include <cstdint>
#include <string>

namespace plotwyn {

class Link;

/// Timer3 intervals: idle, and while a paste runs.
constexpr int PasteIdleInterval = 300;
constexpr int PasteRunInterval = 15;

/// Types a text into the board at a pace it can follow, set by what comes back. While the
/// board answers with escape sequences (a full-screen editor) the text goes a character at a
/// time with a pause after each line end; otherwise a line at a time, each waiting for the
/// echo of the one before. User-interface thread only; the serial thread counts the echoed
/// line feeds down in Link::PasteLinesPending.
class PasteEngine {
  public:
    /// `lastEscTime` is the escape interpreter's time stamp of the last completed sequence.
    PasteEngine(Link& link, int64_t& lastEscTime);

    /// The text being pasted.
    std::string PasteText;
    int32_t PasteLength = 0;
    /// 1-based position of the next byte to send; 0 while no paste runs.
    int32_t PastePos = 0;
    int64_t PasteStartTime = 0;
    /// When the pump last tried to send.
    int64_t PasteLastTime = 0;
    /// The last byte sent in character mode was a CR, sent at PasteCrTime.
    bool PasteCrSent = false;
    int64_t PasteCrTime = 0;

    bool Running() const { return PastePos != 0; }

    /// Starts pasting `text` unless a paste runs already: a text with control bytes is first
    /// cleaned (byte 26 kept, one final CR); a plain one goes unchanged. Returns whether a
    /// paste started (an empty text starts nothing).
    bool StartPaste(std::string text);

    /// Stops a running paste and drops its text.
    void CancelPaste();

    /// One Timer3 event not taken by a transfer; `interval` is Timer3's interval now. Returns
    /// the interval Timer3 should have.
    int PastePump(int interval);

    /// Bytes still to send, 0 while no paste runs.
    int32_t Remaining() const { return PastePos == 0 ? 0 : PasteLength - PastePos + 1; }

  private:
    void PumpLines(int32_t baudRate);
    void PumpCharacter();

    Link& link_;
    int64_t& lastEscTime_;
};

}  // namespace plotwyn
