/*
 * Paints each text twice, through StatusLabel and through a plain QLabel, and demands equal
 * images. Configure gives both labels the same font, palette, alignment and size, so a difference
 * can only come from the painting itself. RenderStatus also carries back whether the label took
 * its fast path, since equal pixels alone would not show that the path was used at all. One test
 * sweeps texts, widths, backgrounds and font sizes; the other feeds texts that must be left to
 * QLabel.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "app/StatusLabel.h"
#include "app/StatusText.h"

using namespace plotwyn;

namespace {

struct Rendered {
    QImage image;
    bool fast;
};

template <class Label>
Label* Configure(Label* label, const QFont& font, int width, const QColor& background,
                 int extraHeight) {
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    // An invalid colour stands for no background of its own; both labels then fill with white.
    pal.setColor(QPalette::Window, background.isValid() ? background : QColor(Qt::white));
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    // As tall as the text, as the status row makes them, or taller.
    label->setGeometry(0, 0, width, QFontMetrics(font).height() + extraHeight);
    return label;
}

Rendered RenderStatus(const QString& text, const QFont& font, int width, const QColor& bg,
                      int extraHeight = 0) {
    StatusLabel label(text, nullptr);
    Configure(&label, font, width, bg, extraHeight);
    // grab() paints the label at once without showing it, so LastPaintFast() must be read after it
    // to speak of this paint.
    const QImage image = label.grab().toImage();
    return {image, label.LastPaintFast()};
}

QImage RenderPlain(const QString& text, const QFont& font, int width, const QColor& bg,
                   int extraHeight = 0) {
    QLabel label(text);
    // QLabel's default format guesses from the content whether a text is rich text; the
    // punctuation case must never be read as markup.
    label.setTextFormat(Qt::PlainText);
    Configure(&label, font, width, bg, extraHeight);
    return label.grab().toImage();
}

QFont StatusFont(int pixels, const char* family = "Monospace") {
    QFont font(QString::fromLatin1(family));
    // Pixels, not points, keep the glyph size independent of the screen's resolution.
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

// The status labels draw their texts from glyphs looked up once instead of laying each new
// text out; what they paint must be what QLabel paints, pixel for pixel.
TEST(StatusLabel, PaintsWhatQLabelPaints) {
    const QString texts[] = {
        QStringLiteral("00 row=01 col=01 key=00"),
        Label1Text(0x1B, 3, 12, 255),
        AgeText(7345),
        AgeText(125000),
        AgeText(3600000),  // " >1h ": leading and trailing spaces
        RxUsageText(7),
        QStringLiteral("online"),
        QStringLiteral("logging"),
        PasteCountText(1, 2000000),
        PasteCountText(0, 0),
        ModemLinesText(0),
        QString::fromLatin1(LampTestText),
        QStringLiteral("~!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}"),
        QStringLiteral("  "),
        QStringLiteral("x"),
        QString(),
    };
    // The long texts do not fit the narrow widths, so clipping is compared too; 35 and 36 differ
    // by one pixel to catch a different rounding when centring.
    const int widths[] = {35, 36, 65, 105, 161};
    const QColor backgrounds[] = {ClNone, ClLime, ClAqua};
    for (int pixels : {11, 9, 14}) {
        const QFont font = StatusFont(pixels);
        for (const QString& text : texts)
            for (int width : widths)
                for (const QColor& bg : backgrounds)
                    for (int extra : {0, 3}) {
                        const Rendered fast = RenderStatus(text, font, width, bg, extra);
                        // The status font's texts take the glyph path wherever they fit
                        // (other sizes may give a line taller than the label).
                        if (pixels == 11 && QFontMetricsF(font).horizontalAdvance(text) <= width) {
                            ASSERT_TRUE(fast.fast)
                                << pixels << " px, \"" << text.toStdString() << '"';
                        }
                        // Compared whichever path was taken: 16 texts, 5 widths, 3 backgrounds and
                        // 2 heights make 480 images for each font size.
                        ASSERT_EQ(fast.image, RenderPlain(text, font, width, bg, extra))
                            << pixels << " px, width " << width << " + " << extra << ", \""
                            << text.toStdString() << '"';
                    }
    }
}

TEST(StatusLabel, LeavesWhatItCannotPlaceToQLabel) {
    const struct {
        QString text;
        QFont font;
    } cases[] = {
        {QStringLiteral("caf\u00e9 \u00b0C"), StatusFont(11)},        // beyond ASCII
        {QStringLiteral("tab\there"), StatusFont(11)},                // a control character
        {QStringLiteral("Wide iii"), StatusFont(11, "DejaVu Sans")},  // proportional font
    };
    for (const auto& c : cases) {
        const Rendered drawn = RenderStatus(c.text, c.font, 105, ClLime);
        // Both halves matter: the fast path must decline the text, and the fallback must still
        // paint as QLabel does.
        EXPECT_FALSE(drawn.fast) << c.text.toStdString();
        EXPECT_EQ(drawn.image, RenderPlain(c.text, c.font, 105, ClLime)) << c.text.toStdString();
    }
}
