#include "terminal/TextLayer.h"

#include "terminal/GlyphRender.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace plotwyn {

namespace {

inline QRgb Blend(QRgb fg, QRgb bg, unsigned a) {
    if (a == 0) return bg;
    if (a == 255) return fg;
    const unsigned na = 255 - a;
    const unsigned r = (qRed(fg) * a + qRed(bg) * na + 127) / 255;
    const unsigned g = (qGreen(fg) * a + qGreen(bg) * na + 127) / 255;
    const unsigned bl = (qBlue(fg) * a + qBlue(bg) * na + 127) / 255;
    return qRgb(int(r), int(g), int(bl));
}

inline void FillPixels(QRgb* p, int n, QRgb c) {
    const QRgb quad[4] = {c, c, c, c};
    int i = 0;
    for (; i + 4 <= n; i += 4) __builtin_memcpy(p + i, quad, 16);
    for (; i < n; ++i) p[i] = c;
}

// Cell rows are short (about ten pixels): fixed 16-byte moves beat a call to memcpy.
inline void CopyPixels(QRgb* d, const QRgb* s, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) __builtin_memcpy(d + i, s + i, 16);
    for (; i < n; ++i) d[i] = s[i];
}

QFont StyledFont(const QFont& base, uint8_t style) {
    QFont f = base;
    f.setBold(style & StyleBold);
    f.setItalic(style & StyleItalic);
    f.setUnderline(style & StyleUnderline);
    f.setStrikeOut(style & StyleStrikeOut);
    return f;
}

}  // namespace

TextLayer::TextLayer() : charMap_(MakeCharMap()) {
    Resize(80, 24, 10, 19);
}

void TextLayer::Resize(int cols, int rows, int cellW, int cellH) {
    // Rendered glyphs and cells depend on the cell size, not on the grid.
    const bool sameCell =
        std::max(1, cellW) == cellW_ && std::max(1, cellH) == cellH_ && !masks_.empty();
    cols_ = std::max(1, cols);
    rows_ = std::max(1, rows);
    cellW_ = std::max(1, cellW);
    cellH_ = std::max(1, cellH);
    pixels_ = QImage(Width(), Height(), QImage::Format_RGB32);
    pixels_.fill(qRgb(0, 0, 0));
    // The only non-const access to the image; everything else goes through bits_.
    bits_ = reinterpret_cast<QRgb*>(pixels_.bits());
    stride_ = size_t(pixels_.bytesPerLine()) / sizeof(QRgb);
    order_.resize(size_t(rows_));
    for (int r = 0; r < rows_; ++r) order_[size_t(r)] = r;
    strips_.assign(size_t(rows_), Strip{0, qRgb(0, 0, 0)});
    pending_.assign(size_t(rows_) * size_t(cols_), 0);
    drawn_.assign(size_t(rows_) * size_t(cols_), FillKey(qRgb(0, 0, 0)));
    stripPending_.assign(size_t(rows_), NoSpan);
    stripShown_.assign(size_t(rows_), 0);
    stripUnreported_.assign(size_t(rows_), NoSpan);
    marked_.assign(size_t(rows_), NoSpan);
    if (!sameCell) ResetCaches();
    MarkCells(0, 0, cols_ - 1, rows_ - 1);
}

void TextLayer::SetPlacement(const ScreenFont& placement) {
    // The cell adjustments reach the layer through Resize; only what shapes a glyph counts.
    if (placement.Font == placement_.Font && placement.CellOffsetX == placement_.CellOffsetX &&
        placement.CellOffsetY == placement_.CellOffsetY &&
        placement.AutoCentreX == placement_.AutoCentreX &&
        placement.AutoCentreY == placement_.AutoCentreY)
        return;
    // Cells already written keep the look they were written with.
    Flush();
    placement_ = placement;
    ResetCaches();
}

void TextLayer::SetCharMap(const CharMapTable& map) {
    Flush();
    charMap_ = map;
    ResetCaches();
}

void TextLayer::ResetCaches() {
    masks_.assign(16 * 256, Mask{});
    const size_t cellPixels = size_t(cellW_) * size_t(cellH_);
    // About 8 MB of cached cells, between 256 and 8192 of them.
    int bits = 8;
    while (bits < 13 && (size_t(1) << (bits + 1)) * cellPixels * 4 <= (size_t(8) << 20)) ++bits;
    cacheBits_ = bits;
    cacheKeys_.assign(size_t(1) << bits, 0);
    const size_t need = (size_t(1) << bits) * cellPixels;
    if (need > cacheCapacity_) {
        cachePixels_.reset(new QRgb[need]);
        cacheCapacity_ = need;
    }
}

