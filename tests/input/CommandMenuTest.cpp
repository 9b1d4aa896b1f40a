#include <gtest/gtest.h>

#include "../TermFixture.h"
#include "input/CommandMenu.h"

using namespace plotwyn;

TEST(CommandMenu, VisibilityOverTheStates) {
    struct Case {
        MenuState state;
        MenuRules rules;
    } cases[] = {
        // link, log, paste, diag -> connect, disconnect, log, stop, paste, cancel, enabled, diag
        {{0, false, false, 0}, {true, false, true, false, true, false, false, 0}},
        {{2, false, false, 0}, {false, true, true, false, true, false, true, 0}},
        {{2, true, false, 1}, {false, true, false, true, true, false, true, 1}},
        {{2, false, true, 2}, {false, true, true, false, false, true, true, 2}},
        {{2, true, true, 0}, {false, true, false, true, false, true, true, 0}},
        {{0, true, false, 2}, {true, false, false, true, true, false, false, 2}},
        {{0, false, true, 0}, {true, false, true, false, false, true, false, 0}},
        // ... and a capture running checks its item, whatever else holds.
        {{2, false, false, 0, true}, {false, true, true, false, true, false, true, 0, true}},
        {{0, true, true, 1, true}, {true, false, false, true, false, true, false, 1, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "link " << c.state.LinkState << " log " << c.state.LogActive << " paste "
                     << c.state.PasteRunning << " diag " << c.state.DiagMode << " capture "
                     << c.state.CaptureRunning);
        EXPECT_EQ(PopupMenuRules(c.state), c.rules);
    }
}

TEST(CommandMenu, FontColourAndSwap) {
    test::TestTerminal t;
    const Screen& scr = t.term.TextScreen();
    const uint32_t black = scr.Palette()[0], white = scr.Palette()[15];
    bool swap = false;

    EXPECT_TRUE(ChooseFontColour(8, t.term, swap));
    EXPECT_TRUE(swap);
    EXPECT_EQ(scr.Palette()[0], 0xFFFFFFu - black);
    EXPECT_EQ(scr.Palette()[15], 0xFFFFFFu - white);
    EXPECT_EQ(scr.DefaultFg(), 7);

    // Twice keeps the swap rather than undoing it.
    EXPECT_TRUE(ChooseFontColour(8, t.term, swap));
    EXPECT_TRUE(swap);
    EXPECT_EQ(scr.Palette()[0], 0xFFFFFFu - black);

    // Red after the swap restores both ends and makes red the default foreground.
    EXPECT_TRUE(ChooseFontColour(1, t.term, swap));
    EXPECT_FALSE(swap);
    EXPECT_EQ(scr.Palette()[0], black);
    EXPECT_EQ(scr.Palette()[15], white);
    EXPECT_EQ(scr.DefaultFg(), 1);
    EXPECT_EQ(scr.TextFg(), 1);

    // Text already drawn keeps its colour; the next text takes the new one.
    t.Feed("r");
    const QRgb red = scr.Layer().ToImage().pixel(scr.CellWidth() / 2, scr.CellHeight() / 2);
    EXPECT_TRUE(ChooseFontColour(6, t.term, swap));
    EXPECT_EQ(scr.Layer().ToImage().pixel(scr.CellWidth() / 2, scr.CellHeight() / 2), red);
    EXPECT_EQ(scr.TextFg(), 6);

    for (int bad : {0, 9, -1}) EXPECT_FALSE(ChooseFontColour(bad, t.term, swap));
    EXPECT_EQ(scr.DefaultFg(), 6);
}
