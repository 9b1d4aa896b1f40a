#pragma once
#include <cstdint>

#include "terminal/Screen.h"

namespace plotwyn {

/// Palette colours are blue x 65536 + green x 256 + red.
inline int RedOf(uint32_t colour) {
    return int(colour & 0xFF);
}
inline int GreenOf(uint32_t colour) {
    return int(colour >> 8 & 0xFF);
}
inline int BlueOf(uint32_t colour) {
    return int(colour >> 16 & 0xFF);
}
inline uint32_t PaletteColour(int red, int green, int blue) {
    return uint32_t(red & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16;
}

/// A colour is dark when its Rec. 709 luma is below 128; text on it is then written in white.
inline bool IsDarkColour(uint32_t colour) {
    return (RedOf(colour) * 2126 + GreenOf(colour) * 7152 + BlueOf(colour) * 722) / 10000 < 128;
}

/// Black and white swapped: entries 0 and 15 inverted. Doing it twice gives the palette back,
/// so the same call sets and undoes the swap.
inline void InvertBlackWhite(PaletteTable& palette) {
    palette[0] = 0xFFFFFFu - (palette[0] & 0xFFFFFFu);
    palette[15] = 0xFFFFFFu - (palette[15] & 0xFFFFFFu);
}

}  // namespace plotwyn
