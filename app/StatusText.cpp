/*
 * Turns status numbers into the texts and colours of the status row, and link facts into the
 * window and application titles. The functions keep no state, so equal input gives equal output,
 * which lets a caller skip formatting while its input stands still. Ages, fill level and paste
 * counts are clamped before they are formatted.
 */
#include "app/StatusText.h"

#include <algorithm>
#include <cstdio>

#include "station/Station.h"

namespace plotwyn {

QString AgeText(int64_t ms) {
    // A stamp from a moment ahead of the clock reads as no age at all.
    ms = std::max<int64_t>(0, ms);
    char buf[32];
    // Digits are cut off, not rounded: 7340 is written as 07340 and shows 07.3s, and 59999 shows
    // 59.9s.
    if (ms < 60000) {
        std::snprintf(buf, sizeof buf, "%.5d", int(ms));
        return QString::asprintf("%c%c.%cs", buf[0], buf[1], buf[2]);
    }
    if (ms < 3600000) {
        // 125000 is 2 minutes and 5000 ms, written as 0205000 and shown as 02:05.
        std::snprintf(buf, sizeof buf, "%.2d%.5d", int(ms / 60000), int(ms % 60000));
        return QString::asprintf("%c%c:%c%c", buf[0], buf[1], buf[2], buf[3]);
    }
    return QStringLiteral(" >1h ");
}

// Has to follow the limits in AgeText. Tenths give 0 to 599 and seconds 660 to 4199, so the two
// ranges cannot meet.
int64_t AgeShown(int64_t ms) {
    ms = std::max<int64_t>(0, ms);
    if (ms < 60000) return ms / 100;
    if (ms < 3600000) return 600 + ms / 1000;
    return -1;
}

QString Label1Text(uint8_t lastChar, int32_t row, int32_t col, uint8_t lastKey) {
    QString s = QString::asprintf("%.2X row=%.2d col=%.2d key=%.2X", unsigned(lastChar), row, col,
                                  unsigned(lastKey));
    // The key comes last in the text, so a received byte of FF stays as it is.
    if (s.endsWith(QLatin1String("FF"))) s.replace(s.size() - 2, 2, QStringLiteral("\\n"));
    return s;
}

QString RxUsageText(int percent) {
    return QString::asprintf("%.2d%%", std::clamp(percent, 0, 99));
}

QColor RxUsageColour(int percent) {
    if (percent < 10) return ClGray;
    if (percent < 40) return ClAqua;
    if (percent < 70) return ClYellow;
    return ClRed;
}

QString PasteCountText(int32_t pastePos, int32_t pasteLength) {
    if (pastePos == 0) return QStringLiteral("000000");
    // The position counts from 1: of 123 bytes, position 1 leaves 123 and position 124 leaves 0.
    // Working in int64_t keeps the difference from overflowing.
    const int64_t n = std::clamp<int64_t>(int64_t(pasteLength) - pastePos + 1, 0, 999999);
    return QString::asprintf("[%.6d]", int(n));
}

QString ModemLinesText(int bits) {
    QString s;
    s += (bits & ModemDtr) ? "DTR " : "dtr ";
    s += (bits & ModemRts) ? "RTS " : "rts ";
    s += (bits & ModemCts) ? "CTS " : "cts ";
    s += (bits & ModemDsr) ? "DSR" : "dsr";
    return s;
}

QString WindowCaption(int32_t linkState, const std::string& portName, int32_t baudRate) {
    if (linkState != LinkOnline) return QStringLiteral("%1   %2").arg(CaptionProduct, CaptionBuild);
    // Each arg call fills the lowest markers left, so the calls must stay in the order of the
    // caption.
    return QStringLiteral("%1:%2   %3   %4")
        .arg(QString::fromStdString(portName))
        .arg(baudRate)
        .arg(CaptionProduct, CaptionBuild);
}

QString ApplicationTitleFor(int32_t linkState, const std::string& portName, int32_t baudRate) {
    if (linkState != LinkOnline) return QStringLiteral("offline");
    return QStringLiteral("%1:%2").arg(QString::fromStdString(portName)).arg(baudRate);
}

}  // namespace plotwyn
