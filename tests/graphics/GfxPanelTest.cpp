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

TEST_F(GfxPanelTest, PaintingIntoAnImageKeepsToTheOffsetAndTheRegionAsked) {
    TerminalPanel panel(term);
    Feed("#### text in both halves of the panel ####\r\n\x1b[7m  reversed  \x1b[0m\r\n");
    Feed("\x1b[10;30Hfurther down");
    panel.UpdateChanged();
    const QImage full = term.Compose().convertToFormat(QImage::Format_RGB32);
    const int w = full.width(), h = full.height();
    // Two separate rectangles, one of them not on cell boundaries, and a target offset.
    const QRegion part = QRegion(0, 0, w / 2, h / 3) + QRegion(w / 2 + 3, h / 2 + 1, w / 4, 7);
    const QPoint offset(17, 9);
    for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage target(w + 40, h + 20, format);
        target.fill(qRgb(1, 2, 3));
        panel.render(&target, offset, part, QWidget::DrawChildren);
        int wrong = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const QPoint p = QPoint(x, y) - offset;
                const QRgb want = part.contains(p) ? full.pixel(p) : qRgb(1, 2, 3);
                if ((target.pixel(x, y) | 0xFF000000u) != (want | 0xFF000000u)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "format " << format;
    }
}

TEST_F(GfxPanelTest, FloodIsShownEveryOtherOrThirdTickAndACalmChangeAtOnce) {
    TerminalPanel panel(term);
    panel.UpdateChanged();
    const int rows = term.TextScreen().Layer().Rows();
    const std::string screenful = "\x1b[999;1H" + std::string(size_t(rows), '\n');
    const std::string fewLines = "\x1b[999;1H\n\n\n";
    const struct {
        std::string bytes;
        bool shown;  // false: held back for a later tick
    } ticks[] = {
        {"a", true},   // the first change after calm ticks shows at once
        {"b", false},  // output on the next tick as well: held
        {"c", true},   // shown together with "b"
        {"d", false},
        {"", true},  // a held change shows on the next tick even when nothing new came
        {"", true},  // one quiet tick is not calm yet: "e" keeps the rhythm
        {"e", true},
        {"\x10PLOT 5,5\r", false},  // graphics count as output too
        {"", true},
        {"", true},
        {"", true},  // calm: three ticks without a frame
        {"", true},
        // Text scrolling by a screenful or more between frames: every third tick.
        {screenful, true},
        {screenful, false},
        {screenful, false},
        {screenful, true},
        {"", true},  // a tick the flood missed does not restart the count
        {screenful, false},
        {screenful, true},
        {"f", false},  // the fast pace holds until a frame shows fewer lines
        {"g", false},
        {"h", true},
        {fewLines, false},  // then every other tick again
        {fewLines, true},
        {screenful, false},
        {"", false},  // held for a third tick even when nothing new came
        {"", true},
    };
    int n = 0;
    for (const auto& t : ticks) {
        Feed(t.bytes);
        EXPECT_EQ(panel.TickUpdate(), t.shown) << "tick " << n;
        EXPECT_EQ(term.TextScreen().Layer().HasDirty() || term.Graphics().HasDirty(), !t.shown)
            << "tick " << n;
        ++n;
    }
}
