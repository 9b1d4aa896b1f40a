// The rules behind the font, size and palette dialogs that need no window.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>

#include "settings/FontPreview.h"
#include "settings/GridLimits.h"
#include "settings/PaletteRules.h"
#include "settings/ScreenFit.h"
#include "terminal/Terminal.h"

using namespace plotwyn;

TEST(FixedPitchTest, MeasuresTheFontsOwnWidths) {
    EXPECT_TRUE(IsFixedPitch("DejaVu Sans Mono"));
    EXPECT_TRUE(IsFixedPitch("Noto Sans Mono"));
    EXPECT_FALSE(IsFixedPitch("DejaVu Sans"));
    EXPECT_FALSE(IsFixedPitch("DejaVu Serif"));
}

TEST(FontUnitsTest, TheUnitInUseIsPositiveAndTheOtherDerived) {
    const QFont pixels = FontIn("DejaVu Sans Mono", 16, false);
    const FontUnits a = UnitsOf(pixels);
    EXPECT_EQ(a.Height, 16);
    EXPECT_LT(a.Size, 0);
    EXPECT_FALSE(a.InPoints());

    const QFont points = FontIn("DejaVu Sans Mono", 12, true);
    const FontUnits b = UnitsOf(points);
    EXPECT_EQ(b.Size, 12);
    EXPECT_EQ(b.Height, -QFontInfo(points).pixelSize());
    EXPECT_TRUE(b.InPoints());

    EXPECT_EQ(FontDescription("Mono", {16, -12}), QString("  Mono  16px  (12 pt)"));
    EXPECT_EQ(FontDescription("Mono", {-16, 12}), QString("  Mono  12pt  (16 px)"));
}

TEST(GridLimitsTest, CellAndGridChecks) {
    struct Case {
        int w, h, maxW, maxH;
        bool wide, tall, narrow;
    } cases[] = {
        {10, 19, 10, 19, false, false, false},  // exactly the largest cell
        {11, 19, 10, 19, true, false, false},  {10, 20, 10, 19, false, true, false},
        {7, 19, 10, 19, false, false, true},  // narrower than 8
        {8, 19, 10, 19, false, false, false},  {7, 30, 6, 19, true, true, true},
    };
    for (const Case& c : cases) {
        const CellCheck r = CheckCell(c.w, c.h, c.maxW, c.maxH);
        EXPECT_EQ(r.CellTooWide, c.wide) << c.w << "x" << c.h;
        EXPECT_EQ(r.CellTooTall, c.tall) << c.w << "x" << c.h;
        EXPECT_EQ(r.CellTooNarrow, c.narrow) << c.w << "x" << c.h;
    }
    EXPECT_TRUE(GridFits(160, 60, 10, 19, 1600, 1140));
    EXPECT_FALSE(GridFits(160, 60, 10, 19, 1599, 1140));
    EXPECT_FALSE(GridFits(160, 60, 10, 19, 1600, 1139));
    // Products that would wrap a 32-bit value do not pass as small.
    EXPECT_FALSE(GridFits(160, 60, 1 << 27, 19, 1 << 30, 1 << 30));

    EXPECT_EQ(ClampCount(200, 40, 160), 160);
    EXPECT_EQ(ClampCount(10, 16, 60), 16);
    EXPECT_EQ(ClampCount(80, 40, 160), 80);

    // Work area 1920 x 1040, frame 2 px and title 24 px, window 808 x 478 around 800 x 456.
    const GridMax g = GridMaxFor({1920, 1040}, 2, 24, {808, 478}, {800, 456});
    EXPECT_EQ(g.Width, 1920 - (4 + 8));
    EXPECT_EQ(g.Height, 1040 - (24 + 2 + 22));
}

