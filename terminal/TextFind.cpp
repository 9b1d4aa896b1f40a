#include "terminal/TextFind.h"

#include <algorithm>
#include <cstdint>

namespace plotwyn {

namespace {

// Latin-1 letters fold to lower case; the multiplication sign has no pair.
char Fold(char c) {
    const auto b = uint8_t(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) return char(b + 0x20);
    return c;
}

bool MatchesAt(std::string_view text, std::string_view needle, size_t pos) {
    for (size_t i = 0; i < needle.size(); ++i)
        if (Fold(text[pos + i]) != Fold(needle[i])) return false;
    return true;
}

}  // namespace

FindResult FindInText(std::string_view text, std::string_view needle, size_t from, bool forward) {
    FindResult r;
    if (needle.empty() || needle.size() > text.size()) return r;
    const size_t last = text.size() - needle.size();  // the last place a match can start
    from = std::min(from, text.size());
    if (forward) {
        for (size_t p = from; p <= last; ++p)
            if (MatchesAt(text, needle, p)) return {p, false};
        for (size_t p = 0; p < std::min(from, last + 1); ++p)
            if (MatchesAt(text, needle, p)) return {p, true};
    } else {
        for (size_t p = std::min(from, last + 1); p-- > 0;)
            if (MatchesAt(text, needle, p)) return {p, false};
        for (size_t p = last + 1; p-- > std::min(from, last + 1);)
            if (MatchesAt(text, needle, p)) return {p, true};
    }
    return r;
}

}  // namespace plotwyn