const TextLayer::Mask& TextLayer::GlyphMask(uint8_t b, uint8_t style) const {
    Mask& m = masks_[size_t(style & 15) * 256 + b];
    if (m.Ready) return m;
    m.Ready = true;
    m.Coverage.assign(size_t(cellW_) * size_t(cellH_), 0);
    m.Blank = !RenderGlyph(placement_, charMap_[b], style, cellW_, cellH_, m.Coverage.data());
    return m;
}

void TextLayer::DrawKey(int stripIndex, int col, uint64_t key) const {
    const int x0 = col * cellW_;
    Strip& strip = strips_[size_t(stripIndex)];
    // A blank cell past what was drawn, in the colour already there, changes no pixel.
    if (x0 >= strip.Extent && KeyBg(key) == strip.Colour &&
        GlyphMask(KeyByte(key), KeyStyle(key)).Blank)
        return;
    strip.Extent = std::max(strip.Extent, x0 + cellW_);
    GlyphPixels(StripBase(stripIndex) + x0, stride_, key);
}

void TextLayer::GlyphPixels(QRgb* dst, size_t stride, uint64_t key) const {
    const QRgb fg = KeyFg(key), bg = KeyBg(key);
    const size_t cellPixels = size_t(cellW_) * size_t(cellH_);
    const size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - cacheBits_));
    QRgb* cached = cachePixels_.get() + slot * cellPixels;
    if (cacheKeys_[slot] != key) {
        const Mask& m = GlyphMask(KeyByte(key), KeyStyle(key));
        if (m.Blank) {
            for (int y = 0; y < cellH_; ++y) FillPixels(dst + size_t(y) * stride, cellW_, bg);
            return;
        }
        const uint8_t* cov = m.Coverage.data();
        for (size_t i = 0; i < cellPixels; ++i) cached[i] = Blend(fg, bg, cov[i]);
        cacheKeys_[slot] = key;
    }
    for (int y = 0; y < cellH_; ++y)
        CopyPixels(dst + size_t(y) * stride, cached + size_t(y) * size_t(cellW_), cellW_);
}

void TextLayer::FlushStrip(int strip) const {
    const PendingSpan span = stripPending_[size_t(strip)];
    if (span.Lo > span.Hi) return;
    stripPending_[size_t(strip)] = NoSpan;
    uint64_t* keys = PendingOf(strip);
    uint64_t* drawn = DrawnOf(strip);
    const int last = std::min(span.Hi + 1, cols_);
    for (int c = span.Lo; c < last;) {
        const uint64_t key = keys[c];
        if (!key) {
            ++c;
            continue;
        }
        if (key & KeyFill) {
            // Runs of the same fill go out as one span.
            int end = c + 1;
            while (end < last && keys[end] == key) {
                drawn[end] = key;
                keys[end++] = 0;
            }
            drawn[c] = key;
            keys[c] = 0;
            FillStripSpan(strip, c * cellW_, end * cellW_, KeyFillColour(key));
            c = end;
        } else {
            drawn[c] = key;
            keys[c] = 0;
            DrawKey(strip, c, key);
            ++c;
        }
    }
}

void TextLayer::FlushRows(int r1, int r2) const {
    for (int r = std::max(0, r1); r <= std::min(r2, rows_ - 1); ++r) FlushStrip(order_[size_t(r)]);
}

void TextLayer::FillLines(QRgb* base, size_t stride, int x0, int x1, QRgb colour) const {
    const int n = x1 - x0;
    if (n <= 0) return;
    QRgb* first = base + x0;
    FillPixels(first, n, colour);
    for (int y = 1; y < cellH_; ++y) {
        QRgb* line = first + size_t(y) * stride;
        if (n >= 32)
            std::memcpy(line, first, size_t(n) * sizeof(QRgb));
        else
            FillPixels(line, n, colour);
    }
}

void TextLayer::FillStripSpan(int stripIndex, int x0, int x1, QRgb colour) const {
    Strip& strip = strips_[size_t(stripIndex)];
    if (colour == strip.Colour) {
        // Past Extent the strip already holds this colour.
        FillLines(StripBase(stripIndex), stride_, x0, std::min(x1, strip.Extent), colour);
        if (x0 < strip.Extent && x1 >= strip.Extent) strip.Extent = x0;
    } else {
        FillLines(StripBase(stripIndex), stride_, x0, x1, colour);
        if (x1 >= Width()) {
            strip.Colour = colour;
            strip.Extent = x0;
        } else {
            strip.Extent = std::max(strip.Extent, x1);
        }
    }
}

