#pragma once
#include <QColor>
#include <QString>
#include <cstdint>
#include <string>

namespace plotwyn {

/// Status-row colours.
inline const QColor ClLime{0, 255, 0};
inline const QColor ClYellow{255, 255, 0};
inline const QColor ClRed{255, 0, 0};
inline const QColor ClAqua{0, 255, 255};
inline const QColor ClGray{128, 128, 128};
/// No background at all: the label shows the window behind it.
inline const QColor ClNone{};

/// Product line of the window caption.
inline constexpr const char* CaptionProduct = "Graphical VT Terminal (LINUX)";
inline constexpr const char* CaptionBuild = "build: 29-apr-2023";

/// Age of the last received or sent data: "07.3s" below a minute, "02:05" below an hour,
/// " >1h " after that.
QString AgeText(int64_t ms);
/// What AgeText shows of an age, as a number: equal for two ages exactly when their texts are.
int64_t AgeShown(int64_t ms);

/// Last byte, cursor and last key: "1B row=03 col=12 key=0D"; a key of FF (CR LF sent by
/// Alt+Enter) shows as a backslash and n.
QString Label1Text(uint8_t lastChar, int32_t row, int32_t col, uint8_t lastKey);

/// RxRing fill level as "07%".
QString RxUsageText(int percent);
/// Colour of the fill level: grey, aqua, yellow, red as it grows.
QColor RxUsageColour(int percent);

/// Bytes of a paste still to send, "[000123]", or "000000" while no paste runs.
QString PasteCountText(int32_t pastePos, int32_t pasteLength);

/// Modem control lines from the TIOCMGET bits, upper case when active: "DTR RTS cts dsr".
QString ModemLinesText(int bits);
inline constexpr const char* ModemLinesFailed = "--- --- --- ---";
inline constexpr const char* LampTestText = "## lamp test ##";

/// Window caption for a link state; offline for anything but connected.
QString WindowCaption(int32_t linkState, const std::string& portName, int32_t baudRate);
/// Application title for a link state: "offline" or "port:baud".
QString ApplicationTitleFor(int32_t linkState, const std::string& portName, int32_t baudRate);

}  // namespace plotwyn
