#pragma once
#include <cstdint>
#include <string_view>

namespace plotwyn {

/// Numbers of the error reports. A report that has no text of its own shows its number, and
/// bug reports quote them, so the values stay as they are.
enum ErrorNumber : int32_t {
    ErrorNone = 0,
    /// The serial thread has not come round for a while; Args: device call, in read, in write.
    ErrorSerialBusy = 11,
    /// The log file could not be opened for appending.
    ErrorLogAppend = 12,
    /// A new log file could not be created.
    ErrorLogCreate = 13,
    /// A raw capture file could not be made; Text names it, SystemError says why.
    ErrorCaptureCreate = 14,
    /// A raw capture stopped because its file could not be written (or the disk did not keep
    /// up, ENOBUFS); Text names the file, SystemError says why. Nothing of it was kept.
    ErrorCaptureWrite = 15,
    /// Control-string input with a "/" not followed by a decimal digit.
    ErrorControlDigits = 16,
    /// Opening the port failed at open, flush or configuration; Text names the port.
    ErrorPortOpen = 21,
    ErrorPortFlush = 22,
    ErrorPortConfigure = 23,
    /// Reading or writing the open port failed and the port was closed; Text names the port.
    ErrorPortRead = 24,
    ErrorPortWrite = 25,
};

/// Codes of the device call in progress (Link::DeviceCall), shown by the busy report.
enum DeviceCallCode : int32_t {
    DeviceCallNone = 0,
    DeviceCallClose = 1,
    DeviceCallOpen = 2,
    DeviceCallExclusive = 3,
    DeviceCallFlush = 4,
    DeviceCallSetAttributes = 5,
    DeviceCallRead = 6,
    DeviceCallWrite = 7,
};

/// The speeds the line can run at, slowest first: the standard termios rates.
inline constexpr int32_t StandardRates[] = {
    50,     75,     110,     134,     150,     200,     300,     600,     1200,    1800,
    2400,   4800,   9600,    19200,   38400,   57600,   115200,  230400,  460800,  500000,
    576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000,
};

/// Whether `baud` is one of the standard rates, which have a termios speed constant of their own.
constexpr bool IsStandardRate(int32_t baud) {
    for (int32_t r : StandardRates)
        if (r == baud) return true;
    return false;
}

/// The rates worth asking a driver for. Adapters run many rates between the standard ones
/// (250000 is common); the driver says which it can do. Outside these bounds no adapter runs.
inline constexpr int32_t MinRate = 50;
inline constexpr int32_t MaxRate = 16000000;

constexpr bool IsUsableRate(int32_t baud) {
    return baud >= MinRate && baud <= MaxRate;
}

/// A rate as typed: decimal digits only, within MinRate..MaxRate. False for anything else.
constexpr bool ParseRate(std::string_view text, int32_t& baud) {
    if (text.empty() || text.size() > 8) return false;
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (!IsUsableRate(v)) return false;
    baud = v;
    return true;
}

/// Modem-line bits as the modem-bits requests use them (the TIOCM_ values).
enum ModemBit : int32_t { ModemDtr = 2, ModemRts = 4, ModemCts = 32, ModemDsr = 256 };

}  // namespace plotwyn
