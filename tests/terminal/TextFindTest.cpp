// Find in the copy view's text: forwards, backwards, round the ends, any case.
#include <gtest/gtest.h>

#include <string>

#include "terminal/TextFind.h"

using namespace plotwyn;

namespace {

TEST(TextFindTest, ForwardsBackwardsRoundTheEndsAndNotFound) {
    const std::string text = "10 PRINT \"Hi\"\n20 print x\n30 GOTO 10\nRUN\nPrInT";
    const size_t npos = std::string::npos;
    const struct {
        const char* needle;
        size_t from;
        bool forward;
        size_t pos;
        bool wrapped;
    } cases[] = {
        {"print", 0, true, 3, false},     // the first, whatever its case
        {"print", 4, true, 17, false},    // the next after the one at 3
        {"print", 18, true, 40, false},   // the last, at the very end of the text
        {"print", 41, true, 3, true},     // round the end to the first
        {"print", 40, false, 17, false},  // backwards: the last before 40
        {"print", 3, false, 40, true},    // nothing before 3: round to the last
        {"10", 0, false, 33, true},       // backwards from the start
        {"PRINT \"hI\"", 0, true, 3, false},
        {"goto", 100, true, 28, true},     // a start beyond the end goes round
        {"hi\"\n20", 0, true, 10, false},  // across a line end
        {"LIST", 0, true, npos, false},
        {"LIST", 20, false, npos, false},
        {"", 0, true, npos, false},
        {"a much longer needle than the whole text holds, by far, very much longer", 0, true, npos,
         false},
    };
    for (const auto& c : cases) {
        const FindResult r = FindInText(text, c.needle, c.from, c.forward);
        EXPECT_EQ(r.Pos, c.pos) << c.needle << " from " << c.from;
        EXPECT_EQ(r.Found(), c.pos != npos) << c.needle;
        EXPECT_EQ(r.Wrapped, c.wrapped) << c.needle << " from " << c.from;
    }
}

TEST(TextFindTest, LatinOneLettersFoldButOtherBytesDoNot) {
    const std::string text =
        "Stra\xDF"
        "e \xC4RGER \xD7 \xF7 [x]";
    EXPECT_EQ(FindInText(text, "\xE4rger", 0, true).Pos, 7u);  // a umlaut folds
    EXPECT_EQ(FindInText(text, "\xF7", 0, true).Pos, 15u);     // division sign is not multiply
    EXPECT_EQ(FindInText(text, "{X}", 0, true).Pos, std::string::npos);
    EXPECT_EQ(FindInText(text, "[X]", 0, true).Pos, 17u);
}

// Needles that overlap themselves, where a search that moves on from a failed try must not
// skip a match that began inside it; and a needle a whole screen long against lines that
// nearly match it everywhere.
TEST(TextFindTest, SelfOverlappingAndLongNeedles) {
    const size_t npos = std::string::npos;
    std::string rules;
    for (int i = 0; i < 200; ++i) rules += std::string(159, '=') + "\n";
    rules += std::string(300, '=');
    const struct {
        const char* name;
        std::string text, needle;
        size_t from;
        bool forward;
        size_t pos;
        bool wrapped;
    } cases[] = {
        {"a restart inside a failed try", "aaab", "aab", 0, true, 1, false},
        {"a border of the needle", "abababcab", "ababc", 0, true, 2, false},
        {"any case, overlapping", "xAaAaAab", "aaab", 0, true, 4, false},
        {"the last of overlapping matches", "aaaaa", "aa", 5, false, 3, false},
        {"backwards before a start inside a match", "aaaaa", "aa", 2, false, 1, false},
        {"forwards round to an overlapping one", "aaaaa", "aaaa", 2, true, 0, true},
        {"backwards round to the last", "abcab", "ab", 0, false, 3, true},
        {"at the very end", "xyzabc", "ABC", 1, true, 3, false},
        {"a screen of rules nowhere in lines of them", rules,
         std::string(size_t(MaxFindLength), '='), 0, true, npos, false},
        {"rules as long as a line", rules, std::string(159, '='), 0, true, 0, false},
        {"rules longer than a line: only at the end", rules, std::string(160, '='), 100, true,
         rules.size() - 300, false},
    };
    for (const auto& c : cases) {
        const FindResult r = FindInText(c.text, c.needle, c.from, c.forward);
        EXPECT_EQ(r.Pos, c.pos) << c.name;
        EXPECT_EQ(r.Wrapped, c.wrapped) << c.name;
    }
}

}  // namespace
