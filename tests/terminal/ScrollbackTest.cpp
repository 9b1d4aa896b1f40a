#include <gtest/gtest.h>

#include "../TermFixture.h"

using namespace plotwyn;

namespace {

class ScrollbackTest : public test::TermFixture {
  protected:
    ScrollbackTest() : TermFixture(20, 4) {}
    std::vector<std::string> History() {
        std::vector<std::string> lines;
        for (int i = 0; i < scr().HistoryCount(); ++i) lines.push_back(scr().HistoryLine(i));
        return lines;
    }
};

}  // namespace

TEST_F(ScrollbackTest, LinesScrolledOffTheWholeGridAreKeptInOrder) {
    Feed("one\r\ntwo  \r\n\r\nfour\r\nfive\r\nsix\r\n");
    EXPECT_EQ(History(), (std::vector<std::string>{"one", "two", ""}));
    EXPECT_EQ(scr().CopyText(), "one\ntwo\n\nfour\nfive\nsix\n");

    // The copy view: kept lines above the screen rows, blanks and controls trimmed at the
    // right, no line break after the last row.
    Feed("\x1b[1;1Htab\tx\t\x1b[2;1H\x1b[K  y  ");
    EXPECT_EQ(scr().CopyText(), "one\ntwo\n\ntab     x\n  y\nsix\n");
}

TEST_F(ScrollbackTest, RegionsAndPartialScrollsKeepNothing) {
    struct Case {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"region below the top", "\x1b[2;4r\x1b[4;1Ha\nb\nc\n"},
        {"region at the top", "\x1b[1;3r\x1b[3;1Ha\nb\nc\n"},
        {"reverse index at the top", "\x1b[1;1Ha\x1bM\x1bM"},
        {"insert line", "\x1b[1;1Ha\x1b[L\x1b[L"},
        {"delete line below the top", "\x1b[2;1Ha\x1b[M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        term.ResetTerminal();
        Feed(c.bytes);
        EXPECT_EQ(scr().HistoryCount(), 0);
    }
    // Deleting the top row of the whole grid is a scroll of the whole grid: the line is kept.
    term.ResetTerminal();
    Feed("top\x1b[1;1H\x1b[M");
    EXPECT_EQ(History(), std::vector<std::string>{"top"});
}

TEST_F(ScrollbackTest, HistoryIsCappedAndClearedByReset) {
    for (int i = 0; i < Screen::HistoryLimit + 250; ++i) Feed(std::to_string(i) + "\r\n");
    // The newest HistoryLimit lines are kept; 3 of the rows are still on the screen.
    ASSERT_EQ(scr().HistoryCount(), Screen::HistoryLimit);
    const int firstKept = Screen::HistoryLimit + 250 - 3 - Screen::HistoryLimit;
    EXPECT_EQ(scr().HistoryLine(0), std::to_string(firstKept));
    EXPECT_EQ(scr().HistoryLine(Screen::HistoryLimit - 1),
              std::to_string(Screen::HistoryLimit + 250 - 4));
    EXPECT_EQ(scr().HistoryLine(-1), "");
    EXPECT_EQ(scr().HistoryLine(Screen::HistoryLimit), "");

    // Full-width lines are kept whole.
    Feed(std::string(20, 'W'));
    Feed("\r\n\r\n\r\n\r\n");
    EXPECT_EQ(scr().HistoryLine(Screen::HistoryLimit - 1), std::string(20, 'W'));

    term.ResetTerminal();
    EXPECT_EQ(scr().HistoryCount(), 0);
    EXPECT_EQ(scr().CopyText(), "\n\n\n");
}
