/*
 * Computes the bell's waveform one 8-bit sample at a time, without touching a sound device.
 * ToneSynth keeps its oscillator phases and sample counters between calls, so a caller repeats
 * FillPass while Pending holds and the tone runs on without a break. Each sample mixes the
 * partials at their current phases, scales and ramps the result, then moves the phases on;
 * ToneSamples runs that loop into a vector.
 */
#include "bell/Tone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace plotwyn {

namespace {
constexpr int64_t Multiples[3] = {1, 2, 5};
constexpr int64_t Weights[3] = {20, 20, 15};
constexpr int64_t MixDivisor = 35;
constexpr int64_t VibratoRate = 75;
constexpr int64_t VibratoDepth = 20;
constexpr int64_t RampSamples = 480;  // 10 ms

// Advances a whole-degree phase by the accumulated step: one degree for every 48000 the
// accumulator is above zero. The count is taken in one division so a wild frequency cannot
// turn this into a long loop; the result is the same as subtracting one at a time.
void Advance(int64_t& phase, int64_t& acc, int64_t add) {
    acc += add;
    if (acc > 0) {
        // Rounds up, which leaves the accumulator between -47999 and 0. At 440 Hz the first
        // partial adds 158400 per sample: 4 degrees leave -33600, then 124800 gives 3 degrees and
        // leaves -19200, averaging 3.3.
        const int64_t steps = (acc + ToneSampleRate - 1) / ToneSampleRate;
        acc -= steps * ToneSampleRate;
        phase = (phase + steps) % 360;
    }
}
}  // namespace

const std::array<int32_t, 360>& SineTable() {
    static const std::array<int32_t, 360> table = [] {
        std::array<int32_t, 360> t{};
        for (int i = 0; i < 360; ++i)
            t[size_t(i)] = int32_t(std::lround(std::sin(i * std::numbers::pi / 180.0) * 10000.0));
        return t;
    }();
    return table;
}

// Widening before llabs keeps the most negative int32_t from overflowing. The 20 Hz floor equals
// the vibrato depth, so the shifted frequency never drops below zero.
ToneSynth::ToneSynth(int32_t frequency, int32_t duration, int32_t volume, bool vibrato)
    : frequency_(std::max<int64_t>(20, std::llabs(int64_t(frequency)))),
      duration_(std::max<int64_t>(50, std::llabs(int64_t(duration)))),
      volume_(std::min<int64_t>(100, std::llabs(int64_t(volume)))),
      vibrato_(vibrato),
      remaining_(duration_ * (ToneSampleRate / 1000) - 1) {}

int32_t ToneSynth::FillPass(uint8_t* buffer, size_t slots) {
    const auto& sine = SineTable();
    int32_t j = 0;
    for (size_t i = 0; i < slots; ++i) {
        if (remaining_ < 0) {
            buffer[i] = 128;
        } else {
            int64_t mix = 0;
            for (size_t k = 0; k < 3; ++k) mix += sine[size_t(phase_[k])] * Weights[k];
            const int64_t s = mix * volume_ / (MixDivisor * 10000);
            int64_t sample;
            // The first and last samples are exactly 128, so the tone starts and ends at silence.
            // The shortest tone has 2400 samples, so the two ramps never overlap.
            if (count_ < RampSamples)
                sample = count_ * s / RampSamples + 128;
            else if (remaining_ < RampSamples)
                sample = remaining_ * s / RampSamples + 128;
            else
                sample = s + 128;
            buffer[i] = uint8_t(sample & 0xFF);
            ++j;
        }
        if (vibrato_) shift_ = sine[size_t(vibratoPhase_)] * VibratoDepth / 10000;
        for (size_t k = 0; k < 3; ++k)
            Advance(phase_[k], acc_[k], (frequency_ + shift_) * 360 * Multiples[k]);
        Advance(vibratoPhase_, vibratoAcc_, VibratoRate * 360);
        ++count_;
        --remaining_;
    }
    return j;
}

std::vector<uint8_t> ToneSamples(int32_t frequency, int32_t duration, int32_t volume,
                                 bool vibrato) {
    ToneSynth synth(frequency, duration, volume, vibrato);
    std::vector<uint8_t> out;
    std::array<uint8_t, ToneBufferSize> buffer;
    while (synth.Pending()) {
        const int32_t j = synth.FillPass(buffer.data(), buffer.size());
        out.insert(out.end(), buffer.begin(), buffer.begin() + j);
    }
    return out;
}

}  // namespace plotwyn
