#pragma once
#include <cstdint>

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

/// Modem-line bits as the modem-bits requests use them (the TIOCM_ values).
enum ModemBit : int32_t { ModemDtr = 2, ModemRts = 4, ModemCts = 32, ModemDsr = 256 };

}  // namespace plotwyn
