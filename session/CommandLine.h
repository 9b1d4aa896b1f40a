#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plotwyn {

/// What the terminal was started with: `plotwyn64 [PORT] [--baud N] [--line 8-N-1]
/// [--reconnect] [--capture FILE]`. Qt's own options (-platform xcb, -display :1, ...) are passed
/// over for Qt.
struct CommandLine {
    /// The port to connect to at the first activation; empty: none.
    std::string Port;
    /// The speed; 0: the remembered one.
    int32_t Baud = 0;
    /// The line settings as "8-N-1"; empty: the remembered ones.
    std::string Line;
    /// Wait for the device to come back when it goes away, for this run.
    bool Reconnect = false;
    /// Capture every received byte into this file from the start; empty: no capture.
    std::string Capture;
    bool Help = false;
    bool Version = false;
    /// One line saying what is wrong; empty when the arguments are good.
    std::string Error;
};

/// Reads the arguments after the program name. A speed that is not a whole number within
/// MinRate..MaxRate (whether the adapter runs it is for its driver to say), or line settings that
/// are not 5-8 data bits, parity N, E, O, M or S and 1 or 2 stop bits (written "8-N-1" or "8N1"),
/// give an error: a typed value is never silently replaced. A port name without a "/" is taken as a
/// name in /dev.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

/// The line settings text "8-N-1" for "8-N-1", "8n1" and the like; empty when not valid.
std::string NormalLineSettings(const std::string& text);

}  // namespace plotwyn
