/*
 * Carries bytes between the user-interface thread and the serial thread and wakes whichever side
 * is waiting. The queue operations share Enqueue and differ in what they do when room is short:
 * refuse, count a drop, hold the string or wait. ReadRxByte and WaitRxByte take received bytes out
 * while window events keep running. Wake-ups follow one order: the state is changed first and the
 * signal sent after it, so a woken thread finds what it was woken for.
 */
#include "link/Link.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "link/Clock.h"

namespace plotwyn {

// eventfd gives -1 on failure, which is why each use of these descriptors tests for it.
Link::Link(const plotwyn::Clock& clock)
    : clock_(&clock),
      serialWakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      rxNoticeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Link::~Link() {
    if (serialWakeFd_ >= 0) close(serialWakeFd_);
    if (rxNoticeFd_ >= 0) close(rxNoticeFd_);
}

namespace {
void Signal(int fd) {
    const uint64_t one = 1;
    // A full counter (never in practice) still leaves the descriptor readable.
    if (fd >= 0) (void)!write(fd, &one, sizeof one);
}
}  // namespace

void Link::ArmRxNotice() {
    // Pairs with RxArrived: both sides write the flag with a read-modify-write, so whichever
    // comes second sees the other's work: the serial thread our request, or we its bytes.
    rxNoticeArmed_.exchange(true);
    // The second exchange lets only one side claim the request, so RxArrived and this call do not
    // both signal for it.
    if (!rxRing_.Empty() && rxNoticeArmed_.exchange(false)) Signal(rxNoticeFd_);
}

void Link::TakeRxNotice() {
    rxNoticeArmed_.store(false);
    uint64_t count = 0;
    if (rxNoticeFd_ >= 0) (void)!read(rxNoticeFd_, &count, sizeof count);
}

void Link::WakeSerial(uint32_t causes) {
    serialWakeCauses_.fetch_or(causes);
    Signal(serialWakeFd_);
}

// The descriptor is emptied before the causes are taken. A cause noted in between leaves at worst
// an extra wake-up with no causes; the other order could swallow its signal and leave it unseen.
uint32_t Link::TakeSerialWake() {
    uint64_t count = 0;
    if (serialWakeFd_ >= 0) (void)!read(serialWakeFd_, &count, sizeof count);
    return serialWakeCauses_.exchange(0);
}

void Link::StartHandshake() {
    pauseCountdown_.store(3);
    WakeSerial(WakePause);
}

// 115200 baud gives 1152 bytes, 9600 gives 96 and is raised to 525, and 4000000 gives 40000 and is
// cut to 16383.
int32_t Link::TxCapFor(int32_t baud) {
    // 10 bits a byte on the line, a tenth of a second of them.
    return std::clamp<int32_t>(baud / 100, 525, TxRingType::Size - 1);
}

void Link::Enqueue(std::string_view s) {
    const int32_t n = int32_t(std::min<size_t>(s.size(), 255));
    int32_t w = txRing_.WriteIndex.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < n; ++i) {
        txRing_.Buffer[w] = uint8_t(s[size_t(i)]);
        w = TxRingType::Wrap(w + 1);
    }
    // Published once, after the copy, so the serial thread sees the whole string or none of it.
    txRing_.WriteIndex.store(w, std::memory_order_release);
    WakeSerial(WakeTxQueued);
}

bool Link::QueueString(std::string_view s) {
    const int32_t n = int32_t(std::min<size_t>(s.size(), 255));
    // A 255-byte string is admitted with up to 270 bytes queued, so at most 525 are queued
    // afterwards, the same as the lowest TxCap.
    if (txRing_.Used() >= n + 16) return false;
    Enqueue(s);
    return true;
}

bool Link::QueueInput(std::string_view s) {
    const int32_t n = int32_t(std::min<size_t>(s.size(), 255));
    if (txRing_.Used() + n <= TxCap()) {
        Enqueue(s);
        return true;
    }
    inputDropped_.fetch_add(1, std::memory_order_relaxed);
    NoteDrop("key or mouse report", s);
    return false;
}

bool Link::QueueReply(std::string_view s) {
    const int32_t n = int32_t(std::min<size_t>(s.size(), 255));
    // While a reply is held, a new one must queue behind it even if it would fit, or it would
    // overtake the older one.
    if (heldCount_ == 0 && txRing_.Used() + n <= TxCap()) {
        Enqueue(s);
        return true;
    }
    if (heldCount_ == 0) heldSince_ = Now();
    if (heldCount_ == heldReplies_.size()) heldReplies_.emplace_back();
    heldReplies_[heldCount_++].assign(s.substr(0, size_t(n)));
    return false;
}

bool Link::RetryHeldReplies() {
    // Replies forgotten because the link went offline are not counted in RepliesDropped.
    if (heldCount_ != 0 && LinkState(std::memory_order_acquire) != LinkOnline) heldCount_ = 0;
    size_t done = 0;
    while (done < heldCount_) {
        const std::string& r = heldReplies_[done];
        if (txRing_.Used() + int32_t(r.size()) <= TxCap()) {
            Enqueue(r);
        } else if (Now() - heldSince_ >= HeldReplyMs) {
            repliesDropped_.fetch_add(1, std::memory_order_relaxed);
            NoteDrop("reply", r);
        } else {
            break;
        }
        ++done;
        // The next one waits from here: it had no chance to go while this one stood first.
        heldSince_ = Now();
    }
    // With A, B and C held and two done, the order becomes C, A, B and the count 1; the slots of A
    // and B are reused by later replies.
    if (done > 0) {
        // Keep the strings' storage: rotate the sent ones to the back.
        std::rotate(heldReplies_.begin(), heldReplies_.begin() + std::ptrdiff_t(done),
                    heldReplies_.begin() + std::ptrdiff_t(heldCount_));
        heldCount_ -= done;
    }
    return heldCount_ == 0;
}

