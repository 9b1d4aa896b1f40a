#pragma once
#include <cstdint>

namespace plotwyn {

/// Plays one bell tone on the "default" sound device and returns when it has been drained.
/// Returns true when the device was opened and accepted the format; without a sound device it
/// returns false at once and prints nothing.
bool PlayTone(int32_t Frequency, int32_t Duration, int32_t Volume, bool Vibrato);

}  // namespace plotwyn
