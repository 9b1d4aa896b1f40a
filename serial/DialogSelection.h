#pragma once
#include <cstdint>
#include <string>

namespace plotwyn {

/// The selection the connect dialog shows and hands back.
struct DialogSelection {
    std::string DialogPort;
    int32_t DialogBaud = 0;
    std::string DialogLine = "8-N-1";
    /// The line settings were asked for (on the command line): the dialog keeps them even
    /// when it does not list the port.
    bool KeepLine = false;
};

}  // namespace plotwyn
