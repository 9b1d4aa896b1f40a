#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/ByteRing.h"
#include "link/CaptureTap.h"
#include "link/Codes.h"
#include "link/LinkHost.h"

namespace plotwyn {

/// The one pending error report; Number ErrorNone means none.
struct PendingErrorRecord {
    int32_t Number = ErrorNone;
    std::string Text;
    std::array<int32_t, 4> Args{};
    /// The errno of the failed device call, for explaining a port that would not open.
    int32_t SystemError = 0;
};

/// A port's name, rate and line settings ("8-N-1" style).
struct PortFacts {
    std::string Name;
    int32_t Baud = 0;
    std::string Line = "8-N-1";
};

/// Link states; no other value is ever stored.
enum : int32_t { LinkOffline = 0, LinkOnline = 2 };

/// What goes to standard output for diagnosis.
enum class Diagnostics : int32_t {
    Off = 0,
    /// The serial thread dumps the bytes it receives.
    ReceivedData = 1,
    /// The escape and graphics interpreters write a PASS or FAIL line per sequence and command.
    Sequences = 2,
};

/// Why the serial thread was woken; a wake-up may carry several.
enum SerialWakeCause : uint32_t {
    /// Bytes were queued in TxRing.
    WakeTxQueued = 1,
    /// The pause flag or the handshake count-down was set or cleared: someone waits for it.
    WakePause = 2,
    /// The port was opened or is being closed.
    WakePort = 4,
    /// The thread is asked to end.
    WakeStop = 8,
};

/// Everything shared between the user-interface thread and the serial thread: the two rings,
/// the link state, the open port's description, the time stamps and busy markers, the pause
/// handshake and the pending error. The user-interface side operations on the rings live here
/// too (QueueString, ReadRxByte, WaitRxByte, the flushes).
class Link {
  public:
    /// A link whose time stamps, ages and timeouts go by `clock`, which must outlive it.
    explicit Link(const Clock& clock = SystemClock());
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    /// The received bytes, filled by the serial thread.
    RxRingType& RxRing() { return rxRing_; }
    const RxRingType& RxRing() const { return rxRing_; }
    /// The bytes queued for sending, drained by the serial thread.
    TxRingType& TxRing() { return txRing_; }
    const TxRingType& TxRing() const { return txRing_; }
    /// Where the serial thread hands received bytes while a raw capture runs.
    CaptureTap& Capture() { return capture_; }

    // Every atomic below is read and written with the memory order the caller names; the
    // default is the sequentially consistent one of a plain load or store.

    /// LinkOffline or LinkOnline.
    int32_t LinkState(std::memory_order order = std::memory_order_seq_cst) const {
        return linkState_.load(order);
    }
    void SetLinkState(int32_t state, std::memory_order order = std::memory_order_seq_cst) {
        linkState_.store(state, order);
    }
    /// Sets the state and returns the one it replaces.
    int32_t ExchangeLinkState(int32_t state, std::memory_order order = std::memory_order_seq_cst) {
        return linkState_.exchange(state, order);
    }

    /// The open port's descriptor, -1 while none is open.
    int32_t PortHandle(std::memory_order order = std::memory_order_seq_cst) const {
        return portHandle_.load(order);
    }
    void SetPortHandle(int32_t fd) { portHandle_.store(fd); }
    /// Takes the descriptor away (leaving -1) and returns it; whoever takes it closes it.
    int32_t TakePortHandle() { return portHandle_.exchange(-1); }
    /// Takes the descriptor away only if it is still `fd`; true if this call took it.
    bool TakePortHandleIf(int32_t fd) { return portHandle_.compare_exchange_strong(fd, -1); }