void TextLayer::PendFill(int strip, int c1, int c2, QRgb colour) {
    std::fill(PendingOf(strip) + c1, PendingOf(strip) + c2 + 1, FillKey(colour));
    AddPending(strip, c1, c2);
}

void TextLayer::FillCells(int c1, int r1, int c2, int r2, QRgb colour) {
    if (c1 > c2 || r1 > r2) return;
    for (int r = r1; r <= r2; ++r) PendFill(order_[size_t(r)], c1, c2, colour);
}

void TextLayer::ScrollRows(int c1, int r1, int c2, int r2, int dir, QRgb colour) {
    if (c1 > c2 || r1 > r2) return;
    MarkCells(c1, r1, c2, r2);
    const int vacated = dir > 0 ? r2 : r1;
    if (c1 == 0 && c2 == cols_ - 1 && scrolled_ < rows_) ++scrolled_;
    if (r1 < r2) {
        if (c1 == 0 && c2 == cols_ - 1) {
            auto first = order_.begin() + r1;
            auto last = order_.begin() + r2 + 1;
            if (dir > 0)
                std::rotate(first, first + 1, last);
            else
                std::rotate(first, last - 1, last);
        } else {
            // Pixels move together with the cells still waiting to be drawn over them.
            const int x0 = c1 * cellW_;
            const size_t bytes = size_t((c2 - c1 + 1) * cellW_) * sizeof(QRgb);
            const size_t keyBytes = size_t(c2 - c1 + 1) * sizeof(uint64_t);
            const int x1 = (c2 + 1) * cellW_;
            for (int r = r1; r <= r2; ++r) {
                Strip& strip = strips_[size_t(order_[size_t(r)])];
                strip.Extent = std::max(strip.Extent, x1);
            }
            const int step = dir > 0 ? 1 : -1;
            for (int r = dir > 0 ? r1 : r2; r != (dir > 0 ? r2 : r1); r += step) {
                const int to = order_[size_t(r)], from = order_[size_t(r + step)];
                for (int y = 0; y < cellH_; ++y)
                    std::memcpy(StripBase(to) + size_t(y) * stride_ + x0,
                                StripBase(from) + size_t(y) * stride_ + x0, bytes);
                std::memcpy(PendingOf(to) + c1, PendingOf(from) + c1, keyBytes);
                std::memcpy(DrawnOf(to) + c1, DrawnOf(from) + c1, keyBytes);
                if (stripPending_[size_t(from)].Lo <= stripPending_[size_t(from)].Hi)
                    AddPending(to, c1, c2);
            }
        }
    }
    PendFill(order_[size_t(vacated)], c1, c2, colour);
}

void TextLayer::ShiftCells(int c1, int c2, int row, int dir, QRgb colour, int count) {
    if (c1 > c2 || unsigned(row) >= unsigned(rows_)) return;
    MarkCells(c1, row, c2, row);
    const int strip = order_[size_t(row)];
    const int n = std::clamp(count, 1, c2 - c1 + 1);
    // Cells that keep their content, and where they go.
    const int kept = c2 - c1 + 1 - n;
    const int from = dir > 0 ? c1 : c1 + n, to = dir > 0 ? c1 + n : c1;
    Strip& st = strips_[size_t(strip)];
    st.Extent = std::max(st.Extent, (c2 + 1) * cellW_);
    if (kept > 0) {
        const size_t bytes = size_t(kept * cellW_) * sizeof(QRgb);
        for (int y = 0; y < cellH_; ++y) {
            QRgb* line = StripBase(strip) + size_t(y) * stride_;
            std::memmove(line + to * cellW_, line + from * cellW_, bytes);
        }
        uint64_t* keys = PendingOf(strip);
        std::memmove(keys + to, keys + from, size_t(kept) * sizeof(uint64_t));
        uint64_t* drawn = DrawnOf(strip);
        std::memmove(drawn + to, drawn + from, size_t(kept) * sizeof(uint64_t));
        // Waiting cells moved along with the pixels.
        if (stripPending_[size_t(strip)].Lo <= stripPending_[size_t(strip)].Hi)
            AddPending(strip, c1, c2);
    }
    if (dir > 0)
        PendFill(strip, c1, c1 + n - 1, colour);
    else
        PendFill(strip, c2 - n + 1, c2, colour);
}

