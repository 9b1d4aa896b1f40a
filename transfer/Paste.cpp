/*
 * Sends a text over the link piece by piece, as its owner calls PastePump repeatedly. StartPaste
 * stores the text and sets a position that counts from 1; 0 means no paste is running. Each pump
 * then queues either a run of up to one line, held back while an earlier line awaits its echo, or
 * a single character, paced by a pause after each CR.
 */
#include "transfer/Paste.h"

#include <mutex>

#include "link/Link.h"
#include "transfer/TextPrep.h"

namespace plotwyn {

namespace {
// Line mode waits for the echo of a line no longer than the board stays quiet this long.
constexpr int64_t EchoLostMs = 180;
// An escape sequence this recent means the board's editor is active: character mode.
constexpr int64_t EditorActiveMs = 1000;
// After a line end in character mode: the board quiet, and the CR this old.
constexpr int64_t CharCrPauseMs = 300;
}  // namespace

PasteEngine::PasteEngine(Link& link) : link_(link) {}

void PasteEngine::PrimeTimes(int64_t now) {
    pasteStartTime_ = now;
    pasteLastTime_ = now;
    pasteCrTime_ = now;
}

bool PasteEngine::StartPaste(std::string text) {
    if (pastePos_ != 0) return false;
    if (!IsPlainText(text)) PrepareText(text, true, false);
    if (text.empty()) return false;
    pasteText_ = std::move(text);
    pasteLength_ = int32_t(pasteText_.size());
    pastePos_ = 1;
    return true;
}

void PasteEngine::CancelPaste() {
    if (pastePos_ == 0) return;
    pastePos_ = 0;
    pasteLength_ = 0;
    std::string().swap(pasteText_);
}

int PasteEngine::PastePump(int interval, int64_t lastEscTime) {
    if (pastePos_ == 0 && interval != PasteIdleInterval) interval = PasteIdleInterval;
    const int64_t now = link_.Now();
    if (pastePos_ == 1) {
        interval = PasteRunInterval;
        pasteStartTime_ = now;
        pasteLastTime_ = now;
        // This changes only the local copy, so a caller that wants character mode beyond this pump
        // must keep passing a recent time.
        lastEscTime = now;
        pasteCrSent_ = false;
        link_.SetPasteLinesPending(0);
    }
    const bool online = link_.LinkState(std::memory_order_acquire) == LinkOnline;
    // Queueing the last byte moves the position past the length, so the paste ends on the
    // following pump.
    if (pastePos_ != 0 && (!online || pastePos_ > pasteLength_)) CancelPaste();
    if (pastePos_ == 0 || !online) return interval;

    if (now - lastEscTime > EditorActiveMs) {
        PumpLines(link_.BaudRate());
    } else {
        PumpCharacter();
    }
    return interval;
}

void PasteEngine::PumpLines(int32_t baudRate) {
    if (link_.Now() - link_.LastRxTime(std::memory_order_relaxed) > EchoLostMs)
        link_.SetPasteLinesPending(0);
    if (link_.PasteLinesPending() >= 1) return;

    // At 115200 baud, 100 characters and a CR go as 80 bytes, then 21; only the second piece
    // counts a pending line and holds back the next.
    const int32_t limit = baudRate > 120000 ? 40 : 80;
    const size_t start = size_t(pastePos_ - 1);
    size_t len = 0;
    while (start + len < pasteText_.size()) {
        const uint8_t c = uint8_t(pasteText_[start + len]);
        ++len;
        if (c == 13) link_.AddPasteLine();
        if (c < 32 || int32_t(len) >= limit) break;
    }
    if (link_.QueueString(std::string_view(pasteText_).substr(start, len)))
        pastePos_ += int32_t(len);
    pasteLastTime_ = link_.Now();
}

void PasteEngine::PumpCharacter() {
    const int64_t now = link_.Now();
    // Both waits must pass: with the CR at 1000 ms and the board's last byte at 1200, the next
    // character goes at 1500 or later.
    if (pasteCrSent_ && (now - pasteCrTime_ < CharCrPauseMs ||
                         now - link_.LastRxTime(std::memory_order_relaxed) < CharCrPauseMs))
        return;
    const char c = pasteText_[size_t(pastePos_ - 1)];
    pasteCrSent_ = c == '\r';
    if (pasteCrSent_) pasteCrTime_ = now;
    if (link_.QueueString(std::string_view(&c, 1))) ++pastePos_;
    pasteLastTime_ = link_.Now();
}

}  // namespace plotwyn
