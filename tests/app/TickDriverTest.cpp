// The tick driver's pacing against a stand-in window: the idle grid, the busy pace and the
// hold after output, the 300 ms timers resting and waking, the runs woken by arriving bytes.
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

#include "app/TickDriver.h"

using namespace plotwyn;

namespace {

struct FakeTickHost : TickHost {
    int64_t Now() const override { return now; }
    bool RunTick(int interval, int64_t) override {
        intervals.push_back(interval);
        return output;
    }
    bool RunReceive(int64_t) override {
        ++receives;
        return output;
    }
    bool TickBusy() const override { return busy; }
    bool Settled() const override { return settled; }
    bool Online() const override { return online; }
    bool RxPending() const override { return rxPending; }
    void ArmRxNotice() override { ++armed; }
    void TakeRxNotice() override { ++taken; }
    bool SlowTimersHaveWork() const override { return slowWork; }
    void Timer3Timer() override {}
    void Timer4Timer() override {}
    void ReconnectStep() override {}

    int64_t now = 1000000;
    bool output = false, busy = false, settled = true, online = false, rxPending = false;
    bool slowWork = false;
    std::vector<int> intervals;
    int receives = 0, armed = 0, taken = 0;
};

class TickDriverTest : public ::testing::Test {
  protected:
    TickDriverTest() {
        ticks.Start();
        ticks.SetLastIdleTime(host.now);
    }
    /// A regular run `ms` after the last one, the event loop idle just before it.
    void Run(int64_t ms = 15) {
        host.now += ms;
        ticks.SetLastIdleTime(host.now);
        ticks.Timer1Timer();
    }
    bool SlowTimersRunning() const {
        return ticks.Timer3()->isActive() && ticks.Timer4()->isActive() &&
               ticks.ReconnectTimer()->isActive();
    }

    FakeTickHost host;
    TickDriver ticks{host, -1};
};

TEST(TickDriver, IdleTickRunsOnTheTenthsOfTheTickCount) {
    const struct {
        int64_t now, delay;
        bool onGrid;
    } cases[] = {
        {1000, 100, true},  // on a line: the repeating timer, which Qt keeps there
        {1003, 100, true},  // within the slack Qt may take back
        {1004, 96, false},  // too far past: a precise wait to the next line first
        {1250, 50, false},  // a blink phase turns between the lines
        {1299, 1, false},
    };
    for (const auto& c : cases) {
        const IdleTickPlan plan = PlanIdleTick(c.now);
        EXPECT_EQ(plan.Delay, c.delay) << c.now;
        EXPECT_EQ(plan.OnGrid, c.onGrid) << c.now;
    }
    // Offline the grid is the blink's: the cursor block shows and hides on every 500 ms.
    const struct {
        int64_t now, delay;
        bool onGrid;
    } offline[] = {{1000, 500, true}, {1502, 500, true}, {1250, 250, false}, {1999, 1, false}};
    for (const auto& c : offline) {
        const IdleTickPlan plan = PlanIdleTick(c.now, OfflineIdleTickMs);
        EXPECT_EQ(plan.Delay, c.delay) << c.now;
        EXPECT_EQ(plan.OnGrid, c.onGrid) << c.now;
    }
}

TEST_F(TickDriverTest, IdleRunsOnTheBlinksGridOfflineAndTheStatusRowsOnline) {
    const struct {
        bool online;
        int64_t at;  // tick count of the run, modulo 1000
        int delay;
        Qt::TimerType type;
    } cases[] = {
        {false, 0, 500, Qt::CoarseTimer},     // on a line: a repeating timer on the grid
        {false, 250, 250, Qt::PreciseTimer},  // between lines: one wait to the next
        {true, 0, 100, Qt::CoarseTimer},
        {true, 50, 50, Qt::PreciseTimer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.online ? "online " : "offline ") << c.at);
        host.online = c.online;
        Run(1000 - host.now % 1000 + c.at);
        EXPECT_TRUE(ticks.TickIdle());
        EXPECT_EQ(ticks.Timer1()->interval(), c.delay);
        EXPECT_EQ(ticks.Timer1()->timerType(), c.type);
        // Back to the full pace, so the next case plans afresh.
        ticks.LeaveIdlePace();
        EXPECT_EQ(ticks.Timer1()->interval(), 15);
    }
    EXPECT_EQ(host.armed, 4);  // each time the tick went idle it asked for the arrival notice
}

