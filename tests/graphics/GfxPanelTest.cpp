#include <gtest/gtest.h>

#include <QImage>

#include "../TermFixture.h"
#include "app/TerminalPanel.h"

using namespace plotwyn;
using plotwyn::test::TermFixture;

class GfxPanelTest : public TermFixture {};

TEST_F(GfxPanelTest, WindowShowsWhatComposeShows) {
    TerminalPanel panel(term);
    panel.show();
    const auto grab = [&] {
        panel.UpdateChanged();
        return panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto compose = [&] { return term.Compose().convertToFormat(QImage::Format_RGB32); };

    Feed("#### text under the picture ####\r\n");
    EXPECT_EQ(grab(), compose());
    Feed(
        "\x10INK 0,255,0,5\r\x10LINE 0,5,300,5\r\x10"
        "ARC 20,0,120,100,0,270\r");
    Feed(
        "\x10INK 0,0,0,1\r\x10"
        "CLEAR 0,0,40,40\r");  // a see-through hole over the text
    const QImage drawn = compose();
    EXPECT_EQ(grab(), drawn);
    EXPECT_EQ(drawn.pixel(200, 5), qRgb(0, 255, 0));
    // Hidden again by the reset: only the text shows.
    term.ResetTerminal();
    Feed("after");
    EXPECT_EQ(grab(), compose());
    EXPECT_NE(compose(), drawn);
}
