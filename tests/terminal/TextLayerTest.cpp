// The text layer against a cell-level model: random draws, fills, scrolls and shifts, then
// every cell's pixels must equal that cell drawn alone on a fresh one-cell layer. This guards
// the row order table, the cell cache and the tracking of what each strip holds.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <cstring>
#include <random>
#include <vector>

#include "terminal/TextLayer.h"

using namespace plotwyn;

namespace {

struct CellModel {
    bool glyph = false;  // false: a plain fill of `bg`
    uint8_t b = ' ', style = 0;
    QRgb fg = 0, bg = qRgb(0, 0, 0);
    bool operator==(const CellModel&) const = default;
};

class LayerModel {
  public:
    LayerModel(int cols, int rows) : cols_(cols), rows_(rows), cells_(size_t(cols * rows)) {}
    CellModel& At(int c, int r) { return cells_[size_t(r * cols_ + c)]; }

    void Draw(int c, int r, uint8_t b, uint8_t style, QRgb fg, QRgb bg) {
        At(c, r) = {true, b, style, fg, bg};
    }
    void Fill(int c1, int r1, int c2, int r2, QRgb colour) {
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) At(c, r) = {false, ' ', 0, 0, colour};
    }
    void Scroll(int c1, int r1, int c2, int r2, int dir, QRgb colour) {
        if (dir > 0) {
            for (int r = r1; r < r2; ++r)
                for (int c = c1; c <= c2; ++c) At(c, r) = At(c, r + 1);
            Fill(c1, r2, c2, r2, colour);
        } else {
            for (int r = r2; r > r1; --r)
                for (int c = c1; c <= c2; ++c) At(c, r) = At(c, r - 1);
            Fill(c1, r1, c2, r1, colour);
        }
    }
    // One cell at a time, `count` times.
    void Shift(int c1, int c2, int r, int dir, QRgb colour, int count) {
        for (int i = 0; i < count; ++i) {
            if (dir < 0) {
                for (int c = c1; c < c2; ++c) At(c, r) = At(c + 1, r);
                Fill(c2, r, c2, r, colour);
            } else {
                for (int c = c2; c > c1; --c) At(c, r) = At(c - 1, r);
                Fill(c1, r, c1, r, colour);
            }
        }
    }

  private:
    int cols_, rows_;
    std::vector<CellModel> cells_;
};

// Pixels of one cell as a fresh single-cell layer draws it.
std::vector<QRgb> Reference(TextLayer& one, const CellModel& m) {
    if (m.glyph)
        one.DrawCell(0, 0, m.b, m.style, m.fg, m.bg);
    else
        one.FillCells(0, 0, 0, 0, m.bg);
    std::vector<QRgb> px;
    for (int y = 0; y < one.CellHeight(); ++y)
        for (int x = 0; x < one.CellWidth(); ++x) px.push_back(one.PixelAt(x, y));
    return px;
}

// Where the tests paint the layer on their device: an origin and a painter translation.
const QPoint kOrigin(5, 3), kTranslate(2, 1), kShift = kOrigin + kTranslate;

void PaintOn(QImage& device, TextLayer& layer, const QRegion& clip) {
    QPainter p(&device);
    p.translate(kTranslate);
    layer.Paint(p, kOrigin, clip);
}

// Whether every cell says it holds what the model holds; a description of the first that
// does not, or nothing.
std::string CompareLooks(const TextLayer& layer, LayerModel& model) {
    for (int r = 0; r < layer.Rows(); ++r) {
        for (int c = 0; c < layer.Columns(); ++c) {
            const TextLayer::CellLook got = layer.CellAt(c, r);
            const CellModel& m = model.At(c, r);
            const bool same = m.glyph ? got.What == TextLayer::CellLook::Glyph && got.Byte == m.b &&
                                            got.Style == m.style && got.Fg == m.fg && got.Bg == m.bg
                                      : got.What == TextLayer::CellLook::Fill && got.Fg == m.bg;
            if (!same) return "look of cell " + std::to_string(c) + "," + std::to_string(r);
        }
    }
    return {};
}

