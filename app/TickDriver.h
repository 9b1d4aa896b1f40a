#pragma once
#include <QObject>
#include <cstdint>

class QSocketNotifier;
class QTimer;

namespace plotwyn {

class Clock;

/// The idle main tick runs on every IdleTickMs of the tick count: the modem lines and the stall
/// mark have no event, and every change of the status row is to show within 100 ms. Each run
/// refreshes both age labels, so two labels that turn at different moments cost one wake-up
/// and one repaint; the blink phases (every 250 ms) show on the next run, at most 50 ms late.
inline constexpr int64_t IdleTickMs = 100;
/// How far past a line of that grid the tick may start its repeating idle timer: Qt lets a
/// coarse timer move by 5 % of its interval to meet a round time, so a timer started this
/// close to a line runs on the lines from then on, in the same wake-ups as the window's
/// 300 ms timers, which Qt puts on those lines too.
inline constexpr int64_t IdleTickSlackMs = 3;

/// Offline nothing in the status row changes by itself (no ages, no modem lines, no stall
/// mark while the serial thread waits for a port): only the cursor block's blink, which shows
/// and hides on every 500 ms of the tick count, so the idle tick runs on those.
inline constexpr int64_t OfflineIdleTickMs = 500;

struct IdleTickPlan {
    /// Milliseconds until the next run.
    int64_t Delay;
    /// True: a repeating coarse timer of the grid's interval that Qt keeps on the grid. False:
    /// one precise wait that ends just after the next line, where the plan is made again.
    bool OnGrid;
};
/// The idle tick's next run, from `now`, on a grid of `gridMs` (IdleTickMs or
/// OfflineIdleTickMs).
IdleTickPlan PlanIdleTick(int64_t now, int64_t gridMs = IdleTickMs);

/// What the tick driver asks of the window: the steps of a run, and the facts that set the pace.
class TickHost {
  public:
    virtual ~TickHost() = default;
    /// The tick count (monotonic milliseconds): the idle grid and the busy loop go by it.
    virtual int64_t Now() const = 0;
    /// One regular run of the main tick's steps, `interval` ms after the last one; `runStart`
    /// is the tick count at its start. True when it took received bytes.
    virtual bool RunTick(int interval, int64_t runStart) = 0;
    /// The receive and drawing steps alone, for bytes that arrived while the tick idled (the
    /// countdowns wait for the regular run). True when it took received bytes.
    virtual bool RunReceive(int64_t runStart) = 0;
    /// Something counts down or moves (a fade, a box, a paste, a transfer, ...): full pace.
    virtual bool TickBusy() const = 0;
    /// The picture has shown all it has (no frame waits).
    virtual bool Settled() const = 0;
    /// Connected: the idle tick keeps the status row's 100 ms, offline the blink's 500 ms.
    virtual bool Online() const = 0;
    /// Received bytes wait to be taken.
    virtual bool RxPending() const = 0;
    /// Asks for a notice when bytes arrive, and takes one that came.
    virtual void ArmRxNotice() = 0;
    virtual void TakeRxNotice() = 0;
    /// The 300 ms timers have something to do (see TickDriver::RestSlowTimers).
    virtual bool SlowTimersHaveWork() const = 0;
    /// The 300 ms timers' runs: transfers and the paste pump, error reports and the device
    /// check, waiting for a lost board.
    virtual void Timer3Timer() = 0;
    virtual void Timer4Timer() = 0;
    virtual void ReconnectStep() = 0;
};

/// The window's pacing: the main tick (Timer1) at 15 ms while anything moves and on a slower
/// grid while it idles, woken at once by arriving bytes; the 300 ms timers (Timer3, Timer4,
/// ReconnectTimer), which rest while the tick idles with nothing for them to do.
class TickDriver : public QObject {
    Q_OBJECT
  public:
    /// `rxNoticeFd` becomes readable when bytes arrive after ArmRxNotice (-1: no notice).
    TickDriver(TickHost& host, int rxNoticeFd, QObject* parent = nullptr);
    ~TickDriver() override;

    /// The main tick's pace while anything moves.
    static constexpr int Timer1Interval = 15;

    QTimer* Timer1() const { return timer1_; }
    QTimer* Timer3() const { return timer3_; }
    QTimer* Timer4() const { return timer4_; }
    /// Waiting for a lost board, on a timer of its own: an error box holding up Timer4 does
    /// not hold up the reconnect.
    QTimer* ReconnectTimer() const { return reconnectTimer_; }

    /// Starts the four timers; the countdowns go from now.
    void Start();
    /// The main tick (Timer1): the pacing around one run of the host's steps.
    void Timer1Timer();
    /// Bytes arrived while the tick idled: its receive and drawing steps run at once, and the
    /// tick takes up its 15 ms pace again.
    void RxNoticed();
    /// Back to the 15 ms pace from the idle one.
    void LeaveIdlePace();

    /// The tick idles: it runs at a slower pace and arriving bytes wake it (RxNoticed).
    bool TickIdle() const { return tickIdle_; }
    /// Regular runs of the main tick so far, and early ones started by arriving bytes.
    int64_t TickRuns() const { return tickRuns_; }
    int64_t EarlyTickRuns() const { return earlyTickRuns_; }

    /// The event loop went idle at `at` (tick count): while it has not for a while, the tick
    /// runs only every second time.
    void SetLastIdleTime(int64_t at) { lastIdleTime_ = at; }
    int64_t LastIdleTime() const { return lastIdleTime_; }
    /// The clock the countdowns go by in place of the tick count (tests step it; null: the
    /// tick count); it must outlive the driver.
    void SetClock(const Clock* clock) { clock_ = clock; }

  private:
    int64_t ClockNow() const;
    /// While the event loop has not been idle for a while only every second tick works;
    /// true when this one is skipped.
    bool SkipThisTick();
    /// The pace of the next run: 15 ms while anything moves, slower while the window idles
    /// (every status-row change still shows within 100 ms), with arriving bytes waking it.
    void ScheduleNextTick();
    /// Offline with nothing for them to do (no pending report, no reconnecting, no paste or
    /// transfer), the 300 ms timers rest while the tick idles, so they do not wake the thread
    /// between its runs; the tick starts them again as soon as they have work.
    void RestSlowTimers(bool rest);

    TickHost& host_;
    const Clock* clock_ = nullptr;
    QTimer* timer1_;
    QTimer* timer3_;
    QTimer* timer4_;
    QTimer* reconnectTimer_;
    QSocketNotifier* rxNotice_ = nullptr;
    bool started_ = false;
    bool tickIdle_ = false;
    bool slowTimersResting_ = false;
    bool skipToggle_ = false;
    int64_t lastIdleTime_ = 0;
    /// The clock at the last regular run: the countdowns go by the time since.
    int64_t lastRunAt_ = 0;
    /// When a run of the tick last took received bytes.
    int64_t lastOutputAt_ = 0;
    /// The tick keeps its pace this long after output, through the gaps between the serial
    /// thread's passes in a flood (one pass every 20 ms or so); typed keys' echoes, further
    /// apart, still find the tick idle and show at once.
    static constexpr int64_t FloodHoldMs = 45;
    int64_t tickRuns_ = 0;
    int64_t earlyTickRuns_ = 0;
};

}  // namespace plotwyn