    /// The open port's name, rate and line settings (empty name and rate 0 while none is
    /// open). Any thread.
    PortFacts Port() const {
        std::lock_guard<std::mutex> lock(linkLock_);
        return port_;
    }
    std::string PortName() const {
        std::lock_guard<std::mutex> lock(linkLock_);
        return port_.Name;
    }
    int32_t BaudRate() const {
        std::lock_guard<std::mutex> lock(linkLock_);
        return port_.Baud;
    }
    std::string PortLine() const {
        std::lock_guard<std::mutex> lock(linkLock_);
        return port_.Line;
    }
    /// A port was opened: records its facts.
    void SetPort(const PortFacts& port) {
        std::lock_guard<std::mutex> lock(linkLock_);
        port_ = port;
        txCap_.store(TxCapFor(port.Baud), std::memory_order_relaxed);
    }
    /// The port is gone: clears its name and rate and returns the name it had.
    std::string ForgetPort() {
        std::lock_guard<std::mutex> lock(linkLock_);
        std::string name = std::move(port_.Name);
        port_.Name.clear();
        port_.Baud = 0;
        txCap_.store(TxCapFor(0), std::memory_order_relaxed);
        return name;
    }

    /// The last successful open, remembered for the connect dialog and the hot-key reconnect
    /// (persisted by the settings).
    PortFacts LastPort() const {
        std::lock_guard<std::mutex> lock(linkLock_);
        return lastPort_;
    }
    std::string LastPortName() const { return LastPort().Name; }
    int32_t LastBaudRate() const { return LastPort().Baud; }
    std::string LastPortLine() const { return LastPort().Line; }
    void SetLastPort(const PortFacts& port) {
        std::lock_guard<std::mutex> lock(linkLock_);
        lastPort_ = port;
        lastBaudStored_ = false;
    }
    void SetLastPortName(std::string name) {
        std::lock_guard<std::mutex> lock(linkLock_);
        lastPort_.Name = std::move(name);
    }
    void SetLastBaudRate(int32_t baud) {
        std::lock_guard<std::mutex> lock(linkLock_);
        lastPort_.Baud = baud;
        lastBaudStored_ = false;
    }
    /// Whether the last rate is the one read from the settings file, not set since by an open
    /// or the command line. A driver that refuses such a rate gets 38400 instead (the file may
    /// come from a machine with another adapter), where a rate asked for now is refused.
    bool LastBaudStored() const {
        std::lock_guard<std::mutex> lock(linkLock_);
        return lastBaudStored_;
    }
    void SetLastBaudStored(bool stored) {
        std::lock_guard<std::mutex> lock(linkLock_);
        lastBaudStored_ = stored;
    }
    void SetLastPortLine(std::string line) {
        std::lock_guard<std::mutex> lock(linkLock_);
        lastPort_.Line = std::move(line);
    }

    /// The lock files written for the open port, for whoever closes it to remove.
    void SetPortLockFiles(std::vector<std::string> files) {
        std::lock_guard<std::mutex> lock(linkLock_);
        portLockFiles_ = std::move(files);
    }
    std::vector<std::string> TakePortLockFiles() {
        std::lock_guard<std::mutex> lock(linkLock_);
        return std::exchange(portLockFiles_, {});
    }

    /// A copy of the pending error report. Any thread.
    PendingErrorRecord PendingError() const {
        std::lock_guard<std::mutex> lock(linkLock_);
        return pendingError_;
    }
    /// The pending report's number; ErrorNone when there is none. Any thread.
    int32_t PendingErrorNumber() const {
        std::lock_guard<std::mutex> lock(linkLock_);
        return pendingError_.Number;
    }
    /// Takes the pending report away, leaving none (Number ErrorNone when there was none).
    PendingErrorRecord TakePendingError() {
        std::lock_guard<std::mutex> lock(linkLock_);
        return std::exchange(pendingError_, PendingErrorRecord{});
    }
    /// Drops the pending report if `drop(report)` says so; true if it was dropped.
    template <class Predicate>
    bool DropPendingErrorIf(Predicate drop) {
        std::lock_guard<std::mutex> lock(linkLock_);
        if (!drop(static_cast<const PendingErrorRecord&>(pendingError_))) return false;
        pendingError_ = PendingErrorRecord{};
        return true;
    }

