#pragma once
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>

#include "link/Codes.h"
#include "serial/DialogSelection.h"

namespace plotwyn {

class Link;

/// The termios speed constant of a rate, or 0 when the rate is not a standard one.
speed_t SpeedCode(int32_t baud);

/// The rate to ask the driver for: `baud` when it is a usable rate (MinRate..MaxRate), else
/// 38400.
int32_t SupportedBaud(int32_t baud);

/// The parity letters by parity code: 0 none, 1 odd, 2 even, 3 mark, 4 space.
inline constexpr char ParityLetters[] = "NOEMS";

/// Raw line attributes for the given settings, built from an all-zero record. A rate without a
/// speed constant of its own gets 38400's; OpenPort then sets the rate through the driver.
termios BuildLineAttributes(int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits);

/// Line settings text such as "8-N-1" for what BuildLineAttributes puts on the line.
std::string LineSettingsText(int32_t dataBits, int32_t parity, int32_t stopBits);

/// Data bits, parity code (-1 for a letter that is none of ParityLetters) and stop bits of a
/// line settings text such as "8-N-1"; what OpenPort makes of odd values is its own affair.
void SplitLineSettings(const std::string& line, int32_t& dataBits, int32_t& parity,
                       int32_t& stopBits);

/// What OpenPort does when the driver refuses a rate.
enum class RateRefusal {
    /// The port is not opened: ErrorPortConfigure with the rate as its first argument and the
    /// driver's errno.
    Report,
    /// The line runs at 38400 (for a remembered rate, which another adapter may have run).
    Substitute,
};

/// Opens and configures a device and hands it to the serial thread. A port another program
/// holds (by the advisory lock, exclusive use, or a live lock file) is refused with EBUSY; while
/// the port is open our own lock file marks it. The rate actually running is read back from
/// the driver and recorded. On failure the link is offline with ErrorPortOpen, ErrorPortFlush
/// or ErrorPortConfigure pending. Returns whether the link is now online. The caller also
/// restarts its escape time stamp and clears its receive hold on success.
bool OpenPort(Link& link, const std::string& name, int32_t baud, int32_t dataBits, int32_t parity,
              int32_t stopBits, RateRefusal refusal = RateRefusal::Report);

/// Takes the link offline, waits for the serial thread to leave the device, closes it and
/// removes our lock file.
void ClosePort(Link& link);

/// CONNECT. `fromMenu` is false for the hot key, which reopens the last port without asking
/// when one is known. `askDialog` shows the connect dialog on the selection and returns true
/// for OK. Returns whether a port was opened.
bool Connect(Link& link, DialogSelection& selection, bool fromMenu,
             const std::function<bool(DialogSelection&)>& askDialog);

/// DISCONNECT: closes the port while online, otherwise nothing.
void Disconnect(Link& link);

/// Raises or drops DTR on the open device; ignored while offline.
void SetDtr(Link& link, bool on);
/// Raises or drops RTS on the open device; ignored while offline.
void SetRts(Link& link, bool on);
/// Sends a break of the driver's standard length; ignored while offline.
void SendBreak(Link& link);
/// Reads the modem-line bits of the open device (ModemBit values); false while offline or when
/// the device has no modem lines.
bool ModemBits(Link& link, int32_t& bits);

}  // namespace plotwyn
