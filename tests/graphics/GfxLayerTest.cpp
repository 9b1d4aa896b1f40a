#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../TermFixture.h"
#include "graphics/GfxLayer.h"

using namespace plotwyn;
using plotwyn::test::TermFixture;

namespace {

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

std::string Cmd(const std::string& text) {
    return "\x10" + text + "\r";
}

/// A layer of its own, every pixel opaque in a colour that tells where it came from.
GfxLayer PatternLayer(int w, int h) {
    GfxLayer layer;
    layer.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            layer.Image().setPixel(x, y, 0xFF000000u | uint32_t(x) << 12 | uint32_t(y) | 0x800);
    layer.TakeDirty();
    return layer;
}
QRgb Pattern(int x, int y) {
    return 0xFF000000u | uint32_t(x) << 12 | uint32_t(y) | 0x800;
}

}  // namespace

class GfxLayerTest : public TermFixture {
  protected:
    QRgb Px(int x, int y) const { return term.Graphics().PixelAt(x, y); }
    /// Some pixel within `r` of (x, y) has colour `c` (raster rules differ by a pixel).
    bool Near(int x, int y, QRgb c, int r = 1) const {
        for (int yy = y - r; yy <= y + r; ++yy)
            for (int xx = x - r; xx <= x + r; ++xx)
                if (Px(xx, yy) == c) return true;
        return false;
    }
    int CountColour(QRgb c) const {
        int n = 0;
        const QImage& img = term.Graphics().Image();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += Px(x, y) == c;
        return n;
    }
};

