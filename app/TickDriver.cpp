#include "app/TickDriver.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

#include "station/Station.h"

namespace plotwyn {

namespace {

constexpr int Timer3Interval = 300;
constexpr int Timer4Interval = 300;

}  // namespace

IdleTickPlan PlanIdleTick(int64_t now, int64_t gridMs) {
    const int64_t past = ((now % gridMs) + gridMs) % gridMs;
    if (past <= IdleTickSlackMs) return {gridMs, true};
    return {gridMs - past, false};
}

TickDriver::TickDriver(TickHost& host, int rxNoticeFd, QObject* parent)
    : QObject(parent),
      host_(host),
      timer1_(new QTimer(this)),
      timer3_(new QTimer(this)),
      timer4_(new QTimer(this)),
      reconnectTimer_(new QTimer(this)) {
    timer1_->setTimerType(Qt::PreciseTimer);
    timer1_->setInterval(Timer1Interval);
    connect(timer1_, &QTimer::timeout, this, &TickDriver::Timer1Timer);
    // Bytes that arrive while the tick idles wake the window at once.
    if (rxNoticeFd >= 0) {
        rxNotice_ = new QSocketNotifier(rxNoticeFd, QSocketNotifier::Read, this);
        connect(rxNotice_, &QSocketNotifier::activated, this, &TickDriver::RxNoticed);
    }
    // The 300 ms timers are coarse: Qt puts them on whole tenths of a second, where the idle
    // main tick runs, so they cost no wake-ups of their own.
    timer3_->setTimerType(Qt::CoarseTimer);
    timer3_->setInterval(Timer3Interval);
    connect(timer3_, &QTimer::timeout, this, [this] { host_.Timer3Timer(); });
    timer4_->setTimerType(Qt::CoarseTimer);
    timer4_->setInterval(Timer4Interval);
    connect(timer4_, &QTimer::timeout, this, [this] { host_.Timer4Timer(); });
    reconnectTimer_->setTimerType(Qt::CoarseTimer);
    reconnectTimer_->setInterval(Timer4Interval);
    connect(reconnectTimer_, &QTimer::timeout, this, [this] { host_.ReconnectStep(); });
}

TickDriver::~TickDriver() = default;

int64_t TickDriver::ClockNow() const {
    return clock_ ? clock_->Now() : host_.Now();
}

void TickDriver::Start() {
    started_ = true;
    lastRunAt_ = ClockNow();
    timer1_->start();
    timer3_->start();
    timer4_->start();
    reconnectTimer_->start();
}

void TickDriver::RxNoticed() {
    host_.TakeRxNotice();
    if (!tickIdle_ || !timer1_->isActive()) return;
    ++earlyTickRuns_;
    // The receive and drawing steps only: the countdowns wait for the regular run.
    if (host_.RunReceive(host_.Now())) lastOutputAt_ = ClockNow();
    // Output has begun: the tick takes up its pace, and a flood its usual frames.
    LeaveIdlePace();
}

void TickDriver::RestSlowTimers(bool rest) {
    if (rest == slowTimersResting_ || !started_) return;
    slowTimersResting_ = rest;
    // Only what was stopped here is started again: a transfer stops Timer3 for its own run.
    for (QTimer* t : {timer3_, timer4_, reconnectTimer_}) {
        if (rest)
            t->stop();
        else
            t->start();
    }
}

void TickDriver::LeaveIdlePace() {
    RestSlowTimers(false);
    // The tick idled only while nothing counted down (TickBusy), so a countdown that starts now
    // goes from here: the quiet spell before it is not charged to it.
    lastRunAt_ = ClockNow();
    tickIdle_ = false;
    timer1_->setTimerType(Qt::PreciseTimer);
    timer1_->start(Timer1Interval);
}

void TickDriver::ScheduleNextTick() {
    // A flood leaves the ring empty between the serial thread's passes now and then; idling in
    // those gaps would let each pass's arrival draw a picture of its own, off the frame pace.
    const bool flooding = ClockNow() - lastOutputAt_ < FloodHoldMs;
    if (host_.TickBusy() || flooding || !host_.Settled() || host_.RxPending()) {
        if (tickIdle_ || timer1_->interval() != Timer1Interval) LeaveIdlePace();
        return;
    }
    if (!tickIdle_) host_.ArmRxNotice();
    tickIdle_ = true;
    RestSlowTimers(!host_.SlowTimersHaveWork());
    // Once on the grid the timer stays there: starting it again would lose the place Qt gave
    // it. A run well off a line (a busy loop, a timer restarted after a relayout) plans anew.
    const int64_t grid = host_.Online() ? IdleTickMs : OfflineIdleTickMs;
    const IdleTickPlan plan = PlanIdleTick(host_.Now(), grid);
    if (plan.OnGrid && timer1_->isActive() && timer1_->timerType() == Qt::CoarseTimer &&
        timer1_->interval() == grid)
        return;
    timer1_->setTimerType(plan.OnGrid ? Qt::CoarseTimer : Qt::PreciseTimer);
    timer1_->start(int(plan.Delay));
}

void TickDriver::Timer1Timer() {
    if (SkipThisTick()) return;
    ++tickRuns_;
    const int64_t runStart = host_.Now();
    // The countdowns go by the time since the last run, so a run that comes early, late or not
    // at all (an idle pace, a thinned-out tick) neither shortens nor lengthens them.
    const int64_t now = ClockNow();
    const int interval = int(std::clamp<int64_t>(now - lastRunAt_, 0, 1000));
    lastRunAt_ = now;
    if (host_.RunTick(interval, runStart)) lastOutputAt_ = ClockNow();
    ScheduleNextTick();
}

bool TickDriver::SkipThisTick() {
    // The idle pace is thin already: the loop slept the whole wait before this run, which is
    // not a busy loop, and a skipped run would miss a blink turn.
    if (tickIdle_) return false;
    skipToggle_ = !skipToggle_;
    return host_.Now() - lastIdleTime_ > 100 && skipToggle_;
}

}  // namespace plotwyn
