#pragma once
#include <cstdint>

#include "bell/TCheckThread.h"

namespace plotwyn {

/// Plays one bell tone on the "default" sound device and returns when it has been drained.
/// Returns true when the device was opened and accepted the format; without a sound device it
/// returns false at once and prints nothing.
bool PlayTone(int32_t Frequency, int32_t Duration, int32_t Volume, bool Vibrato);

/// The bell thread's host that plays its tones with PlayTone, on real time. It lasts as long as
/// the program, so a bell thread that Stop left behind in the sound library never outlives it.
BellHost& SoundCardBell();

}  // namespace plotwyn
