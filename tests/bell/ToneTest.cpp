#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "bell/Tone.h"

using namespace plotwyn;

namespace {

// The synthesis written out the slow way: 32-bit accumulators stepped one degree at a time,
// one sample per call, no passes. The synthesiser must match it sample for sample.
std::vector<uint8_t> SlowTone(int32_t f, int32_t d, int32_t vol, bool vibrato) {
    const auto& sine = SineTable();
    const int32_t mult[3] = {1, 2, 5}, weight[3] = {20, 20, 15};
    int32_t p[3] = {}, a[3] = {}, q = 0, aq = 0, v = 0;
    std::vector<uint8_t> out;
    const int32_t total = d * 48;
    for (int32_t n = 0, r = total - 1; r >= 0; ++n, --r) {
        const int64_t s =
            int64_t(sine[p[0]] * weight[0] + sine[p[1]] * weight[1] + sine[p[2]] * weight[2]) *
            vol / 350000;
        int64_t sample = s + 128;
        if (n < 480)
            sample = n * s / 480 + 128;
        else if (r < 480)
            sample = r * s / 480 + 128;
        out.push_back(uint8_t(sample));
        if (vibrato) v = sine[q] * 20 / 10000;
        for (int k = 0; k < 3; ++k) {
            a[k] += (f + v) * 360 * mult[k];
            while (a[k] > 0) {
                a[k] -= 48000;
                ++p[k];
            }
            p[k] %= 360;
        }
        aq += 75 * 360;
        while (aq > 0) {
            aq -= 48000;
            ++q;
        }
        q %= 360;
    }
    return out;
}

}  // namespace

TEST(SineTable, HoldsRoundedSinesTimesTenThousand) {
    const auto& t = SineTable();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 175);
    EXPECT_EQ(t[30], 5000);
    EXPECT_EQ(t[45], 7071);
    EXPECT_EQ(t[90], 10000);
    EXPECT_EQ(t[180], 0);
    EXPECT_EQ(t[210], -5000);
    EXPECT_EQ(t[270], -10000);
    EXPECT_EQ(t[359], -175);
}

TEST(ToneSynth, MatchesTheStepwiseSynthesisSampleForSample) {
    struct Case {
        int32_t f, d, vol;
        bool vibrato;
    } cases[] = {
        {440, 100, 50, true},   {440, 100, 100, true},
        {440, 100, 100, false}, {440, 300, 75, true},  // three passes of the buffer
        {20, 50, 100, false},   {3000, 120, 33, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.f << " Hz " << c.d << " ms vol " << c.vol);
        EXPECT_EQ(ToneSamples(c.f, c.d, c.vol, c.vibrato), SlowTone(c.f, c.d, c.vol, c.vibrato));
    }
}

TEST(ToneSynth, BellToneShape) {
    const std::vector<uint8_t> tone = ToneSamples(440, 100, 100, true);
    ASSERT_EQ(tone.size(), 4800u);
    EXPECT_EQ(tone.front(), 128);
    EXPECT_EQ(tone.back(), 128);
    const auto [lo, hi] = std::minmax_element(tone.begin(), tone.end());
    EXPECT_GE(*lo, 22);
    EXPECT_LE(*hi, 234);
    // Loud enough to be heard: the middle swings far from silence both ways.
    EXPECT_LT(*lo, 60);
    EXPECT_GT(*hi, 196);
    // The rise and the fall stay inside their ramp: at most 157 (the full mix) times the
    // fraction of the 480 ramp samples gone by.
    for (int i = 0; i < 480; ++i) {
        EXPECT_LE(std::abs(tone[size_t(i)] - 128), i * 157 / 480 + 1) << i;
        EXPECT_LE(std::abs(tone[4799 - size_t(i)] - 128), i * 157 / 480 + 1) << i;
    }
    // Pinned: any change to the arithmetic changes the sum.
    EXPECT_EQ(std::accumulate(tone.begin(), tone.end(), int64_t(0)), 614353);
}

TEST(ToneSynth, ArgumentsAreCorrectedNotRefused) {
    const auto ref = ToneSamples(440, 100, 50, true);
    EXPECT_EQ(ToneSamples(-440, -100, -50, true), ref);
    EXPECT_EQ(ToneSamples(5, 100, 50, true), ToneSamples(20, 100, 50, true));
    EXPECT_EQ(ToneSamples(440, 100, 150, true), ToneSamples(440, 100, 100, true));
    EXPECT_EQ(ToneSamples(440, 10, 50, true).size(), 2400u);
    EXPECT_EQ(ToneSamples(440, 0, 50, true), ToneSamples(440, 50, 50, true));
    // Extreme values stay quick and finite.
    EXPECT_EQ(ToneSamples(INT32_MIN, 50, INT32_MIN, true).size(), 2400u);
    EXPECT_EQ(ToneSamples(INT32_MAX, 50, 100, false).size(), 2400u);

    const auto silent = ToneSamples(440, 100, 0, true);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](uint8_t s) { return s == 128; }));
}

TEST(ToneSynth, WithoutVibratoThePartialsKeepTheirPitch) {
    // 480 Hz advances every partial by whole turns each 100 samples: without vibrato the
    // steady part repeats exactly, with vibrato it does not.
    const auto plain = ToneSamples(480, 200, 100, false);
    const auto wobbly = ToneSamples(480, 200, 100, true);
    int plainDiffs = 0, wobblyDiffs = 0;
    for (size_t i = 480; i + 100 < plain.size() - 480; ++i) {
        plainDiffs += plain[i] != plain[i + 100];
        wobblyDiffs += wobbly[i] != wobbly[i + 100];
    }
    EXPECT_EQ(plainDiffs, 0);
    EXPECT_GT(wobblyDiffs, 1000);
}

TEST(ToneSynth, ShortLastPassIsPaddedWithSilence) {
    ToneSynth synth(440, 50, 100, true);
    std::vector<uint8_t> buffer(ToneBufferSize, 0);
    EXPECT_EQ(synth.FillPass(buffer.data(), buffer.size()), 2400);
    EXPECT_FALSE(synth.Pending());
    EXPECT_TRUE(
        std::all_of(buffer.begin() + 2400, buffer.end(), [](uint8_t s) { return s == 128; }));
}
