#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "../TermFixture.h"
#include "bell/TCheckThread.h"
#include "link/Clock.h"
#include "tests/FakeClock.h"

using namespace plotwyn;

namespace {

// Simulated time for the bell loop: sleeping advances the clock, a tone takes its duration,
// and every tone is recorded.
struct SimulatedTime : BellHost {
    struct Tone {
        int64_t at;
        int32_t frequency, duration, volume;
        bool vibrato;
    };
    bool PlayTone(int32_t f, int32_t d, int32_t v, bool vib) override {
        tones.push_back({now, f, d, v, vib});
        now += d;
        return deviceOpens;
    }
    void Sleep(TCheckThread&, int64_t ms) override { now += ms; }
    void Idle(TCheckThread&) override { now += 10; }

    bool deviceOpens = true;
    test::FakeClock now{1000};
    std::vector<Tone> tones;
};

// The bell loop on its own queue, on simulated time.
struct SimulatedBell : SimulatedTime {
    /// Runs the loop until `ms` of simulated time have passed.
    void RunFor(int64_t ms) {
        const int64_t end = now + ms;
        while (now < end) bell.Execute();
    }

    BellCounter queue;
    std::atomic<uint8_t> volume{50};
    TCheckThread bell{queue, volume, now, this};
};

// Counts the tones, on real time; no sound device opens.
struct CountingPlayer : BellHost {
    bool PlayTone(int32_t, int32_t, int32_t, bool) override {
        ++played;
        return false;
    }
    std::atomic<int> played{0};
};

}  // namespace

TEST(BellThread, OneToneEvery250MsAtTheCurrentVolume) {
    SimulatedBell sim;
    sim.queue = 3;
    sim.RunFor(2000);
    ASSERT_EQ(sim.tones.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sim.tones[i].frequency, 440);
        EXPECT_EQ(sim.tones[i].duration, 100);
        EXPECT_EQ(sim.tones[i].volume, 50);
        EXPECT_TRUE(sim.tones[i].vibrato);
        if (i > 0) {
            EXPECT_GE(sim.tones[i].at - sim.tones[i - 1].at, 250);
            EXPECT_LE(sim.tones[i].at - sim.tones[i - 1].at, 260);
        }
    }
    EXPECT_EQ(sim.queue, 0);
}

TEST(BellThread, ABurstOfBelsRingsFourTimes) {
    test::TestTerminal t;
    std::atomic<uint8_t> volume{50};
    SimulatedTime sim;
    sim.now = 0;
    TCheckThread bell(t.term.BellQueue(), volume, sim.now, &sim);

    t.Feed(std::string(20, '\a'));
    EXPECT_EQ(t.term.BellQueue(), 16);
    while (sim.now < 3000) bell.Execute();
    EXPECT_EQ(sim.tones.size(), 4u);

    // A request made while the thread works through the backlog is not lost.
    t.Feed("\a\a");
    bell.Execute();
    t.Feed("\a");
    while (sim.now < 6000) bell.Execute();
    EXPECT_EQ(sim.tones.size(), 7u);
}

TEST(BellThread, VolumeZeroUsesRequestsUpSilently) {
    SimulatedBell sim;
    sim.volume = 0;
    sim.queue = 3;
    sim.RunFor(30);
    EXPECT_EQ(sim.queue, 0);
    EXPECT_TRUE(sim.tones.empty());
}

TEST(BellThread, WithoutASoundDeviceRequestsAreDroppedAndTheLoopGoesOn) {
    SimulatedBell sim;
    sim.deviceOpens = false;
    sim.queue = 2;
    sim.RunFor(1000);
    EXPECT_EQ(sim.tones.size(), 2u);
    EXPECT_EQ(sim.queue, 0);
    sim.queue = 1;
    sim.RunFor(500);
    EXPECT_EQ(sim.tones.size(), 3u);
}

TEST(BellThread, RealThreadSleepsUntilABellIsQueuedAndStops) {
    BellCounter queue;
    std::atomic<uint8_t> volume{50};
    CountingPlayer player;
    std::atomic<int>& played = player.played;
    TCheckThread bell(queue, volume, SystemClock(), &player);
    ASSERT_TRUE(bell.Start());
    // With nothing queued the thread does not come round to look.
    SleepMs(120);
    EXPECT_EQ(bell.IdleWakeups(), 0);

    queue = 2;
    const int64_t start = TickCount();
    while (played < 2 && ElapsedMs(start) < 5000) SleepMs(5);
    EXPECT_EQ(played, 2);
    EXPECT_EQ(queue, 0);
    EXPECT_GE(bell.IdleWakeups(), 1);

    // A BEL from the board and a hot key wake it the same way.
    test::TestTerminal t;
    TCheckThread fromScreen(t.term.BellQueue(), volume, SystemClock(), &player);
    ASSERT_TRUE(fromScreen.Start());
    t.Feed("\a");
    while (played < 3 && ElapsedMs(start) < 5000) SleepMs(5);
    EXPECT_EQ(played, 3);

    bell.Stop();
    fromScreen.Stop();
    EXPECT_FALSE(bell.LeftBehind());
    EXPECT_FALSE(fromScreen.LeftBehind());
}

TEST(BellThread, StopDoesNotWaitForASoundDeviceThatNeverTakesTheTone) {
    // The player blocks the way the sound library does on a device nobody reads.
    struct Gate {
        std::mutex lock;
        std::condition_variable cv;
        bool entered = false, release = false, returned = false;
    };
    // The host outlives the bell, as the sound card's does; the tone holds the gate itself.
    struct GatedPlayer : BellHost {
        bool PlayTone(int32_t, int32_t, int32_t, bool) override {
            const std::shared_ptr<Gate> gate = this->gate;
            std::unique_lock<std::mutex> lock(gate->lock);
            gate->entered = true;
            gate->cv.notify_all();
            gate->cv.wait(lock, [&] { return gate->release; });
            gate->returned = true;
            gate->cv.notify_all();
            return true;
        }
        std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    };
    GatedPlayer player;
    const std::shared_ptr<Gate> gate = player.gate;
    {
        BellCounter queue;
        std::atomic<uint8_t> volume{50};
        auto bell = std::make_unique<TCheckThread>(queue, volume, SystemClock(), &player);
        ASSERT_TRUE(bell->Start());
        queue = 1;
        {
            std::unique_lock<std::mutex> lock(gate->lock);
            ASSERT_TRUE(
                gate->cv.wait_for(lock, std::chrono::seconds(5), [&] { return gate->entered; }));
        }
        bell->Stop();  // returns although the tone never ends
        EXPECT_TRUE(bell->LeftBehind());
        bell.reset();  // the bell and its counters are gone before the player returns
    }
    // The device lets go at last: the thread left behind ends without touching what is gone.
    std::unique_lock<std::mutex> lock(gate->lock);
    gate->release = true;
    gate->cv.notify_all();
    EXPECT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(5), [&] { return gate->returned; }));
}