TEST_F(GfxLayerTest, CommandsDrawTheirPixels) {
    struct Probe {
        int x, y;
        QRgb colour;
    };
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"plot uses the ink, not the width",
         {"INK 0,255,0,9", "PLOT 5,6"},
         {{5, 6, kGreen}, {6, 6, 0}, {5, 7, 0}, {4, 6, 0}}},
        {"plot truncates toward zero", {"PLOT 10.9,3.7"}, {{10, 3, kRed}, {11, 4, 0}}},
        {"line includes both ends",
         {"LINE 10,20,30,20"},
         {{10, 20, kRed}, {20, 20, kRed}, {30, 20, kRed}, {31, 20, 0}, {9, 20, 0}, {20, 21, 0}}},
        {"wide line",
         {"INK 0,0,255,5", "LINE 10,50,100,50"},
         {{50, 48, kBlue}, {50, 52, kBlue}, {50, 55, 0}, {50, 45, 0}}},
        {"width below 1 draws one pixel wide",
         {"INK 0,0,255,-7", "LINE 10,50,100,50"},
         {{50, 50, kBlue}, {50, 49, 0}, {50, 51, 0}}},
        {"moveto and drawto",
         {"MOVETO 0,100", "DRAWTO 50,100", "DRAWTO 50,120"},
         {{25, 100, kRed}, {50, 110, kRed}, {0, 99, 0}}},
        {"line moves the pen", {"LINE 5,5,60,5", "DRAWTO 60,40"}, {{60, 30, kRed}}},
        {"black ink erases",
         {"INK 0,255,0,3", "LINE 0,10,99,10", "INK 0,0,0,1", "LINE 0,10,99,10"},
         {{50, 10, 0}, {50, 9, kGreen}, {50, 11, kGreen}}},
        {"clear one pixel",
         {"INK 0,255,0,9", "LINE 0,10,40,10", "CLEAR 10,10,10,10"},
         {{10, 10, 0}, {9, 10, kGreen}, {11, 10, kGreen}}},
        {"diagonal of huge coordinates crosses the layer",
         {"LINE -2147483648,-2147483648,2147483647,2147483647"},
         {{100, 100, kRed}, {400, 400, kRed}, {101, 100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        term.ResetTerminal();
        for (const std::string& cmd : c.commands) Feed(Cmd(cmd));
        EXPECT_TRUE(term.Graphics().Visible);
        for (const Probe& p : c.probes)
            EXPECT_EQ(Px(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
}

TEST_F(GfxLayerTest, InkIsClampedAndWidthKept) {
    TerminalAccess::GfxLayerOf(term).GfxInk(300, -5, 128, 3);
    EXPECT_EQ(term.Graphics().Ink, 128u << 16 | 255u);
    EXPECT_EQ(term.Graphics().LineWidth, 3);
    TerminalAccess::GfxLayerOf(term).GfxInk(1, 2, 3, -40);
    EXPECT_EQ(term.Graphics().Ink, 3u << 16 | 2u << 8 | 1u);
    EXPECT_EQ(term.Graphics().LineWidth, -40);
    term.ResetTerminal();
    EXPECT_EQ(term.Graphics().Ink, 0x0000FFu);
    EXPECT_EQ(term.Graphics().LineWidth, 1);
}

TEST(GfxLayerClear, CornersInEitherOrderIncludeBoth) {
    for (auto corners :
         {std::array{20, 5, 10, 0}, std::array{10, 0, 20, 5}, std::array{10, 5, 20, 0}}) {
        GfxLayer layer = PatternLayer(40, 20);
        layer.GfxClear(corners[0], corners[1], corners[2], corners[3]);
        int cleared = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= 10 && x <= 20 && y >= 0 && y <= 5;
                EXPECT_EQ(layer.PixelAt(x, y), inside ? 0u : Pattern(x, y));
                cleared += layer.PixelAt(x, y) == 0;
            }
        EXPECT_EQ(cleared, 11 * 6);
        EXPECT_EQ(layer.TakeDirty(), QRect(10, 0, 11, 6));
    }
    GfxLayer layer = PatternLayer(40, 20);
    layer.GfxClear(INT_MAX, INT_MAX, INT_MIN, INT_MIN);  // whole layer, no overflow
    EXPECT_EQ(layer.PixelAt(0, 0), 0u);
    EXPECT_EQ(layer.PixelAt(39, 19), 0u);
}

TEST(GfxLayerScroll, MovesContentAndBlanksTheStrip) {
    struct Case {
        int dx, dy;
    };
    for (const Case c :
         {Case{10, 0}, Case{-10, 0}, Case{0, 10}, Case{0, -10}, Case{7, -3}, Case{-4, 6}}) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        GfxLayer layer = PatternLayer(120, 110);
        layer.BrushColour = 0x123456;
        layer.GfxScroll(0, 0, 99, 99, c.dx, c.dy);
        EXPECT_EQ(layer.BrushColour, 0u);
        for (int y = 0; y < 110; ++y)
            for (int x = 0; x < 120; ++x) {
                QRgb want = Pattern(x, y);
                if (x < 100 && y < 100) {
                    const int sx = x - c.dx, sy = y - c.dy;
                    want = (sx >= 0 && sx < 100 && sy >= 0 && sy < 100) ? Pattern(sx, sy) : 0;
                }
                ASSERT_EQ(layer.PixelAt(x, y), want) << "at " << x << "," << y;
            }
    }
}

TEST(GfxLayerScroll, EdgeCases) {
    // No shift: nothing changes, not even the fill colour.
    GfxLayer layer = PatternLayer(50, 50);
    layer.BrushColour = 0x123456;
    layer.GfxScroll(0, 0, 49, 49, 0, 0);
    EXPECT_EQ(layer.BrushColour, 0x123456u);
    EXPECT_TRUE(layer.TakeDirty().isEmpty());
    // A shift wider than the rectangle blanks the rectangle and nothing beside it.
    layer.GfxScroll(10, 10, 19, 19, 1000, 0);
    EXPECT_EQ(layer.PixelAt(15, 15), 0u);
    EXPECT_EQ(layer.PixelAt(20, 15), Pattern(20, 15));
    EXPECT_EQ(layer.PixelAt(9, 15), Pattern(9, 15));
    // Content from beyond the layer's edge comes in see-through.
    layer = PatternLayer(50, 50);
    layer.GfxScroll(0, 0, 1000, 49, -10, 0);
    EXPECT_EQ(layer.PixelAt(0, 0), Pattern(10, 0));
    EXPECT_EQ(layer.PixelAt(39, 3), Pattern(49, 3));
    EXPECT_EQ(layer.PixelAt(40, 3), 0u);
    // Extreme values neither overflow nor hang.
    layer.GfxScroll(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MIN);
    layer.GfxScroll(INT_MIN, INT_MIN, INT_MAX, INT_MAX, -5, 5);
    layer.GfxScroll(INT_MAX, INT_MAX, INT_MAX, INT_MAX, -1, -1);
}

TEST_F(GfxLayerTest, FillInsideAClosedShapeOnly) {
    Feed(Cmd("INK 0,255,0,1") + Cmd("PLOT 30,30") + Cmd("INK 255,0,0,1"));
    // A closed square outline with a green pixel inside.
    Feed(Cmd("MOVETO 20,20") + Cmd("DRAWTO 60,20") + Cmd("DRAWTO 60,60") + Cmd("DRAWTO 20,60") +
         Cmd("DRAWTO 20,20"));
    const int outline = CountColour(kRed);
    Feed(Cmd("FILL 40,40"));
    EXPECT_EQ(Px(40, 40), kRed);
    EXPECT_EQ(Px(30, 30), kRed);  // border mode: only the ink bounds the fill
    EXPECT_EQ(Px(19, 40), 0u);
    EXPECT_EQ(Px(61, 40), 0u);
    EXPECT_EQ(CountColour(kRed), 41 * 41);
    EXPECT_TRUE(term.TakeGraphicsDirty().contains(QRect(20, 20, 41, 41)));
    EXPECT_EQ(term.Graphics().BrushColour, 0u);
    (void)outline;

    // Starting on the ink or outside the layer changes nothing.
    term.ResetTerminal();
    Feed(Cmd("LINE 0,20,799,20"));
    const int before = CountColour(kRed);
    Feed(Cmd("FILL 5,20") + Cmd("FILL -1,5") + Cmd("FILL 800,5") + Cmd("FILL 5,2147483647"));
    EXPECT_EQ(CountColour(kRed), before);
    // Open region: the fill runs to the layer's edges, above the line only.
    Feed(Cmd("FILL 0,0"));
    EXPECT_EQ(CountColour(kRed), 800 * 21);
    // Filling in black erases the see-through way.
    Feed(Cmd("INK 0,0,0,1") + Cmd("FILL 400,200"));
    EXPECT_EQ(Px(400, 200), 0u);
}

TEST_F(GfxLayerTest, ArcsRunClockwiseFromStartToEnd) {
    // Circle in the 100-pixel square: centre (50, 50), radius 50; 45 degrees off the axes is
    // about 35 pixels along each.
    Feed(Cmd("ARC 0,0,100,100,0,90"));
    EXPECT_TRUE(Near(50, 0, kRed));
    EXPECT_TRUE(Near(100, 50, kRed));
    EXPECT_TRUE(Near(85, 15, kRed));
    EXPECT_FALSE(Near(15, 15, kRed, 3));
    EXPECT_FALSE(Near(15, 85, kRed, 3));
    EXPECT_FALSE(Near(85, 85, kRed, 3));
    EXPECT_FALSE(Near(0, 50, kRed, 3));
    EXPECT_EQ(term.Graphics().PenX, 0);

    term.ResetTerminal();
    Feed(Cmd("ARC 0,0,100,100,90,0"));
    EXPECT_FALSE(Near(85, 15, kRed, 3));
    EXPECT_TRUE(Near(15, 15, kRed));
    EXPECT_TRUE(Near(15, 85, kRed));
    EXPECT_TRUE(Near(85, 85, kRed));
    EXPECT_TRUE(Near(0, 50, kRed));

    // On a flat ellipse the bearings are rays from the centre, not the ellipse's parameter:
    // the 45-degree ray meets this one at (145, 5); (150, 7) lies at bearing 49 and is drawn,
    // (134, 3) at bearing 36 is not.
    term.ResetTerminal();
    Feed(Cmd("ARC 0,0,200,100,45,90"));
    EXPECT_TRUE(Near(150, 7, kRed));
    EXPECT_TRUE(Near(145, 5, kRed));
    EXPECT_FALSE(Near(134, 3, kRed, 1));

    // Equal bearings draw the whole ellipse.
    term.ResetTerminal();
    Feed(Cmd("ARC 0,0,100,100,0,360"));
    EXPECT_TRUE(Near(15, 85, kRed));
    EXPECT_TRUE(Near(85, 15, kRed));
}

TEST_F(GfxLayerTest, HugeArgumentsStayBounded) {
    // A circle of radius 1e9 whose top touches row 200: near the layer it is a flat row.
    Feed(Cmd("ARC -999999600,200,1000000400,2000000200,350,10"));
    EXPECT_TRUE(Near(0, 200, kRed, 1));
    EXPECT_TRUE(Near(400, 200, kRed, 1));
    EXPECT_TRUE(Near(799, 200, kRed, 1));
    EXPECT_FALSE(Near(400, 195, kRed, 2));
    EXPECT_FALSE(Near(400, 205, kRed, 2));
    // The rest of that circle lies far away and draws nothing.
    term.ResetTerminal();
    Feed(Cmd("ARC -999999600,200,1000000400,2000000200,10,350"));
    EXPECT_EQ(CountColour(kRed), 0);
    Feed(Cmd("ARC -2147483648,-2147483648,2147483647,2147483647,0,360"));
    Feed(Cmd("ARC -2147483648,2147483647,2147483647,-2147483648,7,6"));
    // The widest pen covers the whole layer from a single point.
    term.ResetTerminal();
    Feed(Cmd("INK 0,0,255,2147483647") + Cmd("LINE 10,10,11,10"));
    EXPECT_EQ(Px(799, 455), kBlue);
    EXPECT_EQ(Px(0, 0), kBlue);
    Feed(Cmd("LINE -2147483648,0,2147483647,2147483647") + Cmd("ARC 0,0,100,100,0,90") +
         Cmd("ARC 0,0,2147483647,2147483647,0,90"));
    EXPECT_TRUE(term.Graphics().Visible);
}

TEST_F(GfxLayerTest, ShapesNearTheIntegerLimitsStayDefined) {
    // Ellipse rectangles and lines whose far edges lie within a pen's width of the 32-bit
    // limits: the area they change is worked out before anything is narrowed to int. The
    // sanitizer build aborts on any conversion out of range.
    const char* commands[] = {
        "ARC 0 0 2147483647 9 0 90",  // as a fuzzer found it
        "ARC -2147483648,0,0,9,0,90",
        "ARC 0,-2147483648,9,0,0,90",
        "ARC 0,0,9,2147483647,0,90",
        "ARC 2147483000,2147483000,2147483647,2147483647,0,360",
        "ARC -2147483648,-2147483648,-2147483000,-2147483000,0,360",
        "LINE 0,0,2147483647,2147483647",
        "LINE -2147483648,5,2147483647,5",
        "MOVETO 2147483647,-2147483648",
        "DRAWTO -2147483648,2147483647",
    };
    for (const char* width : {"1", "7", "2147483647"}) {
        for (const char* c : commands) {
            SCOPED_TRACE(std::string(c) + " width " + width);
            term.ResetTerminal();
            Feed(Cmd(std::string("INK 255,0,0,") + width));
            term.TakeGraphicsDirty();
            Feed(Cmd(c));
            EXPECT_EQ(Row(1), std::string(80, ' ')) << "rejected";
            const QRect dirty = term.TakeGraphicsDirty();
            EXPECT_EQ(dirty & TerminalAccess::GfxLayerOf(term).Image().rect(), dirty);
        }
    }
    // The huge arc still draws the part that crosses the layer: the lower edge of a flat
    // ellipse from the far right round to the far left.
    term.ResetTerminal();
    Feed(Cmd("ARC -2147483648,0,2147483647,9,90,270"));
    EXPECT_TRUE(Near(0, 9, kRed));
    EXPECT_TRUE(Near(400, 9, kRed));
    EXPECT_TRUE(Near(799, 9, kRed));
    EXPECT_FALSE(Near(400, 1, kRed));
}

TEST_F(GfxLayerTest, OnlyALayerHoldingNothingIsLeftOutOfThePicture) {
    // The picture skips the layer while it holds only see-through pixels; every command that
    // can put the ink on it must end that, and only a whole clear may start it again.
    const GfxLayer& layer = term.Graphics();
    const struct {
        const char* commands;
        bool inked;
    } cases[] = {
        {"PLOT 5,5", true},
        {"LINE 0,0,30,40", true},
        {"INK 255,0,0,9|LINE 0,0,30,40", true},
        {"MOVETO 3,3|DRAWTO 50,3", true},
        {"ARC 10,10,60,60,0,90", true},
        {"FILL 5,5", true},
        {"INK 0,0,0,1|PLOT 5,5|LINE 0,0,30,40|ARC 10,10,60,60,0,90|FILL 5,5", false},
        {"SCROLL 0,0,799,455,5,5", false},
        {"PLOT 5,5|CLEAR 0,0,799,455", false},
        {"PLOT 5,5|CLEAR 799,455,-10,0", false},
        {"PLOT 5,5|CLEAR 0,0,798,455", true},
        {"PLOT 5,5|SCROLL 0,0,799,455,100,100", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        term.ResetTerminal();
        const QImage textOnly = term.Compose();
        const std::string all = c.commands;
        for (size_t from = 0, bar; from <= all.size(); from = bar + 1) {
            bar = std::min(all.find('|', from), all.size());
            Feed(Cmd(all.substr(from, bar - from)));
        }
        ASSERT_TRUE(layer.Visible);
        EXPECT_EQ(layer.Inked(), c.inked);
        // Left out only when leaving it out shows the same.
        bool seeThrough = true;
        for (int y = 0; y < layer.GfxHeight() && seeThrough; ++y)
            for (int x = 0; x < layer.GfxWidth(); ++x)
                if (layer.PixelAt(x, y) != 0) seeThrough = false;
        if (!c.inked) {
            EXPECT_TRUE(seeThrough);
            EXPECT_EQ(term.Compose(), textOnly);
        }
    }
}

TEST_F(GfxLayerTest, DirtyAreaCoversOnlyWhatChanged) {
    Feed(Cmd("PLOT 1,1"));
    term.TakeGraphicsDirty();  // the layer was shown: everything
    Feed(Cmd("PLOT 300,200"));
    EXPECT_EQ(term.TakeGraphicsDirty(), QRect(300, 200, 1, 1));
    Feed(Cmd("LINE 10,20,30,20"));
    const QRect r = term.TakeGraphicsDirty();
    EXPECT_TRUE(r.contains(QRect(10, 20, 21, 1)));
    EXPECT_LE(r.width() * r.height(), 30 * 10);
    Feed(Cmd("PLOT -5,-5"));
    EXPECT_TRUE(term.TakeGraphicsDirty().isEmpty());
}

TEST_F(GfxLayerTest, ComposeShowsTextThroughBlack) {
    Feed("########");
    const QImage textOnly = term.Compose();
    Feed(Cmd("INK 0,255,0,1") + Cmd("PLOT 3,3") + Cmd("PLOT 400,300"));
    Feed(Cmd("INK 0,0,0,1") + Cmd("PLOT 400,300"));
    const QImage both = term.Compose();
    EXPECT_EQ(both.pixel(3, 3) | 0xFF000000u, kGreen);
    EXPECT_EQ(both.pixel(400, 300), textOnly.pixel(400, 300));
    int same = 0, total = 0;
    for (int y = 0; y < 19; ++y)
        for (int x = 10; x < 80; ++x, ++total) same += both.pixel(x, y) == textOnly.pixel(x, y);
    EXPECT_EQ(same, total);  // no glyph pixel was covered by the see-through layer
    // The window paints the same way.
    QImage panel(both.size(), QImage::Format_RGB32);
    {
        QPainter p(&panel);
        term.TextScreen().Layer().Paint(p, QPoint(0, 0), panel.rect());
        term.Graphics().Paint(p, QPoint(0, 0), panel.rect());
    }
    EXPECT_EQ(panel.convertToFormat(both.format()), both);
    term.ClearGraphics();
    EXPECT_FALSE(term.Graphics().Visible);
    EXPECT_EQ(term.Compose(), textOnly);
}

TEST(GfxLayerLine, ClippedThinLinesMatchTheWholeLine) {
    // Lines reaching far off a small layer must light exactly the on-layer pixels of the whole
    // Bresenham line, whichever end is off the layer.
    constexpr int W = 60, H = 40;
    std::mt19937 rng(7);
    auto coord = [&](int span) { return int(rng() % unsigned(2 * span + 1)) - span + 20; };
    for (int n = 0; n < 3000; ++n) {
        const int span = n % 3 == 0 ? 40 : 3000;
        const int x1 = coord(span), y1 = coord(span), x2 = coord(span), y2 = coord(span);
        GfxLayer layer;
        layer.Resize(W, H);
        layer.GfxLine(x1, y1, x2, y2);
        std::vector<bool> want(W * H, false);
        const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
        const int u1 = steep ? y1 : x1, v1 = steep ? x1 : y1;
        const int du = steep ? y2 - y1 : x2 - x1, dv = steep ? x2 - x1 : y2 - y1;
        const int su = du >= 0 ? 1 : -1, sv = dv >= 0 ? 1 : -1;
        const int adu = std::abs(du), adv = std::abs(dv);
        int r = adu, k = 0;
        for (int i = 0; i <= adu; ++i) {
            const int u = u1 + su * i, v = v1 + sv * k;
            const int x = steep ? v : u, y = steep ? u : v;
            if (x >= 0 && x < W && y >= 0 && y < H) want[size_t(y * W + x)] = true;
            r += 2 * adv;
            if (r >= 2 * adu) {
                r -= 2 * adu;
                ++k;
            }
        }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(layer.PixelAt(x, y) != 0, want[size_t(y * W + x)])
                    << "line " << x1 << "," << y1 << " to " << x2 << "," << y2 << " at " << x << ","
                    << y;
    }
}
