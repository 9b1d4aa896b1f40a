#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "link/ByteRing.h"
#include "link/Codes.h"

namespace plotwyn {

/// The one pending error report; Number ErrorNone means none. Guarded by Link::LinkLock.
struct PendingErrorRecord {
    int32_t Number = ErrorNone;
    std::string Text;
    std::array<int32_t, 4> Args{};
    /// The errno of the failed device call, for explaining a port that would not open.
    int32_t SystemError = 0;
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
    Link();
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    RxRingType RxRing;
    TxRingType TxRing;

    std::atomic<int32_t> LinkState{LinkOffline};
    std::atomic<int32_t> PortHandle{-1};

    /// Guards PendingError, PortName and BaudRate.
    std::mutex LinkLock;
    PendingErrorRecord PendingError;
    std::string PortName;
    int32_t BaudRate = 0;
    std::string PortLine = "8-N-1";

    /// The last successful open, remembered for the connect dialog and the hot-key reconnect
    /// (persisted by the settings). User-interface thread only.
    std::string LastPortName;
    int32_t LastBaudRate = 0;
    std::string LastPortLine = "8-N-1";

    std::atomic<int64_t> ThreadPassTime{0};
    std::atomic<int64_t> LastRxTime{0};
    std::atomic<int64_t> LastTxTime{0};
    std::atomic<int64_t> ConnectTime{0};
    std::atomic<uint8_t> InRead{0};
    std::atomic<uint8_t> InWrite{0};
    /// The device call the serial side is in (DeviceCallCode).
    std::atomic<int32_t> DeviceCall{DeviceCallNone};

    std::atomic<uint8_t> SerialPause{0};
    std::atomic<uint8_t> PauseCountdown{0};
    /// Set while a serial thread serves the rings; without one, nothing needs quiescing.
    std::atomic<bool> SerialThreadRunning{false};

    std::atomic<int32_t> PasteLinesPending{0};
    std::atomic<Diagnostics> DiagMode{Diagnostics::Off};

    /// Pumps window events while the user-interface thread waits (no-op by default).
    std::function<void()> ProcessMessages;
    /// Sleeps while QueueString waits for room; replaceable so tests can run without delay.
    std::function<void(int64_t)> Sleep;
    /// The clock the waits measure their timeouts with (TickCount unless replaced).
    std::function<int64_t()> Now;
    /// Between rounds of events, waits up to the given milliseconds for received bytes, so a
    /// waiting transfer does not spin a core. By default it sleeps until the serial thread
    /// adds bytes (RxArrived) or the time is up; tests replace it along with Now.
    std::function<void(int64_t)> IdleWait;

    /// Calls of QueueString so far (user-interface thread). The receive pump looks at it to
    /// notice a reply, which may have waited for room to send.
    uint32_t QueueCalls = 0;

    /// Queues at most 255 bytes for sending. Admitted only while fewer than n + 16 bytes are
    /// queued; waits up to about 200 ms for that, then drops the string and returns false.
    bool QueueString(std::string_view s);

    /// Queues a reply to the board (ACK, cursor report, graphics size) as QueueString does,
    /// except that the replies of one main tick share a single wait for room: once a reply has
    /// waited, later ones in the same tick are dropped at once (false) while TxRing is still
    /// too full to admit them. A board that does not read thus costs a tick one wait, not one
    /// per reply.
    bool QueueReply(std::string_view s);
    /// A new main tick: the next reply may wait for room again.
    void BeginTick() {
        replyWaited_ = false;
        replyWaitMs_ = 0;
    }
    /// A reply of this tick had to wait for room.
    bool ReplyWaited() const { return replyWaited_; }
    /// Milliseconds this tick's reply spent waiting for room (by Now's clock).
    int64_t ReplyWaitMs() const { return replyWaitMs_; }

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
    int64_t Since(int64_t t0) const { return Now() - t0; }

    int serialWakeFd_ = -1;
    int rxNoticeFd_ = -1;
    std::atomic<bool> rxNoticeArmed_{false};
    std::atomic<uint32_t> serialWakeCauses_{0};

    bool replyWaited_ = false;
    int64_t replyWaitMs_ = 0;
    std::mutex rxWaitLock_;
    std::condition_variable rxWake_;
    std::atomic<int32_t> rxWaiters_{0};
};

}  // namespace plotwyn
