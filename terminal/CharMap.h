#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace plotwyn {

/// The glyph drawn for each received byte: ASCII, U+2302 for DEL and code page 437 above,
/// with 0xFE drawn as the small square U+25AA.
using CharMapTable = std::array<char16_t, 256>;

/// The built-in table; `slashedZero` puts U+00D8 on the digit zero.
CharMapTable MakeCharMap(bool slashedZero = false);

}  // namespace plotwyn
