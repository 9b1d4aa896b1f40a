#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plotwyn {

/// sin(i degrees) x 10000, rounded, for i = 0..359.
const std::array<int32_t, 360>& SineTable();

/// Sample rate of the bell tone: unsigned 8-bit mono, 128 is silence.
constexpr int32_t ToneSampleRate = 48000;
/// Slots in one pass of the sample buffer (200 ms).
constexpr size_t ToneBufferSize = 9600;
/// Fewest frames handed to the device in one write (50 ms).
constexpr int32_t ToneShortestWrite = 2400;

/// The bell tone synthesiser: three partials (1x, 2x and 5x the frequency, weighted 20, 20
/// and 15) from the integer sine table, an optional 75 Hz vibrato of +-20 Hz, and a 10 ms rise
/// and fall. Everything is integer arithmetic, so a tone is exactly reproducible.
class ToneSynth {
  public:
    /// Arguments act as their absolute values; the frequency is raised to at least 20 Hz, the
    /// duration to at least 50 ms, and the volume lowered to at most 100.
    ToneSynth(int32_t frequency, int32_t duration, int32_t volume, bool vibrato);

    /// More of the tone is left to fill.
    bool Pending() const { return remaining_ > 0; }
    /// Fills one pass of `slots` samples (silence after the end of the tone) and returns how
    /// many of them belong to the tone.
    int32_t FillPass(uint8_t* buffer, size_t slots);

    int32_t Frequency() const { return frequency_; }
    int32_t Duration() const { return duration_; }
    int32_t Volume() const { return volume_; }

  private:
    int64_t frequency_, duration_, volume_;
    bool vibrato_;
    std::array<int64_t, 3> phase_{}, acc_{};
    int64_t vibratoPhase_ = 0, vibratoAcc_ = 0, shift_ = 0;
    int64_t count_ = 0;
    int64_t remaining_;
};

/// Every sample of one tone, in the passes a player writes them: the tone's own samples only
/// (duration x 48 of them), without the silence that pads a short last write.
std::vector<uint8_t> ToneSamples(int32_t frequency, int32_t duration, int32_t volume, bool vibrato);

}  // namespace plotwyn
