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
    explicit PasteEngine(Link& link);

    /// The text being pasted.
    const std::string& PasteText() const { return pasteText_; }
    int32_t PasteLength() const { return pasteLength_; }
    /// 1-based position of the next byte to send; 0 while no paste runs.
    int32_t PastePos() const { return pastePos_; }
    int64_t PasteStartTime() const { return pasteStartTime_; }
    /// When the pump last tried to send.
    int64_t PasteLastTime() const { return pasteLastTime_; }

    bool Running() const { return pastePos_ != 0; }
    /// The next pump starts the paste. Its first second goes a character at a time, as if
    /// the board had just sent an escape sequence: the owner of that time stamp sets it then.
    bool Starting() const { return pastePos_ == 1; }
    /// Sets the paste's time stamps to `now` (before the timers first run).
    void PrimeTimes(int64_t now);

    /// Starts pasting `text` unless a paste runs already: a text with control bytes is first
    /// cleaned (byte 26 kept, one final CR); a plain one goes unchanged. Returns whether a
    /// paste started (an empty text starts nothing).
    bool StartPaste(std::string text);

    /// Stops a running paste and drops its text.
    void CancelPaste();

    /// One Timer3 event not taken by a transfer; `interval` is Timer3's interval now and
    /// `lastEscTime` when the board last finished an escape sequence (its editor counts as
    /// active for a second after). Returns the interval Timer3 should have.
    int PastePump(int interval, int64_t lastEscTime);

    /// Bytes still to send, 0 while no paste runs.
    int32_t Remaining() const { return pastePos_ == 0 ? 0 : pasteLength_ - pastePos_ + 1; }

  private:
    void PumpLines(int32_t baudRate);
    void PumpCharacter();

    Link& link_;
    std::string pasteText_;
    int32_t pasteLength_ = 0;
    int32_t pastePos_ = 0;
    int64_t pasteStartTime_ = 0;
    int64_t pasteLastTime_ = 0;
    /// The last byte sent in character mode was a CR, sent at pasteCrTime_.
    bool pasteCrSent_ = false;
    int64_t pasteCrTime_ = 0;
};

}  // namespace plotwyn
