/*
 * Cuts the bytes of a file into lines and numbers and parses integers. ReadLine and ReadNumber
 * share one position and line counter and both finish through SkipLineEnd, so calls to them can be
 * mixed. Each records the line its item began on before moving past it.
 */
#include "settings/TextReader.h"

namespace plotwyn {

int32_t TextReader::LinesHeld() const {
    int32_t n = 0;
    // A CR counts only when no LF follows, so a CR LF pair counts once: "a\r\nb" gives one for the
    // pair and one for the unfinished last line.
    for (size_t i = 0; i < data_.size(); ++i)
        if (data_[i] == '\n' ||
            (data_[i] == '\r' && (i + 1 == data_.size() || data_[i + 1] != '\n')))
            ++n;
    if (!data_.empty() && data_.back() != '\n' && data_.back() != '\r') ++n;
    return n;
}

std::string TextReader::ReadLine() {
    itemLine_ = line_;
    const size_t start = pos_;
    while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    std::string line = data_.substr(start, pos_ - start);
    SkipLineEnd();
    return line;
}

bool TextReader::ReadNumber(int32_t& v) {
    while (pos_ < data_.size() && uint8_t(data_[pos_]) < 0x21) {
        const char c = data_[pos_++];
        // pos_ is already past c, so data_[pos_] is the byte after it; a CR before an LF leaves
        // the counting to the LF.
        if (c == '\n' || (c == '\r' && (Eof() || data_[pos_] != '\n'))) ++line_;
    }
    itemLine_ = line_;
    v = 0;
    if (Eof()) {
        // This still returns true, so only ReadPastEnd tells a missing number from a written 0.
        readPastEnd_ = true;
        return true;
    }
    const size_t start = pos_;
    while (pos_ < data_.size() && uint8_t(data_[pos_]) >= 0x21) ++pos_;
    const std::string_view token(data_.data() + start, pos_ - start);
    while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    SkipLineEnd();
    return ParseSettingInt(token, v);
}

void TextReader::SkipLineEnd() {
    if (pos_ >= data_.size()) return;
    ++line_;
    if (data_[pos_] == '\n') {
        ++pos_;
    } else if (data_[pos_] == '\r') {
        ++pos_;
        if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
    }
}

std::string TrimmedText(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && uint8_t(s[a]) < 0x21) ++a;
    while (b > a && uint8_t(s[b - 1]) < 0x21) --b;
    return std::string(s.substr(a, b - a));
}

bool ParseSettingInt(std::string_view text, int32_t& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size()) {
        const char c = text[i];
        if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            ++i;
        } else if (c == '&') {
            base = 8;
            ++i;
        } else if (c == '%') {
            base = 2;
            ++i;
        } else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }
    if (i >= text.size()) return false;
    // Decimal must fit the signed range; the other bases may use all 32 bits.
    const uint64_t limit = base == 10 ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // The digit test above takes 0 to 9 and a to f for every base; this refuses what the base
        // lacks, such as 8 after &.
        if (d >= base) return false;
        v = v * uint64_t(base) + uint64_t(d);
        // Checking after each digit keeps v within 32 bits before the next multiplication by at
        // most 16, so the 64-bit value cannot wrap.
        if (v > limit) return false;
    }
    const uint32_t bits = uint32_t(v);
    // Negating as unsigned avoids signed overflow: -2147483648 has bits 0x80000000, and 0 minus
    // that is the same pattern. $FFFFFFFF comes out as -1.
    out = int32_t(negative ? 0u - bits : bits);
    return true;
}

}  // namespace plotwyn
