#include "bell/AlsaTone.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "bell/Tone.h"

namespace plotwyn {

namespace {
// The library reports every failed open on standard error; a machine without sound is a
// normal place to run a terminal, so the bell stays quiet about it.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

bool PlayTone(int32_t Frequency, int32_t Duration, int32_t Volume, bool Vibrato) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsa); });

    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, 1, ToneSampleRate,
                           1, 500000) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    ToneSynth synth(Frequency, Duration, Volume, Vibrato);
    std::array<uint8_t, ToneBufferSize> buffer;
    while (synth.Pending()) {
        const int32_t j = synth.FillPass(buffer.data(), buffer.size());
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm, buffer.data(), snd_pcm_uframes_t(std::max(j, ToneShortestWrite)));
        if (written < 0 && snd_pcm_recover(pcm, int(written), 0) < 0) break;
    }
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return true;
}

BellHost& SoundCardBell() {
    struct SoundCard final : BellHost {
        bool PlayTone(int32_t frequency, int32_t durationMs, int32_t volume,
                      bool vibrato) override {
            return plotwyn::PlayTone(frequency, durationMs, volume, vibrato);
        }
    };
    // Never destroyed: a thread left behind may still be inside it when the program ends.
    static SoundCard* const card = new SoundCard;
    return *card;
}

}  // namespace plotwyn