void Link::DropHeldReplies() {
    heldCount_ = 0;
}

bool Link::QueueWaiting(std::string_view s, int64_t timeoutMs) {
    const int32_t n = int32_t(std::min<size_t>(s.size(), 255));
    const int64_t t0 = Now();
    // Same room test as QueueString. It is repeated after each round of events, since those may
    // queue bytes or close the port.
    while (txRing_.Used() >= n + 16) {
        if (Since(t0) > timeoutMs || LinkState(std::memory_order_acquire) != LinkOnline)
            return false;
        ProcessMessages();
        Sleep(std::min<int64_t>(IdleSlice, timeoutMs));
    }
    Enqueue(s);
    return true;
}

// Callers raise their counter first, so the totals printed include this drop. Control bytes are
// written in hexadecimal, ESC as <1B>, so the dropped string cannot act on the console.
void Link::NoteDrop(const char* what, std::string_view s) {
    if (DiagMode(std::memory_order_relaxed) == Diagnostics::Off) return;
    std::string line = "\x1b[41mTX full: ";
    line += what;
    line += " dropped (";
    for (unsigned char c : s) {
        if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            line += hex;
        } else {
            line += char(c);
        }
    }
    line += ")\x1b[0m  replies dropped " + std::to_string(RepliesDropped()) +
            ", keys/reports dropped " + std::to_string(InputDropped()) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

bool Link::ReadRxByte(uint8_t& b, int64_t timeoutMs) {
    b = 0;
    const int64_t t0 = Now();
    // A timeout of 0 skips the event pump and takes only a byte that is already there.
    if (timeoutMs != 0) {
        while (rxRing_.Empty()) {
            const int64_t left = timeoutMs - Since(t0);
            if (left < 0) break;
            ProcessMessages();
            // Events may have changed the ring, so it is tested again. The extra millisecond
            // matters when left is 0: WaitForRx returns at once for 0, and the loop would spin
            // until the clock moved on.
            if (rxRing_.Empty()) IdleWait(std::min(IdleSlice, left + 1));
        }
    }
    return rxRing_.Pop(b);
}

bool Link::WaitRxByte(uint8_t want, int64_t timeoutMs) {
    const int64_t t0 = Now();
    for (;;) {
        ProcessMessages();
        // Checked before each byte is taken, so a steady stream of other bytes cannot stretch the
        // wait past the timeout.
        const int64_t left = timeoutMs - Since(t0);
        if (left < 0) return false;
        uint8_t b = 0;
        if (rxRing_.Pop(b)) {
            if (b == want) return true;
            continue;
        }
        IdleWait(std::min(IdleSlice, left + 1));
    }
}

void Link::RxFlush() {
    rxRing_.ReadIndex.store(rxRing_.WriteIndex.load(std::memory_order_acquire),
                            std::memory_order_release);
}

void Link::FlushRings() {
    if (serialThreadRunning_.load()) {
        // Set before the handshake starts, so a pass begun during the count-down already finds the
        // flag.
        serialPause_.store(1);
        StartHandshake();
        const int64_t t0 = Now();
        while (pauseCountdown_.load() != 0 && Since(t0) <= 300) {
            ProcessMessages();
            SleepMs(1);
        }
    }
    RxFlush();
    DropHeldReplies();
    // The transmit ring is emptied by moving the producer's own index back to ReadIndex, which the
    // serial thread moves as it sends; hence the pause.
    txRing_.WriteIndex.store(txRing_.ReadIndex.load(std::memory_order_acquire),
                             std::memory_order_release);
    serialPause_.store(0);
    WakeSerial(WakePause);
}

int Link::RxFillPercent() const {
    // 131072 bytes held gives 50.
    return std::min(99, int(int64_t(rxRing_.Used()) * 100 / RxRingSize));
}

void Link::RxArrived() {
    // Pairs with ArmRxNotice and with the waiters' count-then-test: either they see the new
    // bytes or we see them. The flag and the count are read with read-modify-writes, which
    // follow the bytes' publication and read the latest value (a fence before plain loads
    // would do too, but ThreadSanitizer cannot follow fences).
    if (rxNoticeArmed_.exchange(false)) Signal(rxNoticeFd_);
    // With no waiter the lock is skipped. Otherwise, taking and releasing it lets a waiter that
    // has just found the ring empty reach its sleep, so the notification is not lost.
    if (rxWaiters_.fetch_add(0, std::memory_order_seq_cst) == 0) return;
    { std::lock_guard<std::mutex> lock(rxWaitLock_); }
    rxWake_.notify_all();
}

void LinkHost::IdleWait(Link& link, int64_t ms) {
    link.WaitForRx(ms);
}

void Link::WaitForRx(int64_t ms) {
    if (ms <= 0) return;
    // Counted before the ring is tested, so RxArrived either sees this waiter or has already
    // published bytes that the test finds.
    rxWaiters_.fetch_add(1);
    {
        std::unique_lock<std::mutex> lock(rxWaitLock_);
        rxWake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !rxRing_.Empty(); });
    }
    rxWaiters_.fetch_sub(1);
}

// A newer report replaces one not yet taken. All fields change under one lock, so a reader never
// gets the number of one report with the text of another.
void Link::SetPendingError(int32_t number, std::string text, std::array<int32_t, 4> args,
                           int32_t systemError) {
    std::lock_guard<std::mutex> lock(linkLock_);
    pendingError_.Number = number;
    pendingError_.Text = std::move(text);
    pendingError_.Args = args;
    pendingError_.SystemError = systemError;
}

}  // namespace plotwyn
