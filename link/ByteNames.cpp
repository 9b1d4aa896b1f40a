/*
 * Turns bytes into text fit for display: AppendReadable copies printable bytes itself and asks
 * ByteName for the rest.
 */
#include "link/ByteNames.h"

#include <cstdio>

namespace plotwyn {

std::string ByteName(uint8_t b) {
    if (b >= 0x20 && b <= 0x7E) return {};
    switch (b) {
        case 7:
            return "<BEL>";
        case 8:
            return "<BS>";
        case 9:
            return "<TAB>";
        case 10:
            return "<LF>";
        case 13:
            return "<CR>";
        case 27:
            return "<ESC>";
        case 127:
            return "<DEL>";
        default:
            break;
    }
    char hex[8];
    // Byte 0 gives "<0x00>", six characters and a terminator, which fits in hex.
    std::snprintf(hex, sizeof hex, "<0x%.2X>", unsigned(b));
    return hex;
}

void AppendReadable(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        const uint8_t b = uint8_t(c);
        // ByteName returns nothing for this range, so both tests must agree or bytes would vanish
        // from the output.
        if (b >= 0x20 && b <= 0x7E)
            out += c;
        else
            out += ByteName(b);
    }
}

}  // namespace plotwyn