    /// When the serial thread last began a pass.
    int64_t ThreadPassTime(std::memory_order order = std::memory_order_seq_cst) const {
        return threadPassTime_.load(order);
    }
    void SetThreadPassTime(int64_t t, std::memory_order order = std::memory_order_seq_cst) {
        threadPassTime_.store(t, order);
    }
    /// When bytes were last received.
    int64_t LastRxTime(std::memory_order order = std::memory_order_seq_cst) const {
        return lastRxTime_.load(order);
    }
    void SetLastRxTime(int64_t t, std::memory_order order = std::memory_order_seq_cst) {
        lastRxTime_.store(t, order);
    }
    /// When bytes were last sent.
    int64_t LastTxTime(std::memory_order order = std::memory_order_seq_cst) const {
        return lastTxTime_.load(order);
    }
    void SetLastTxTime(int64_t t, std::memory_order order = std::memory_order_seq_cst) {
        lastTxTime_.store(t, order);
    }
    /// When the port was opened.
    int64_t ConnectTime(std::memory_order order = std::memory_order_seq_cst) const {
        return connectTime_.load(order);
    }
    void SetConnectTime(int64_t t, std::memory_order order = std::memory_order_seq_cst) {
        connectTime_.store(t, order);
    }

    /// Set while the serial side is inside a read or a write of the port.
    uint8_t InRead(std::memory_order order = std::memory_order_seq_cst) const {
        return inRead_.load(order);
    }
    void SetInRead(uint8_t on, std::memory_order order = std::memory_order_seq_cst) {
        inRead_.store(on, order);
    }
    uint8_t InWrite(std::memory_order order = std::memory_order_seq_cst) const {
        return inWrite_.load(order);
    }
    void SetInWrite(uint8_t on, std::memory_order order = std::memory_order_seq_cst) {
        inWrite_.store(on, order);
    }
    /// The device call the serial side is in (DeviceCallCode).
    int32_t DeviceCall(std::memory_order order = std::memory_order_seq_cst) const {
        return deviceCall_.load(order);
    }
    void SetDeviceCall(int32_t call, std::memory_order order = std::memory_order_seq_cst) {
        deviceCall_.store(call, order);
    }

    /// While set, the serial thread leaves the rings alone.
    uint8_t SerialPause() const { return serialPause_.load(); }
    void SetSerialPause(uint8_t on) { serialPause_.store(on); }
    /// The quiesce handshake's count-down (StartHandshake); 0 once it is over.
    uint8_t PauseCountdown() const { return pauseCountdown_.load(); }
    /// Serial thread: counts the handshake down by one, stopping at 0.
    void CountDownPause() {
        uint8_t c = pauseCountdown_.load();
        while (c > 0 && !pauseCountdown_.compare_exchange_weak(c, uint8_t(c - 1))) {
        }
    }
    /// Set while a serial thread serves the rings; without one, nothing needs quiescing.
    bool SerialThreadRunning() const { return serialThreadRunning_.load(); }
    void SetSerialThreadRunning(bool on) { serialThreadRunning_.store(on); }

    /// Pasted lines sent whose echo has not come back yet.
    int32_t PasteLinesPending(std::memory_order order = std::memory_order_seq_cst) const {
        return pasteLinesPending_.load(order);
    }
    void SetPasteLinesPending(int32_t n) { pasteLinesPending_.store(n); }
    /// A pasted line went out.
    void AddPasteLine() { pasteLinesPending_.fetch_add(1); }
    /// Serial thread: a pasted line's echo came back; counts down by one, stopping at 0.
    void PasteLineEchoed() {
        int32_t p = pasteLinesPending_.load();
        while (p > 0 && !pasteLinesPending_.compare_exchange_weak(p, p - 1)) {
        }
    }

    /// What goes to standard output for diagnosis.
    Diagnostics DiagMode(std::memory_order order = std::memory_order_seq_cst) const {
        return diagMode_.load(order);
    }
    void SetDiagMode(Diagnostics mode, std::memory_order order = std::memory_order_seq_cst) {
        diagMode_.store(mode, order);
    }