// Compares every cell, and the device the layer was painted on; returns a description of the
// first mismatch, or nothing. What the cells hold is compared while some wait to be drawn and
// again once all are drawn.
std::string Compare(TextLayer& layer, LayerModel& model, TextLayer& one, QImage& device) {
    if (std::string diff = CompareLooks(layer, model); !diff.empty()) return diff;
    PaintOn(device, layer, layer.TakeDirty());
    const QImage img = layer.ToImage();
    if (std::string diff = CompareLooks(layer, model); !diff.empty()) return diff + " once drawn";
    const int w = layer.CellWidth(), h = layer.CellHeight();
    for (int r = 0; r < layer.Rows(); ++r) {
        for (int c = 0; c < layer.Columns(); ++c) {
            const std::vector<QRgb> want = Reference(one, model.At(c, r));
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const QRgb want1 = want[size_t(y * w + x)];
                    const QRgb got = layer.PixelAt(c * w + x, r * h + y);
                    const QRgb gotImg = img.pixel(c * w + x, r * h + y);
                    const QRgb shown = device.pixel(kShift.x() + c * w + x, kShift.y() + r * h + y);
                    if (got != want1 || gotImg != want1 || shown != want1)
                        return "cell " + std::to_string(c) + "," + std::to_string(r) + " pixel " +
                               std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
    }
    return {};
}

struct Grid {
    int cols, rows;
};

class TextLayerModelTest : public ::testing::TestWithParam<Grid> {};

TEST_P(TextLayerModelTest, RandomOperationsMatchTheCellModel) {
    const Grid g = GetParam();
    const int cw = 10, ch = 19;
    TextLayer layer, one;
    layer.Resize(g.cols, g.rows, cw, ch);
    one.Resize(1, 1, cw, ch);
    LayerModel model(g.cols, g.rows);
    // Painted as a window is, only where something changed: what it shows must stay the layer.
    QImage device(layer.Width() + 11, layer.Height() + 9,
                  g.cols % 2 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    device.fill(Qt::magenta);

    std::mt19937 rng(1234 + g.cols * 7 + g.rows);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 128), qRgb(128, 0, 0),
                            qRgb(0, 255, 255)};
    auto colour = [&] { return colours[pick(0, 4)]; };
    const uint8_t bytes[] = {'A', 'g', ' ', '#', 0xB0, 0xDB, '_', '0'};

    for (int round = 0; round < 40; ++round) {
        for (int op = 0; op < 60; ++op) {
            const int kind = pick(0, 10);
            if (kind <= 4) {
                // Mostly left-aligned text, as a board writes it.
                const int c = pick(0, 2) == 0 ? pick(0, g.cols - 1) : pick(0, g.cols / 3);
                const int r = pick(0, g.rows - 1);
                const uint8_t b = bytes[pick(0, 7)];
                const auto style = uint8_t(pick(0, 3) == 0 ? pick(0, 15) : 0);
                const QRgb fg = colour(), bg = colour();
                layer.DrawCell(c, r, b, style, fg, bg);
                model.Draw(c, r, b, style, fg, bg);
            } else if (kind == 5) {
                int c1 = pick(0, g.cols - 1), c2 = pick(0, g.cols - 1);
                int r1 = pick(0, g.rows - 1), r2 = pick(0, g.rows - 1);
                if (pick(0, 1)) c2 = g.cols - 1;
                if (c1 > c2) std::swap(c1, c2);
                if (r1 > r2) std::swap(r1, r2);
                const QRgb col = colour();
                layer.FillCells(c1, r1, c2, r2, col);
                model.Fill(c1, r1, c2, r2, col);
            } else if (kind <= 8) {
                int c1 = 0, c2 = g.cols - 1;
                if (pick(0, 2) == 0) {
                    c1 = pick(0, g.cols - 1);
                    c2 = pick(0, g.cols - 1);
                    if (c1 > c2) std::swap(c1, c2);
                }
                int r1 = pick(0, g.rows - 1), r2 = pick(0, g.rows - 1);
                if (r1 > r2) std::swap(r1, r2);
                const int dir = pick(0, 1) ? 1 : -1;
                const QRgb col = pick(0, 3) ? colours[0] : colour();
                layer.ScrollRows(c1, r1, c2, r2, dir, col);
                model.Scroll(c1, r1, c2, r2, dir, col);
            } else if (kind == 10) {
                const int look = pick(0, 2);
                if (look == 0) {
                    // Looking at a row brings its pixels up to date in the middle of the work.
                    layer.PixelAt(pick(0, layer.Width() - 1), pick(0, layer.Height() - 1));
                } else if (look == 1) {
                    PaintOn(device, layer, layer.TakeDirty());
                } else {
                    // A repaint the layer did not ask for (an expose), cells cut anywhere.
                    const int x = pick(0, layer.Width() - 1), y = pick(0, layer.Height() - 1);
                    PaintOn(device, layer,
                            QRect(x, y, pick(1, layer.Width() - x), pick(1, layer.Height() - y)));
                }
            } else {
                int c1 = pick(0, g.cols - 1), c2 = pick(0, g.cols - 1);
                if (c1 > c2) std::swap(c1, c2);
                const int r = pick(0, g.rows - 1);
                const int dir = pick(0, 1) ? 1 : -1;
                const QRgb col = colour();
                // Counts up to past the span, where the whole span is blanked.
                const int count = pick(0, 1) ? 1 : pick(1, c2 - c1 + 2);
                layer.ShiftCells(c1, c2, r, dir, col, count);
                model.Shift(c1, c2, r, dir, col, count);
            }
        }
        const std::string diff = Compare(layer, model, one, device);
        ASSERT_TRUE(diff.empty()) << "round " << round << ": " << diff;
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, TextLayerModelTest,
                         ::testing::Values(Grid{1, 1}, Grid{7, 5}, Grid{80, 24}, Grid{17, 60}),
                         [](const auto& info) {
                             return std::to_string(info.param.cols) + "x" +
                                    std::to_string(info.param.rows);
                         });

TEST(TextLayerTest, CellsOutsideTheGridAndUnderAPictureSaySo) {
    TextLayer layer;
    layer.Resize(4, 2, 10, 19);
    layer.DrawCell(1, 1, 'x', StyleBold, qRgb(255, 0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(layer.CellAt(4, 0).What, TextLayer::CellLook::Fill);
    EXPECT_EQ(layer.CellAt(-1, 1).Fg, qRgb(0, 0, 0));
    EXPECT_EQ(layer.CellAt(1, 1).What, TextLayer::CellLook::Glyph);
    layer.DrawText(0, 0, "hint", 0, qRgb(255, 255, 255), qRgb(0, 0, 0));
    EXPECT_EQ(layer.CellAt(1, 1).What, TextLayer::CellLook::Picture);
    EXPECT_EQ(layer.CellAt(3, 0).What, TextLayer::CellLook::Picture);
}

TEST(TextLayerTest, ResizeBlanksAndOutOfGridCellsAreIgnored) {
    TextLayer layer;
    layer.Resize(4, 3, 8, 12);
    layer.DrawCell(1, 1, '#', 0, qRgb(255, 255, 255), qRgb(0, 0, 255));
    layer.DrawCell(4, 0, '#', 0, qRgb(255, 255, 255), qRgb(255, 0, 0));
    layer.DrawCell(-1, 0, '#', 0, qRgb(255, 255, 255), qRgb(255, 0, 0));
    layer.DrawCell(0, 3, '#', 0, qRgb(255, 255, 255), qRgb(255, 0, 0));
    EXPECT_EQ(layer.PixelAt(8, 12), qRgb(0, 0, 255));
    for (int x = 0; x < layer.Width(); x += 3) {
        for (int y = 0; y < layer.Height(); y += 3) {
            if (x / 8 == 1 && y / 12 == 1) continue;
            ASSERT_EQ(layer.PixelAt(x, y), qRgb(0, 0, 0));
        }
    }
    layer.Resize(4, 3, 8, 12);
    EXPECT_EQ(layer.PixelAt(8, 12), qRgb(0, 0, 0));
}

TEST(TextLayerTest, DirtyAreaIsTheCellsWrittenOrMoved) {
    const QRgb fg = qRgb(255, 255, 255), bg = qRgb(0, 0, 0);
    TextLayer layer;
    layer.Resize(20, 6, 10, 20);
    EXPECT_EQ(layer.TakeDirty(), QRegion(0, 0, 200, 120));  // a new layer shows whole
    EXPECT_FALSE(layer.HasDirty());

    // Scattered writes: only their cells, however far apart.
    layer.DrawCell(3, 1, 'a', 0, fg, bg);
    layer.DrawCell(4, 1, 'b', 0, fg, bg);
    layer.DrawCell(15, 4, 'c', 0, fg, bg);
    layer.FillCells(0, 5, 1, 5, bg);
    // A repaint of one cell of row 1 (a cursor blink) draws the whole row's waiting cells but
    // shows only that cell: the others are still reported.
    QImage target(layer.Width(), layer.Height(), QImage::Format_RGB32);
    {
        QPainter p(&target);
        layer.Paint(p, QPoint(0, 0), QRect(0, 20, 10, 20));
    }
    EXPECT_TRUE(layer.HasDirty());
    EXPECT_EQ(layer.TakeDirty(),
              QRegion(30, 20, 20, 20) + QRegion(150, 80, 10, 20) + QRegion(0, 100, 20, 20));
    EXPECT_FALSE(layer.HasDirty());
    EXPECT_TRUE(layer.TakeDirty().isEmpty());

    // Moved pixels: an insertion moves the rest of its span; a region scroll moves its columns
    // in every row; a full scroll moves everything.
    layer.ShiftCells(2, 9, 3, +1, bg, 1);
    EXPECT_EQ(layer.TakeDirty(), QRegion(20, 60, 80, 20));
    layer.ScrollRows(5, 1, 9, 3, +1, bg);
    EXPECT_EQ(layer.TakeDirty(), QRegion(50, 20, 50, 60));
    layer.ScrollRows(0, 0, 19, 5, +1, bg);
    EXPECT_EQ(layer.TakeDirty(), QRegion(0, 0, 200, 120));
}

}  // namespace