void TextLayer::DrawText(int x, int y, const QString& text, uint8_t style, QRgb fg, QRgb bg) {
    // Render into a screen-ordered copy, then put the strips back.
    QImage img = ToImage();
    {
        QPainter p(&img);
        p.setFont(StyledFont(placement_.Font, style));
        const QFontMetrics fm(p.font());
        const QRect box(x, y, fm.horizontalAdvance(text), fm.height());
        p.fillRect(box, QColor::fromRgb(bg));
        p.setPen(QColor::fromRgb(fg));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    for (int r = 0; r < rows_; ++r)
        for (int yy = 0; yy < cellH_; ++yy)
            std::memcpy(StripBase(order_[size_t(r)]) + size_t(yy) * stride_,
                        img.constScanLine(r * cellH_ + yy), size_t(Width()) * sizeof(QRgb));
    for (Strip& strip : strips_) strip.Extent = Width();
    // ToImage drew every waiting cell; what the cells held is now under the picture.
    std::fill(drawn_.begin(), drawn_.end(), 0);
    MarkCells(0, 0, cols_ - 1, rows_ - 1);
}

bool TextLayer::PaintIntoDevice(QPainter& painter, QPoint origin, const QRegion& clip) const {
    // Drawing an opaque image of the same pixel layout with no transform is a copy of the rows,
    // but the raster engine hands large ones to its thread pool: a few wake-ups of other
    // threads on every frame. Writing straight into an image device avoids both, and lets
    // cells that wait to be drawn go to the device at once instead of through the strips.
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* image = static_cast<QImage*>(device);
    if ((image->format() != QImage::Format_RGB32 &&
         image->format() != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0 || painter.hasClipping() || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy()))
        return false;
    // Where the layer lands on the device, cut to what this paint may touch: pixels outside
    // the system clip belong to widgets painted over this one earlier.
    const QPoint shift = origin + QPoint(int(t.dx()), int(t.dy()));
    QRegion area = clip.intersected(QRect(0, 0, Width(), Height())).translated(shift);
    area &= image->rect();
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) area &= system;
    auto* const base = reinterpret_cast<QRgb*>(image->bits());
    const size_t stride = size_t(image->bytesPerLine()) / sizeof(QRgb);
    for (const QRect& r : area) {
        const QRect lr = r.translated(-shift);
        QRgb* const corner = base + size_t(r.top()) * stride + size_t(r.left());
        if (lr.left() % cellW_ == 0 && (lr.right() + 1) % cellW_ == 0 && lr.top() % cellH_ == 0 &&
            (lr.bottom() + 1) % cellH_ == 0) {
            // Whole cells: each row's waiting cells are drawn where they are shown, the rest
            // copied from the strips.
            for (int row = lr.top() / cellH_; row <= lr.bottom() / cellH_; ++row)
                RowIntoDevice(row, lr.left() / cellW_, (lr.right() + 1) / cellW_,
                              corner + size_t(row * cellH_ - lr.top()) * stride, stride);
            continue;
        }
        FlushRows(lr.top() / cellH_, lr.bottom() / cellH_);
        const size_t bytes = size_t(r.width()) * sizeof(QRgb);
        for (int y = lr.top(); y <= lr.bottom(); ++y) {
            const QRgb* src = StripBase(order_[size_t(y / cellH_)]) + size_t(y % cellH_) * stride_ +
                              size_t(lr.left());
            std::memcpy(corner + size_t(y - lr.top()) * stride, src, bytes);
        }
    }
    return true;
}

void TextLayer::RowIntoDevice(int row, int c1, int c2, QRgb* dst, size_t stride) const {
    // Cells c1..c2-1 of a screen row, to dst (where cell c1 goes). A waiting cell's key is
    // what the cell holds, so it is drawn from the key and stays waiting: a listing scrolling
    // a screenful a frame never draws into the strips. Where rows will be painted again as
    // they move (text scrolling a few lines a frame), or waiting cells are painted a second
    // time, they are drawn into the strip once and copied from there.
    const int strip = order_[size_t(row)];
    if (stripShown_[size_t(strip)] || (scrolledShown_ > 0 && scrolledShown_ < rows_))
        FlushStrip(strip);
    else
        stripShown_[size_t(strip)] = 1;
    const uint64_t* keys = PendingOf(strip);
    const QRgb* const src = StripBase(strip);
    // Keys outside a strip's waiting span are all 0.
    for (int c = c1; c < c2;) {
        const uint64_t key = keys[c];
        int end = c + 1;
        QRgb* const at = dst + size_t((c - c1) * cellW_);
        if (!key) {
            // A run of drawn cells: copied line by line.
            while (end < c2 && !keys[end]) ++end;
            const size_t bytes = size_t((end - c) * cellW_) * sizeof(QRgb);
            for (int y = 0; y < cellH_; ++y)
                std::memcpy(at + size_t(y) * stride, src + size_t(y) * stride_ + size_t(c * cellW_),
                            bytes);
        } else if (key & KeyFill) {
            while (end < c2 && keys[end] == key) ++end;
            FillLines(at, stride, 0, (end - c) * cellW_, KeyFillColour(key));
        } else {
            GlyphPixels(at, stride, key);
        }
        c = end;
    }
}

