// Cells that join: block elements, shades and box-drawing lines fill their cells so that
// neighbours meet without gaps or seams, underline and strike-out run across the whole cell,
// and no glyph loses ink at the cell's edge, at any font size and cell adjustment.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <algorithm>
#include <string>
#include <vector>

#include "terminal/GlyphRender.h"
#include "terminal/Terminal.h"

using namespace plotwyn;

namespace {

constexpr QRgb Fg = 0xFFFFFF00u, Bg = 0xFF000080u;

ScreenFont Placement(int px, int offsetX = 0, int offsetY = 0) {
    ScreenFont p;
    p.Font.setFamily("DejaVu Sans Mono");
    p.Font.setPixelSize(px);
    p.CellOffsetX = offsetX;
    p.CellOffsetY = offsetY;
    return p;
}

QSize CellOf(int px, int widthAdjust, int heightAdjust) {
    ScreenFont f;
    f.Font.setFamily("DejaVu Sans Mono");
    f.Font.setPixelSize(px);
    f.CellWidthAdjust = widthAdjust;
    f.CellHeightAdjust = heightAdjust;
    return MeasureCell(f);
}

// A layer of cols x rows cells for the font size and adjustments.
TextLayer LayerFor(int px, int widthAdjust, int heightAdjust, int cols, int rows) {
    TextLayer layer;
    const QSize cell = CellOf(px, widthAdjust, heightAdjust);
    layer.SetPlacement(Placement(px));
    layer.Resize(cols, rows, cell.width(), cell.height());
    return layer;
}

struct Mask {
    int W = 0, H = 0;
    std::vector<uint8_t> Cov;
    uint8_t At(int x, int y) const { return Cov[size_t(y * W + x)]; }
    QRect Ink() const {
        QRect r;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (At(x, y)) r |= QRect(x, y, 1, 1);
        return r;
    }
};

Mask Render(const ScreenFont& p, char16_t cp, uint8_t style, QSize cell) {
    Mask m{cell.width(), cell.height(), std::vector<uint8_t>(size_t(cell.width() * cell.height()))};
    RenderGlyph(p, cp, style, m.W, m.H, m.Cov.data());
    return m;
}

struct Grid {
    int Px, WidthAdjust, HeightAdjust;
};
// The sizes where the gaps showed, with cells made wider, taller, narrower and shorter.
const Grid Grids[] = {{16, 0, 0}, {18, 0, 0}, {20, 0, 0}, {16, 3, 2}, {16, -2, -4}, {13, 0, 5}};

std::string Name(const Grid& g) {
    return std::to_string(g.Px) + "px " + std::to_string(g.WidthAdjust) + "/" +
           std::to_string(g.HeightAdjust);
}

}  // namespace

TEST(JoinedCellsTest, FullBlocksCoverEveryPixelAndShadesAreEvenDots) {
    for (const Grid& g : Grids) {
        SCOPED_TRACE(Name(g));
        TextLayer layer = LayerFor(g.Px, g.WidthAdjust, g.HeightAdjust, 4, 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) layer.DrawCell(c, r, 0xDB, 0, Fg, Bg);
        const QImage img = layer.ToImage();
        int wrong = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) wrong += img.pixel(x, y) != Fg;
        EXPECT_EQ(wrong, 0);

        // Shades are dots in the text colour at a quarter, half and three quarters, and the
        // two darker ones leave no pixel row or column of the area without a dot.
        const struct {
            uint8_t Byte;
            double Density;
        } shades[] = {{0xB0, 0.25}, {0xB1, 0.5}, {0xB2, 0.75}};
        for (const auto& shade : shades) {
            SCOPED_TRACE(int(shade.Byte));
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) layer.DrawCell(c, r, shade.Byte, 0, Fg, Bg);
            const QImage area = layer.ToImage();
            int dots = 0, other = 0;
            std::vector<int> perRow(size_t(area.height())), perColumn(size_t(area.width()));
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x) {
                    const QRgb px = area.pixel(x, y);
                    if (px == Fg) {
                        ++dots;
                        ++perRow[size_t(y)];
                        ++perColumn[size_t(x)];
                    } else if (px != Bg) {
                        ++other;
                    }
                }
            EXPECT_EQ(other, 0);
            EXPECT_NEAR(double(dots) / (area.width() * area.height()), shade.Density, 0.05);
            if (shade.Byte != 0xB0) {
                EXPECT_EQ(std::count(perRow.begin(), perRow.end(), 0), 0);
                EXPECT_EQ(std::count(perColumn.begin(), perColumn.end(), 0), 0);
            }
        }
    }
}