// Loaded values checked together: a cell of the font's pixel height plus its adjustments (half
// as wide; a size in points counts 4/3 pixels), in a grid that must fit 1912 x 1050 pixels.
TEST(GridFitTest, TheSavedGridAndFontComeDownToWhatFitsTheMonitor) {
    const CellMeasure cell = [](const Settings& s) {
        const int px = std::abs(s.Font.Size > s.Font.Height ? s.Font.Size * 4 / 3 : s.Font.Height);
        return QSize(std::max(1, px / 2 + s.CellWidthAdjust), std::max(1, px + s.CellHeightAdjust));
    };
    const GridMax max{1912, 1050};
    struct Case {
        const char* name;
        int32_t columns, rows, height, widthAdjust, heightAdjust;
        GridFit fit;
        int32_t wantColumns, wantRows;
        bool defaultFont;
    };
    const Case cases[] = {
        {"fits as saved", 160, 60, 16, 0, 0, GridFit::Fits, 160, 60, false},
        {"the largest grid that fits", 160, 60, 24, 0, 0, GridFit::Smaller, 159, 43, false},
        {"fewer rows", 80, 60, 20, 0, 0, GridFit::Smaller, 80, 52, false},
        {"fewer columns and rows", 160, 60, 30, 4, 0, GridFit::Smaller, 100, 35, false},
        {"no grid fits the font", 160, 60, 99, 39, 39, GridFit::DefaultFont, 160, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.Columns = c.columns;
        s.Rows = c.rows;
        s.Font = {"Mono", c.height, -1};  // set in pixels
        s.CellWidthAdjust = c.widthAdjust;
        s.CellHeightAdjust = c.heightAdjust;
        s.CellOffsetX = 5;
        EXPECT_EQ(FitGridToArea(s, max, cell), c.fit);
        EXPECT_EQ(s.Columns, c.wantColumns);
        EXPECT_EQ(s.Rows, c.wantRows);
        const QSize now = cell(s);
        EXPECT_TRUE(GridFits(s.Columns, s.Rows, now.width(), now.height(), max.Width, max.Height));
        EXPECT_EQ(s.Font.Name == FontSetting{}.Name, c.defaultFont);
        EXPECT_EQ(s.CellOffsetX, c.defaultFont ? 0 : 5);
    }
    // A monitor too small for even the smallest grid of the default font: that grid is used.
    Settings s;
    s.Font = {"Mono", 99, -1};
    EXPECT_EQ(FitGridToArea(s, {300, 200}, cell), GridFit::DefaultFont);
    EXPECT_EQ(s.Columns, SettingLimits::MinColumns);
    EXPECT_EQ(s.Rows, SettingLimits::MinRows);
    EXPECT_EQ(GridFitText(GridFit::DefaultFont, 80, 24, s),
              "\r      The saved screen font and size (80 x 24 cells) do not fit the monitor:      "
              "\r      the default font is used, with 40 x 16 cells.      \r");
}

TEST(FontPreviewTest, SevenRowsOfThirtyTwoCellsInAGrid) {
    PreviewRequest preview;
    preview.Placement.Font = FontIn("DejaVu Sans Mono", 16, false);
    preview.CellWidth = 10;
    preview.CellHeight = 19;
    const QImage img = RenderFontPreview(preview);
    ASSERT_EQ(img.size(), QSize(32 * 10 + 33, 7 * 19 + 8));
    const QRgb red = qRgb(255, 0, 0), yellow = qRgb(255, 255, 0), cyan = qRgb(0, 255, 255);
    // Red lines around every cell, the cells alternating cyan and yellow from the top left.
    for (int x = 0; x < img.width(); ++x) EXPECT_EQ(img.pixel(x, 0), red);
    for (int y = 0; y < img.height(); ++y) EXPECT_EQ(img.pixel(11 * 5, y), red);
    EXPECT_EQ(img.pixel(1, 1), cyan);     // row 0, column 0: a space
    EXPECT_EQ(img.pixel(12, 1), yellow);  // row 0, column 1: "!" has no ink in its corner
    // Byte 0xDB (row 5, column 27) is a full block: black over the whole cell.
    const int x0 = 27 * 11 + 1, y0 = 5 * 20 + 1;
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(img.pixel(x0 + x, y0 + y), qRgb(0, 0, 0));

    // The "/ zero" choice shows in the preview.
    preview.CharMap = MakeCharMap(true);
    const QImage slashed = RenderFontPreview(preview);
    const QRect zero(16 * 11 + 1, 0 * 20 + 1, 10, 19);  // byte 0x30: row 0, column 16
    EXPECT_NE(img.copy(zero), slashed.copy(zero));
    const QRect one(17 * 11 + 1, 1, 10, 19);
    EXPECT_EQ(img.copy(one), slashed.copy(one));
}

TEST(PaletteRulesTest, DarknessRuleAndBlackWhiteSwap) {
    struct Case {
        int r, g, b;
        bool dark;
    } cases[] = {
        {255, 255, 0, false},   {0, 0, 128, true},      {0, 0, 0, true},
        {255, 255, 255, false}, {128, 128, 128, false}, {127, 127, 127, true},
        {0, 255, 0, false},     {255, 0, 0, true},      {0, 0, 255, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDarkColour(PaletteColour(c.r, c.g, c.b)), c.dark)
            << c.r << "," << c.g << "," << c.b;

    const uint32_t c = PaletteColour(0x12, 0x34, 0x56);
    EXPECT_EQ(c, 0x563412u);
    EXPECT_EQ(RedOf(c), 0x12);
    EXPECT_EQ(GreenOf(c), 0x34);
    EXPECT_EQ(BlueOf(c), 0x56);

    PaletteTable p = DefaultPalette;
    InvertBlackWhite(p);
    EXPECT_EQ(p[0], 0xFFFFFFu - DefaultPalette[0]);
    EXPECT_EQ(p[15], 0xFFFFFFu - DefaultPalette[15]);
    for (size_t i = 1; i < 15; ++i) EXPECT_EQ(p[i], DefaultPalette[i]);
    InvertBlackWhite(p);
    EXPECT_EQ(p, DefaultPalette);
}