    /// Replaces the waits' event pump, sleep and idle wait; nullptr restores the
    /// defaults. The host must outlive its use here.
    void SetHost(LinkHost* host) { host_ = host ? host : &defaultHost_; }
    /// The host in use (the defaults unless SetHost replaced them).
    LinkHost& Host() const { return *host_; }
    /// Pumps window events while the user-interface thread waits.
    void ProcessMessages() { host_->ProcessMessages(); }
    /// Sleeps between rounds of events while QueueWaiting waits for room.
    void Sleep(int64_t ms) { host_->Sleep(ms); }
    /// The program's clock, which the link's time stamps and the waits' timeouts go by; safe
    /// from any thread.
    const plotwyn::Clock& Clock() const { return *clock_; }
    /// Its monotonic reading, and the milliseconds since the reading `t0`.
    int64_t Now() const { return clock_->Now(); }
    int64_t Since(int64_t t0) const { return Now() - t0; }
    /// Waits up to `ms` milliseconds for received bytes (see LinkHost::IdleWait).
    void IdleWait(int64_t ms) { host_->IdleWait(*this, ms); }

    /// Queues at most 255 bytes for sending, never waiting: admitted only while fewer than
    /// n + 16 bytes are queued, otherwise dropped (false). The paste uses it: it tries again on
    /// its next timer event.
    bool QueueString(std::string_view s);

    /// The most bytes a key, a mouse report or a reply may find queued, itself included: what
    /// the line carries in 100 ms at the open port's rate, at least 525 and at most what
    /// TxRing holds. A Ctrl+C thus never waits behind more than about 100 ms of line time.
    int32_t TxCap() const { return txCap_.load(std::memory_order_relaxed); }
    /// The cap for a rate in baud (10 bits a byte).
    static int32_t TxCapFor(int32_t baud);

    /// Queues a key's or a mouse report's bytes whole if they fit under TxCap, never waiting;
    /// otherwise drops them and counts the drop (InputDropped).
    bool QueueInput(std::string_view s);

    /// Queues a reply to the board (ACK, cursor report, graphics size) whole if it fits under
    /// TxCap and no earlier reply is held. Otherwise the reply is held, in order behind any
    /// held already, and false returned: the receive pump stops at it, so the bytes behind it
    /// wait in RxRing (RetryHeldReplies).
    bool QueueReply(std::string_view s);
    /// A reply waits for room; the receive pump takes nothing more until it has gone.
    bool ReplyHeld() const { return heldCount_ != 0; }
    /// Queues the held replies that fit now, oldest first. One that has found no room for
    /// HeldReplyMs is dropped and counted (RepliesDropped); the next then has as long. True
    /// when none is held any more. User-interface thread, like the other queue operations.
    bool RetryHeldReplies();
    /// Forgets the held replies (the link went offline or the rings were flushed).
    void DropHeldReplies();
    /// How long a reply may wait for room before it is dropped.
    static constexpr int64_t HeldReplyMs = 200;

    /// Queues XMODEM's blocks and control bytes: waits for QueueString's room, letting window
    /// events run, up to `timeoutMs`; false when the room never came (nothing was queued).
    bool QueueWaiting(std::string_view s, int64_t timeoutMs = HeldReplyMs);

    /// Replies dropped after waiting HeldReplyMs for room, and keys and mouse reports dropped
    /// over TxCap, since the link was made.
    int64_t RepliesDropped() const { return repliesDropped_.load(std::memory_order_relaxed); }
    int64_t InputDropped() const { return inputDropped_.load(std::memory_order_relaxed); }

    /// Takes one received byte, pumping events while waiting up to `timeoutMs`.
    bool ReadRxByte(uint8_t& b, int64_t timeoutMs);

    /// Consumes received bytes until `want` is taken (true) or `timeoutMs` runs out (false).
    bool WaitRxByte(uint8_t want, int64_t timeoutMs);

    /// Discards everything held in RxRing.
    void RxFlush();

    /// Discards everything held in both rings, with the serial thread paused.
    void FlushRings();

    /// RxRing fill level in percent, 0..99.
    int RxFillPercent() const;

    /// Records an error report for the error timer to show; the one way to record one. Any
    /// thread.
    void SetPendingError(int32_t number, std::string text = {}, std::array<int32_t, 4> args = {},
                         int32_t systemError = 0);