TEST(JoinedCellsTest, HalfBlocksSplitTheCellWithoutGapOrOverlap) {
    for (const Grid& g : Grids) {
        SCOPED_TRACE(Name(g));
        const QSize cell = CellOf(g.Px, g.WidthAdjust, g.HeightAdjust);
        const ScreenFont p = Placement(g.Px);
        // Upper and lower half, left and right half.
        for (auto pair : {std::pair<char16_t, char16_t>{0x2580, 0x2584}, {0x258C, 0x2590}}) {
            const Mask a = Render(p, pair.first, 0, cell), b = Render(p, pair.second, 0, cell);
            for (int y = 0; y < cell.height(); ++y)
                for (int x = 0; x < cell.width(); ++x)
                    ASSERT_EQ(int(a.At(x, y)) + int(b.At(x, y)), 255) << x << "," << y;
        }
    }
}

// Each box-drawing character's arms, as the code page has them: up, down, left, right.
struct BoxChar {
    uint8_t Byte;
    int Up, Down, Left, Right;
};
const BoxChar BoxChars[] = {
    {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0},
    {0xB7, 0, 2, 1, 0}, {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0},
    {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0}, {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0},
    {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1}, {0xC2, 0, 1, 1, 1},
    {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
    {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2},
    {0xCB, 0, 2, 2, 2}, {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2},
    {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1}, {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1},
    {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2}, {0xD6, 0, 2, 0, 1},
    {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
};

// Rows (or columns) inked along one edge of a mask.
std::vector<int> Edge(const Mask& m, char side) {
    std::vector<int> at;
    const bool vertical = side == 'l' || side == 'r';
    const int n = vertical ? m.H : m.W;
    for (int i = 0; i < n; ++i) {
        const uint8_t v = side == 'l'   ? m.At(0, i)
                          : side == 'r' ? m.At(m.W - 1, i)
                          : side == 't' ? m.At(i, 0)
                                        : m.At(i, m.H - 1);
        if (v) at.push_back(i);
    }
    return at;
}

TEST(JoinedCellsTest, BoxDrawingArmsMeetTheirNeighboursExactly) {
    const CharMapTable map = MakeCharMap();
    for (const Grid& g : Grids) {
        SCOPED_TRACE(Name(g));
        const QSize cell = CellOf(g.Px, g.WidthAdjust, g.HeightAdjust);
        const ScreenFont p = Placement(g.Px);
        std::vector<Mask> masks;
        for (const BoxChar& b : BoxChars) masks.push_back(Render(p, map[b.Byte], 0, cell));
        // A line of level n reaches an edge as n strokes; nothing reaches an edge without an arm.
        for (size_t i = 0; i < std::size(BoxChars); ++i) {
            const BoxChar& b = BoxChars[i];
            SCOPED_TRACE(b.Byte);
            const auto strokes = [](const std::vector<int>& e) {
                int n = 0;
                for (size_t k = 0; k < e.size(); ++k) n += k == 0 || e[k] != e[k - 1] + 1;
                return n;
            };
            EXPECT_EQ(strokes(Edge(masks[i], 't')), b.Up);
            EXPECT_EQ(strokes(Edge(masks[i], 'b')), b.Down);
            EXPECT_EQ(strokes(Edge(masks[i], 'l')), b.Left);
            EXPECT_EQ(strokes(Edge(masks[i], 'r')), b.Right);
        }
        // Any two characters whose arms face each other with the same line meet pixel for pixel.
        for (size_t i = 0; i < std::size(BoxChars); ++i)
            for (size_t j = 0; j < std::size(BoxChars); ++j) {
                if (BoxChars[i].Right && BoxChars[i].Right == BoxChars[j].Left) {
                    ASSERT_EQ(Edge(masks[i], 'r'), Edge(masks[j], 'l'))
                        << int(BoxChars[i].Byte) << " beside " << int(BoxChars[j].Byte);
                }
                if (BoxChars[i].Down && BoxChars[i].Down == BoxChars[j].Up) {
                    ASSERT_EQ(Edge(masks[i], 'b'), Edge(masks[j], 't'))
                        << int(BoxChars[i].Byte) << " above " << int(BoxChars[j].Byte);
                }
            }
    }
}

TEST(JoinedCellsTest, AFrameDrawnOnTheLayerIsClosed) {
    // A double frame around a single-line one: every inked pixel of each line joins up.
    const char* rows[] = {"\xC9\xCD\xCD\xCD\xBB", "\xBA\xDA\xC4\xBF\xBA", "\xBA\xC0\xC4\xD9\xBA",
                          "\xC8\xCD\xCD\xCD\xBC"};
    for (const Grid& g : Grids) {
        SCOPED_TRACE(Name(g));
        TextLayer layer = LayerFor(g.Px, g.WidthAdjust, g.HeightAdjust, 5, 4);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c) layer.DrawCell(c, r, uint8_t(rows[r][c]), 0, Fg, Bg);
        const QImage img = layer.ToImage();
        // Count the connected pieces of ink (4-neighbour flood fill).
        std::vector<uint8_t> seen(size_t(img.width() * img.height()));
        int pieces = 0;
        for (int y0 = 0; y0 < img.height(); ++y0)
            for (int x0 = 0; x0 < img.width(); ++x0) {
                if (img.pixel(x0, y0) != Fg || seen[size_t(y0 * img.width() + x0)]) continue;
                ++pieces;
                std::vector<QPoint> todo{{x0, y0}};
                seen[size_t(y0 * img.width() + x0)] = 1;
                while (!todo.empty()) {
                    const QPoint q = todo.back();
                    todo.pop_back();
                    for (QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                        const QPoint n = q + d;
                        if (!img.rect().contains(n) || img.pixel(n) != Fg) continue;
                        uint8_t& s = seen[size_t(n.y() * img.width() + n.x())];
                        if (!s) {
                            s = 1;
                            todo.push_back(n);
                        }
                    }
                }
            }
        // The outer and inner strokes of the double frame, and the single frame.
        EXPECT_EQ(pieces, 3);
    }
}

TEST(JoinedCellsTest, UnderlineAndStrikeOutRunAcrossWholeCells) {
    for (const Grid& g : Grids) {
        SCOPED_TRACE(Name(g));
        TextLayer layer = LayerFor(g.Px, g.WidthAdjust, g.HeightAdjust, 6, 1);
        const char* text = "Ab_ |W";
        for (uint8_t style : {uint8_t(StyleUnderline), uint8_t(StyleStrikeOut),
                              uint8_t(StyleUnderline | StyleBold | StyleItalic)}) {
            SCOPED_TRACE(int(style));
            for (int c = 0; c < 6; ++c) layer.DrawCell(c, 0, uint8_t(text[c]), style, Fg, Bg);
            const QImage img = layer.ToImage();
            // Some pixel row is fully inked from the first pixel to the last.
            bool solidRow = false;
            for (int y = 0; y < img.height() && !solidRow; ++y) {
                bool all = true;
                for (int x = 0; x < img.width() && all; ++x) all = img.pixel(x, y) == Fg;
                solidRow = all;
            }
            EXPECT_TRUE(solidRow);
        }
    }
}

TEST(JoinedCellsTest, GlyphsThatWouldLeaveTheCellKeepAllTheirInk) {
    // Each glyph is drawn in a roomy cell for reference, then where it would stick out: its ink
    // must come out the same size, only moved, unless it is larger than the cell.
    struct Case {
        const char* What;
        char16_t Cp;
        uint8_t Style;
        int OffsetX, OffsetY, WidthAdjust, HeightAdjust;
    };
    const Case cases[] = {
        {"bold house", 0x2302, StyleBold, 0, 0, 0, 0}, {"bold W", u'W', StyleBold, 0, 0, 0, 0},
        {"italic f", u'f', StyleItalic, 0, 0, 0, 0},   {"M pushed right", u'M', 0, 6, 0, 0, 0},
        {"g pushed up", u'g', 0, 0, -8, 0, 0},         {"j pushed down", u'j', 0, 0, 30, 0, 0},
        {"Q pushed left", u'Q', 0, -39, 0, 0, 0},      {"@ in a short cell", u'@', 0, 0, 0, 0, -6},
    };
    for (int px : {16, 18, 20}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.What) + " " + std::to_string(px) + "px");
            const QSize roomy = CellOf(px, 20, 20);
            const Mask ref = Render(Placement(px, 6, 6), c.Cp, c.Style, roomy);
            const QSize cell = CellOf(px, c.WidthAdjust, c.HeightAdjust);
            const Mask m = Render(Placement(px, c.OffsetX, c.OffsetY), c.Cp, c.Style, cell);
            const QRect want = ref.Ink(), got = m.Ink();
            ASSERT_FALSE(want.isEmpty());
            if (want.width() <= cell.width() && want.height() <= cell.height()) {
                EXPECT_EQ(got.size(), want.size());
            } else {
                // Shrunk to the cell; drawing at a scale may smooth away one edge pixel.
                EXPECT_GE(got.width(), std::min(want.width(), cell.width()) - 1);
                EXPECT_GE(got.height(), std::min(want.height(), cell.height()) - 1);
            }
        }
    }
}

TEST(JoinedCellsTest, GlyphsThatFitAreDrawnWhereThePlacementPutsThem) {
    // Offsets inside the room a glyph has still move it pixel for pixel.
    const QSize cell = CellOf(16, 4, 4);
    const Mask home = Render(Placement(16), u'x', 0, cell);
    const Mask moved = Render(Placement(16, 2, 3), u'x', 0, cell);
    EXPECT_EQ(moved.Ink(), home.Ink().translated(2, 3));
    for (int y = 0; y + 3 < cell.height(); ++y)
        for (int x = 0; x + 2 < cell.width(); ++x) ASSERT_EQ(moved.At(x + 2, y + 3), home.At(x, y));
}
