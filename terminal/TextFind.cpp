#include "terminal/TextFind.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace plotwyn {

namespace {

// Latin-1 letters fold to lower case; the multiplication sign has no pair.
char Fold(char c) {
    const auto b = uint8_t(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) return char(b + 0x20);
    return c;
}

/// Finds the matches of a folded needle that start in [begin, end) of a text, in one pass
/// over it (Knuth-Morris-Pratt): no place is compared twice, so a long needle that nearly
/// matches everywhere (a rule of "=" against lines of them) costs no more than any other.
class Matcher {
  public:
    explicit Matcher(std::string_view needle) : needle_(needle.size(), '\0') {
        std::transform(needle.begin(), needle.end(), needle_.begin(), Fold);
        // next_[i]: the length of the longest proper border of needle_[0..i].
        next_.assign(needle_.size(), 0);
        for (size_t i = 1, k = 0; i < needle_.size(); ++i) {
            while (k > 0 && needle_[i] != needle_[k]) k = next_[k - 1];
            if (needle_[i] == needle_[k]) ++k;
            next_[i] = k;
        }
    }

    /// The first match starting in [begin, end) (`first`), or the last one; npos for none.
    size_t Find(std::string_view text, size_t begin, size_t end, bool first) const {
        const size_t m = needle_.size();
        size_t found = std::string_view::npos;
        if (begin >= end) return found;
        const size_t stop = std::min(text.size(), end - 1 + m);
        for (size_t i = begin, k = 0; i < stop; ++i) {
            const char c = Fold(text[i]);
            while (k > 0 && c != needle_[k]) k = next_[k - 1];
            if (c == needle_[k]) ++k;
            if (k == m) {
                found = i + 1 - m;
                if (first) return found;
                k = next_[k - 1];
            }
        }
        return found;
    }

  private:
    std::string needle_;
    std::vector<size_t> next_;
};

}  // namespace

FindResult FindInText(std::string_view text, std::string_view needle, size_t from, bool forward) {
    FindResult r;
    if (needle.empty() || needle.size() > text.size()) return r;
    const size_t starts = text.size() - needle.size() + 1;  // places a match can start
    from = std::min(from, text.size());
    const size_t split = std::min(from, starts);
    const Matcher matcher(needle);
    const size_t npos = std::string_view::npos;
    if (forward) {
        if (size_t p = matcher.Find(text, from, starts, true); p != npos) return {p, false};
        if (size_t p = matcher.Find(text, 0, split, true); p != npos) return {p, true};
    } else {
        if (size_t p = matcher.Find(text, 0, split, false); p != npos) return {p, false};
        if (size_t p = matcher.Find(text, split, starts, false); p != npos) return {p, true};
    }
    return r;
}

}  // namespace plotwyn