    /// Wakes the serial thread from its wait, noting why (SerialWakeCause bits). Any thread.
    void WakeSerial(uint32_t causes);
    /// Serial thread: the descriptor its wait watches for WakeSerial.
    int SerialWakeFd() const { return serialWakeFd_; }
    /// Serial thread: empties the wake-up descriptor and returns the causes noted since the last
    /// call.
    uint32_t TakeSerialWake();
    /// Starts the quiesce handshake: the serial thread counts it down once per pass or wait;
    /// at 0, the pass that was running when it started has ended.
    void StartHandshake();

    /// Serial thread: bytes were added to RxRing; wakes a user-interface wait for them, and
    /// signals RxNoticeFd when the window asked for it.
    void RxArrived();
    /// The descriptor the window watches to hear of received bytes while it idles.
    int RxNoticeFd() const { return rxNoticeFd_; }
    /// User-interface thread: asks to hear, through RxNoticeFd, of the next bytes to arrive. If
    /// RxRing holds bytes already, the descriptor is signalled at once.
    void ArmRxNotice();
    /// User-interface thread: empties RxNoticeFd and withdraws the request.
    void TakeRxNotice();
    /// Sleeps up to `ms` or until RxRing holds bytes, whichever comes first.
    void WaitForRx(int64_t ms);

  private:
    // Milliseconds between rounds of events while a wait finds nothing to read.
    static constexpr int64_t IdleSlice = 5;

    RxRingType rxRing_;
    TxRingType txRing_;
    CaptureTap capture_;

    std::atomic<int32_t> linkState_{LinkOffline};
    std::atomic<int32_t> portHandle_{-1};

    /// Guards port_, lastPort_, lastBaudStored_, portLockFiles_ and pendingError_.
    mutable std::mutex linkLock_;
    PortFacts port_;
    PortFacts lastPort_;
    bool lastBaudStored_ = false;
    std::vector<std::string> portLockFiles_;
    PendingErrorRecord pendingError_;

    std::atomic<int64_t> threadPassTime_{0};
    std::atomic<int64_t> lastRxTime_{0};
    std::atomic<int64_t> lastTxTime_{0};
    std::atomic<int64_t> connectTime_{0};
    std::atomic<uint8_t> inRead_{0};
    std::atomic<uint8_t> inWrite_{0};
    std::atomic<int32_t> deviceCall_{DeviceCallNone};

    std::atomic<uint8_t> serialPause_{0};
    std::atomic<uint8_t> pauseCountdown_{0};
    std::atomic<bool> serialThreadRunning_{false};

    std::atomic<int32_t> pasteLinesPending_{0};
    std::atomic<Diagnostics> diagMode_{Diagnostics::Off};

    const plotwyn::Clock* clock_;
    LinkHost defaultHost_;
    LinkHost* host_ = &defaultHost_;

    int serialWakeFd_ = -1;
    int rxNoticeFd_ = -1;
    std::atomic<bool> rxNoticeArmed_{false};
    std::atomic<uint32_t> serialWakeCauses_{0};

    /// Room for the bytes a key, report or reply may find queued (TxCap).
    std::atomic<int32_t> txCap_{TxCapFor(0)};
    /// Replies waiting for room, oldest first: the first heldCount_ of heldReplies_ (kept, not
    /// freed, so a board that stops reading costs no allocation per reply after the first).
    std::vector<std::string> heldReplies_;
    size_t heldCount_ = 0;
    /// When the oldest held reply began to wait.
    int64_t heldSince_ = 0;
    std::atomic<int64_t> repliesDropped_{0};
    std::atomic<int64_t> inputDropped_{0};
    /// Notes a drop on standard output while diagnostics are on.
    void NoteDrop(const char* what, std::string_view s);
    /// Copies `s` (at most 255 bytes, as every queue operation) into TxRing; the caller has
    /// checked the room.
    void Enqueue(std::string_view s);
    std::mutex rxWaitLock_;
    std::condition_variable rxWake_;
    std::atomic<int32_t> rxWaiters_{0};
};

}  // namespace plotwyn
