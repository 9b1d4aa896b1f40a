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

PasteEngine::PasteEngine(Link& link, int64_t& lastEscTime)
    : link_(link), lastEscTime_(lastEscTime) {}

bool PasteEngine::StartPaste(std::string text) {
    if (PastePos != 0) return false;
    if (!IsPlainText(text)) PrepareText(text, true, false);
    if (text.empty()) return false;
    PasteText = std::move(text);
    PasteLength = int32_t(PasteText.size());
    PastePos = 1;
    return true;
}

void PasteEngine::CancelPaste() {
    if (PastePos == 0) return;
    PastePos = 0;
    PasteLength = 0;
    std::string().swap(PasteText);
}

int PasteEngine::PastePump(int interval) {
    if (PastePos == 0 && interval != PasteIdleInterval) interval = PasteIdleInterval;
    const int64_t now = link_.Now();
    if (PastePos == 1) {
        interval = PasteRunInterval;
        PasteStartTime = now;
        PasteLastTime = now;
        lastEscTime_ = now;
        PasteCrSent = false;
        link_.SetPasteLinesPending(0);
    }
    const bool online = link_.LinkState(std::memory_order_acquire) == LinkOnline;
    if (PastePos != 0 && (!online || PastePos > PasteLength)) CancelPaste();
    if (PastePos == 0 || !online) return interval;

    if (now - lastEscTime_ > EditorActiveMs) {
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

    const int32_t limit = baudRate > 120000 ? 40 : 80;
    const size_t start = size_t(PastePos - 1);
    size_t len = 0;
    while (start + len < PasteText.size()) {
        const uint8_t c = uint8_t(PasteText[start + len]);
        ++len;
        if (c == 13) link_.AddPasteLine();
        if (c < 32 || int32_t(len) >= limit) break;
    }
    if (link_.QueueString(std::string_view(PasteText).substr(start, len))) PastePos += int32_t(len);
    PasteLastTime = link_.Now();
}

void PasteEngine::PumpCharacter() {
    const int64_t now = link_.Now();
    if (PasteCrSent && (now - PasteCrTime < CharCrPauseMs ||
                        now - link_.LastRxTime(std::memory_order_relaxed) < CharCrPauseMs))
        return;
    const char c = PasteText[size_t(PastePos - 1)];
    PasteCrSent = c == '\r';
    if (PasteCrSent) PasteCrTime = now;
    if (link_.QueueString(std::string_view(&c, 1))) ++PastePos;
    PasteLastTime = link_.Now();
}

}  // namespace plotwyn
