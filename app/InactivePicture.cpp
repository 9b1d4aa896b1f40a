/*
 * Draws a grey keyboard under a red circle with a slash on a 150 x 150 image, then makes its black
 * pixels transparent.
 */
#include "app/InactivePicture.h"

#include <QImage>
#include <QPainter>

namespace plotwyn {

QPixmap InactivePicture() {
    QImage img(150, 150, QImage::Format_ARGB32);
    img.fill(Qt::black);
    {
        // In a block of its own, so that painting has ended before the pixels are changed.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body(14, 48, 122, 56);
        p.setPen(QPen(QColor(200, 200, 200), 2));
        p.setBrush(QColor(72, 72, 80));
        p.drawRoundedRect(body, 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(225, 225, 225));
        const double key = 9, gap = 2.5;
        for (int row = 0; row < 3; ++row) {
            const double indent = 6 + row * 4;
            // Row 0 starts at x = 20 and steps by 11.5 to 112, nine keys; a tenth would end at
            // 132.5, past 131.
            for (double x = body.left() + indent; x + key <= body.right() - 5; x += key + gap)
                p.drawRect(QRectF(x, body.top() + 6 + row * (key + gap), key, key));
        }
        p.drawRect(QRectF(body.left() + 30, body.top() + 6 + 3 * (key + gap), 62, key));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 40, 40), 9, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(75, 75), 62, 62);
        p.drawLine(QPointF(31, 31), QPointF(119, 119));
    }
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Only exact black goes: the dark blended pixels at smoothed edges stay opaque.
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0) line[x] = 0;
    }
    return QPixmap::fromImage(img);
}

}  // namespace plotwyn
