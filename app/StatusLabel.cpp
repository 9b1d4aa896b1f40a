/*
 * Paints a short centred text by placing cached glyphs itself and hands over to QLabel whenever it
 * cannot. Each paint checks the label's state and text, then asks for the glyph table, which is
 * built on first need and kept until the font changes. Every refusal comes before a painter is
 * opened, so QLabel then draws on an untouched widget. Colours are not cached; they are read from
 * the palette when the text is drawn.
 */
#include "app/StatusLabel.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPainter>
#include <QStyleOption>
#include <QTextLayout>
#include <QVarLengthArray>

namespace plotwyn {

namespace {
constexpr char16_t FirstPrintable = u' ';
constexpr char16_t LastPrintable = u'~';
}  // namespace

StatusLabel::StatusLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // Plain text spares QLabel a scan for markup on every new text.
    setTextFormat(Qt::PlainText);
    setText(text);
}

void StatusLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) table_ = Table::NotBuilt;
    QLabel::changeEvent(event);
}

bool StatusLabel::PrepareGlyphs() {
    if (table_ != Table::NotBuilt) return table_ == Table::Usable;
    // Set ahead of the tests so that each early return below leaves the refusal on record and a
    // failing font is tried once, not on every paint.
    table_ = Table::Unusable;
    rawFont_ = QRawFont::fromFont(font());
    if (!rawFont_.isValid()) return false;

    QString all;
    for (char16_t c = FirstPrintable; c <= LastPrintable; ++c) all.append(QChar(c));
    const QList<quint32> glyphs = rawFont_.glyphIndexesForString(all);
    if (glyphs.size() != all.size()) return false;
    const QList<QPointF> advances = rawFont_.advancesForGlyphIndexes(glyphs);
    if (advances.size() != glyphs.size()) return false;
    const qreal first = advances[0].x();
    if (first <= 0) return false;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        // A glyph the font lacks would come from a fallback font in QLabel's layout.
        if (glyphs[i] == 0 && all[i] != QChar(u' ')) return false;
        if (advances[i].x() != first || advances[i].y() != 0) return false;
        glyphs_[size_t(i)] = glyphs[i];
    }

    // The line as the text layout measures it: the same layout QLabel's painter does.
    QTextLayout layout(all, font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) return false;
    line.setLineWidth(1e6);
    layout.endLayout();
    // Equal advances are not enough: if the layout rounds or kerns, 95 characters of advance 7
    // would not measure 665, and the computed positions would drift from QLabel's.
    if (line.horizontalAdvance() != first * qreal(all.size())) return false;
    ascent_ = line.ascent();
    lineHeight_ = line.height();
    advance_ = first;
    table_ = Table::Usable;
    return true;
}

bool StatusLabel::PaintFast() {
    if (alignment() != Qt::AlignCenter || frameWidth() != 0 || wordWrap() || !isEnabled() ||
        textFormat() != Qt::PlainText || devicePixelRatioF() != 1.0)
        return false;
    const QString t = text();
    const qsizetype drawn = t.size();
    // This also keeps the index into glyphs_ within its 95 entries: 'A' is 65 - 32 = 33.
    for (QChar c : t)
        if (c.unicode() < FirstPrintable || c.unicode() > LastPrintable) return false;
    if (!PrepareGlyphs()) return false;
    // Nothing to draw counts as done, since Qt fills the background before paintEvent.
    if (drawn == 0) return true;

    const int m = margin();
    const QRect r = contentsRect().adjusted(m, m, -m, -m);
    // For example, 23 characters of advance 6 take 138 of a width of 161 and start at 11.5.
    const qreal x0 = r.x() + (r.width() - advance_ * qreal(drawn)) / 2;
    const qreal baseline = r.y() + (r.height() - lineHeight_) / 2 + ascent_;
    // A text wider or taller than the label starts left of or above it, where the text
    // layout's rounding of the start differs from the painter's.
    if (x0 < 0 || baseline - ascent_ < 0) return false;

    QVarLengthArray<quint32, 32> glyphs;
    QVarLengthArray<QPointF, 32> positions;
    for (qsizetype i = 0; i < drawn; ++i) {
        const char16_t c = t[i].unicode();
        // A space needs no glyph; the next position still allows for it because it is computed
        // from i.
        if (c == u' ') continue;
        glyphs.append(glyphs_[c - FirstPrintable]);
        positions.append(QPointF(x0 + qreal(i) * advance_, baseline));
    }
    if (glyphs.isEmpty()) return true;
    QGlyphRun run;
    run.setRawFont(rawFont_);
    // setRawData keeps the pointers and copies nothing, so both arrays must outlive run.
    run.setRawData(glyphs.constData(), positions.constData(), int(glyphs.size()));
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    painter.drawGlyphRun(QPointF(0, 0), run);
    return true;
}

void StatusLabel::paintEvent(QPaintEvent* event) {
    lastFast_ = PaintFast();
    if (!lastFast_) QLabel::paintEvent(event);
}

}  // namespace plotwyn
