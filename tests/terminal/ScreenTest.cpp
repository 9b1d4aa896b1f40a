#include <gtest/gtest.h>

#include "../TermFixture.h"

using namespace plotwyn;
using plotwyn::test::TermFixture;

class ScreenTest : public TermFixture {};

TEST_F(ScreenTest, DelayedWrapAndLineFeedScroll) {
    scr().SetCursor(1, 5);
    Feed(std::string(80, 'a'));
    EXPECT_EQ(scr().CursorCol, 81);
    EXPECT_EQ(scr().CursorRow, 5);
    Feed("b");
    EXPECT_EQ(Trimmed(6), "b");
    scr().SetCursor(3, 24);
    Feed("\n");
    EXPECT_EQ(scr().CursorRow, 24);
    EXPECT_EQ(scr().CursorCol, 3);
    EXPECT_EQ(Trimmed(5), "b");
    EXPECT_EQ(Trimmed(4), std::string(80, 'a'));
}

TEST_F(ScreenTest, CellsUseTheDimRulesAndPalette) {
    scr().DimMode = 2;
    scr().TextFg = 1;
    scr().TextBg = 4;
    scr().PutCell(1, 1, '#');
    const int w = scr().CellWidth, h = scr().CellHeight;
    bool sawFg = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) sawFg |= scr().Layer.PixelAt(x, y) == qRgb(255, 0, 0);
    EXPECT_TRUE(sawFg);
    EXPECT_EQ(scr().Layer.PixelAt(0, 0), qRgb(0, 0, 255));
    scr().ClearArea(1, 1, 1, 1);
    EXPECT_EQ(scr().Layer.PixelAt(0, 0), qRgb(0, 0, 128));
}