TEST_F(TickDriverTest, TheTickKeepsItsPaceWhileAnythingMovesAndAWhileAfterOutput) {
    bool FakeTickHost::*const reasons[] = {&FakeTickHost::busy, &FakeTickHost::rxPending};
    for (bool FakeTickHost::*reason : reasons) {
        host.*reason = true;
        Run();
        EXPECT_FALSE(ticks.TickIdle());
        EXPECT_EQ(ticks.Timer1()->interval(), 15);
        host.*reason = false;
    }
    host.settled = false;  // a frame still to show
    Run();
    EXPECT_FALSE(ticks.TickIdle());
    host.settled = true;

    // Output, then runs without: the pace holds 45 ms through the gaps of a flood.
    host.output = true;
    Run();
    host.output = false;
    const struct {
        int64_t after;
        bool idle;
    } holds[] = {{15, false}, {29, false}, {44, false}, {45, true}};
    int64_t since = 0;
    for (const auto& h : holds) {
        Run(h.after - since);
        since = h.after;
        EXPECT_EQ(ticks.TickIdle(), h.idle) << h.after;
    }
}

TEST_F(TickDriverTest, TheSlowTimersRestWhileTheTickIdlesWithNothingForThem) {
    ASSERT_TRUE(SlowTimersRunning());
    Run();
    ASSERT_TRUE(ticks.TickIdle());
    EXPECT_FALSE(ticks.Timer3()->isActive());
    EXPECT_FALSE(ticks.Timer4()->isActive());
    EXPECT_FALSE(ticks.ReconnectTimer()->isActive());
    host.slowWork = true;  // an idle run that finds work for them starts them
    Run();
    EXPECT_TRUE(SlowTimersRunning());
    host.slowWork = false;
    Run();
    EXPECT_FALSE(SlowTimersRunning());
    ticks.LeaveIdlePace();  // leaving the idle pace wakes them too
    EXPECT_TRUE(SlowTimersRunning());

    // Before the start nothing is rested or woken: the timers are not running yet.
    FakeTickHost other;
    TickDriver unstarted{other, -1};
    unstarted.SetLastIdleTime(other.now);
    unstarted.Timer1Timer();
    EXPECT_TRUE(unstarted.TickIdle());
    EXPECT_FALSE(unstarted.Timer3()->isActive());
    unstarted.LeaveIdlePace();
    EXPECT_FALSE(unstarted.Timer3()->isActive());
}

TEST_F(TickDriverTest, ArrivingBytesRunTheReceiveOnlyWhileTheTickIdles) {
    ticks.RxNoticed();  // at full pace the next regular run takes them
    EXPECT_EQ(host.receives, 0);
    EXPECT_EQ(host.taken, 1);
    Run();
    ASSERT_TRUE(ticks.TickIdle());
    const int64_t runs = ticks.TickRuns();
    host.now += 300;  // a quiet spell
    host.output = true;
    ticks.RxNoticed();
    EXPECT_EQ(host.receives, 1);
    EXPECT_EQ(ticks.EarlyTickRuns(), 1);
    EXPECT_EQ(ticks.TickRuns(), runs);
    EXPECT_FALSE(ticks.TickIdle());
    EXPECT_EQ(ticks.Timer1()->interval(), 15);
    // The countdowns go from the wake-up: the quiet spell before it is not charged to them.
    host.output = false;
    Run(20);
    EXPECT_EQ(host.intervals.back(), 20);
}

TEST_F(TickDriverTest, ABusyLoopRunsEverySecondTickAndAnIdleOneEveryTick) {
    host.busy = true;
    int runs = 0;
    for (int i = 0; i < 4; ++i) {
        host.now += 15;
        ticks.SetLastIdleTime(host.now - 500);
        const int64_t before = ticks.TickRuns();
        ticks.Timer1Timer();
        runs += int(ticks.TickRuns() - before);
    }
    EXPECT_EQ(runs, 2);
    host.busy = false;
    Run();
    ASSERT_TRUE(ticks.TickIdle());
    const int64_t before = ticks.TickRuns();
    for (int i = 0; i < 4; ++i) {
        host.now += 500;
        ticks.SetLastIdleTime(host.now - 500);
        ticks.Timer1Timer();
    }
    EXPECT_EQ(ticks.TickRuns(), before + 4);
}

}  // namespace
