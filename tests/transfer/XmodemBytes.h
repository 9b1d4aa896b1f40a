#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/Xmodem.h"

namespace plotwyn::test {

/// A block as a board sends it: SOH, number, complement, 128 bytes of data, checksum; a
/// `checksumDelta` spoils the checksum.
inline std::string XmodemBlock(uint8_t number, std::string_view data128, int checksumDelta = 0) {
    std::string b;
    b.push_back(char(XSoh));
    b.push_back(char(number));
    b.push_back(char(255 - number));
    uint8_t sum = 0;
    for (char c : data128) sum = uint8_t(sum + uint8_t(c));
    b.append(data128);
    b.push_back(char(uint8_t(sum + checksumDelta)));
    return b;
}

/// A program saved earlier, 1,350 bytes with CR LF line ends: what a failed save must keep.
inline std::string BackupProgram() {
    std::string s;
    for (int i = 1; s.size() < 1350; ++i) s += std::to_string(10 * i) + " PRINT \"BACKUP\"\r\n";
    s.resize(1348);
    return s + "\r\n";
}

/// A board that ends the file before sending a block: what it answers to each NAK of the
/// receiver (EOT at once, a stray byte then EOT, EOT after a bad block).
struct NoDataEnding {
    const char* Name;
    std::vector<std::string> Answers;
};
inline std::vector<NoDataEnding> NoDataEndings() {
    return {{"EOT at once", {"\x04"}},
            {"a stray byte, then EOT", {"x\x04"}},
            {"EOT after a bad block", {XmodemBlock(1, std::string(128, 'A'), 1), "\x04"}}};
}

}  // namespace plotwyn::test