void TextLayer::Paint(QPainter& painter, QPoint origin, const QRegion& clip) const {
    if (PaintIntoDevice(painter, origin, clip)) return;
    const QRect box = clip.boundingRect();
    const int first = std::max(0, box.top() / cellH_);
    const int last = std::min(rows_ - 1, box.bottom() / cellH_);
    FlushRows(first, last);
    int r = first;
    while (r <= last) {
        // Rows whose strips follow each other in memory go out in one piece.
        int run = 1;
        while (r + run <= last && order_[size_t(r + run)] == order_[size_t(r)] + run) ++run;
        const QRect src(0, order_[size_t(r)] * cellH_, Width(), run * cellH_);
        painter.drawImage(QPoint(origin.x(), origin.y() + r * cellH_), pixels_, src);
        r += run;
    }
}

QImage TextLayer::ToImage() const {
    Flush();
    QImage img(Width(), Height(), QImage::Format_RGB32);
    for (int r = 0; r < rows_; ++r)
        for (int y = 0; y < cellH_; ++y)
            std::memcpy(img.scanLine(r * cellH_ + y),
                        StripBase(order_[size_t(r)]) + size_t(y) * stride_,
                        size_t(Width()) * sizeof(QRgb));
    return img;
}

QRgb TextLayer::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    const int row = y / cellH_;
    FlushRows(row, row);
    return StripBase(order_[size_t(row)])[size_t(y % cellH_) * stride_ + size_t(x)] | 0xFF000000u;
}

TextLayer::CellLook TextLayer::CellAt(int col, int row) const {
    CellLook look;
    look.Fg = look.Bg = qRgb(0, 0, 0);
    if (unsigned(col) >= unsigned(cols_) || unsigned(row) >= unsigned(rows_)) return look;
    const int strip = order_[size_t(row)];
    uint64_t key = PendingOf(strip)[col];
    if (!key) key = DrawnOf(strip)[col];
    if (!key) {
        look.What = CellLook::Picture;
    } else if (key & KeyFill) {
        look.Fg = look.Bg = KeyFillColour(key);
    } else {
        look.What = CellLook::Glyph;
        look.Byte = KeyByte(key);
        look.Style = KeyStyle(key);
        look.Fg = KeyFg(key);
        look.Bg = KeyBg(key);
    }
    return look;
}

bool TextLayer::HasDirty() const {
    if (markedRows_.Lo <= markedRows_.Hi) return true;
    for (int r = 0; r < rows_; ++r) {
        const auto strip = size_t(order_[size_t(r)]);
        if (marked_[size_t(r)].Lo <= marked_[size_t(r)].Hi ||
            stripUnreported_[strip].Lo <= stripUnreported_[strip].Hi)
            return true;
    }
    return false;
}

QRegion TextLayer::TakeDirty() {
    // One rectangle per run of rows whose changed columns agree, so an editor's scattered
    // writes cost a few cells each to show rather than whole rows.
    QRegion dirty;
    PendingSpan run = NoSpan;
    int runTop = 0;
    const auto close = [&](int bottom) {
        if (run.Lo <= run.Hi)
            dirty += QRect(run.Lo * cellW_, runTop * cellH_, (run.Hi - run.Lo + 1) * cellW_,
                           (bottom - runTop) * cellH_);
    };
    for (int r = 0; r < rows_; ++r) {
        const auto strip = size_t(order_[size_t(r)]);
        PendingSpan span = marked_[size_t(r)];
        if (r >= markedRows_.Lo && r <= markedRows_.Hi) span = PendingSpan{0, cols_ - 1};
        Widen(span, stripUnreported_[strip].Lo, stripUnreported_[strip].Hi);
        // Cells written since the last frame have not been shown yet.
        if (stripUnreported_[strip].Lo <= stripUnreported_[strip].Hi) stripShown_[strip] = 0;
        marked_[size_t(r)] = NoSpan;
        stripUnreported_[strip] = NoSpan;
        span.Hi = std::min(span.Hi, cols_ - 1);
        if (span.Lo != run.Lo || span.Hi != run.Hi) {
            close(r);
            run = span;
            runTop = r;
        }
    }
    close(rows_);
    markedRows_ = NoSpan;
    scrolledShown_ = scrolled_;
    scrolled_ = 0;
    return dirty;
}

}  // namespace plotwyn
