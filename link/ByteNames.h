#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plotwyn {

/// The readable form of a byte that is not printable, as the diagnostics show the board's
/// bytes: "<BEL>", "<BS>", "<TAB>", "<LF>", "<CR>", "<ESC>", "<DEL>", any other "<0xNN>"
/// (upper-case hexadecimal). Empty for a printable byte (0x20..0x7E), which shows as it is.
std::string ByteName(uint8_t b);

/// Appends `bytes` in readable form: printable bytes as they are, every other by its name, so
/// nothing the board sent can reach the console as a control byte.
void AppendReadable(std::string& out, std::string_view bytes);

}  // namespace plotwyn
