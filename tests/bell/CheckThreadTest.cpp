#include <gtest/gtest.h>

#include <vector>

#include "../TermFixture.h"
#include "bell/TCheckThread.h"
#include "link/Clock.h"

using namespace plotwyn;

namespace {

// The bell loop on simulated time: sleeping advances the clock, a tone takes its 100 ms.
struct SimulatedBell {
    SimulatedBell()
        : bell(queue, volume, [this](int32_t f, int32_t d, int32_t v, bool vib) {
              tones.push_back({now, f, d, v, vib});
              now += d;
              return deviceOpens;
          }) {
        bell.Clock = [this] { return now; };
        bell.Sleep = [this](int64_t ms) { now += ms; };
    }
    /// Runs the loop until `ms` of simulated time have passed.
    void RunFor(int64_t ms) {
        const int64_t end = now + ms;
        while (now < end) bell.Execute();
    }

    struct Tone {
        int64_t at;
        int32_t frequency, duration, volume;
        bool vibrato;
    };
    std::atomic<int> queue{0};
    std::atomic<uint8_t> volume{50};
    bool deviceOpens = true;
    int64_t now = 1000;
    std::vector<Tone> tones;
    TCheckThread bell;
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
    int played = 0;
    TCheckThread bell(t.term.screen.BellQueue(), volume, [&](int32_t, int32_t, int32_t, bool) {
        ++played;
        return true;
    });
    int64_t now = 0;
    bell.Clock = [&] { return now; };
    bell.Sleep = [&](int64_t ms) { now += ms; };

    t.Feed(std::string(20, '\a'));
    EXPECT_EQ(t.term.screen.BellQueue(), 16);
    while (now < 3000) bell.Execute();
    EXPECT_EQ(played, 4);

    // A request made while the thread works through the backlog is not lost.
    t.Feed("\a\a");
    bell.Execute();
    t.Feed("\a");
    while (now < 6000) bell.Execute();
    EXPECT_EQ(played, 7);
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

TEST(BellThread, RealThreadPlaysAndStops) {
    std::atomic<int> queue{0};
    std::atomic<uint8_t> volume{50};
    std::atomic<int> played{0};
    TCheckThread bell(queue, volume, [&](int32_t, int32_t, int32_t, bool) {
        ++played;
        return false;
    });
    ASSERT_TRUE(bell.Start());
    queue = 2;
    const int64_t start = TickCount();
    while (played < 2 && ElapsedMs(start) < 5000) SleepMs(5);
    bell.Stop();
    EXPECT_EQ(played, 2);
    EXPECT_EQ(queue, 0);
}
