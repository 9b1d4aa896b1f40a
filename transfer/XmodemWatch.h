#pragma once
#include <cstdint>
#include <string>

namespace plotwyn {

/// Watches received text for the board's XMODEM start lines while a watch window is open.
struct XmodemWatch {
    /// Milliseconds left in which received text is watched.
    int32_t XmodemWindow = 0;
    /// Upper-cased tail (at most 31 characters) of the text received while the window runs.
    std::string XmodemCapture;
    bool XmodemRecvReq = false;
    bool XmodemSendReq = false;
    bool XmodemReq = false;

    /// Looks at one received byte; returns true when a transfer was requested.
    bool Observe(uint8_t b) {
        if (b == 10 || b == 13 || (b >= 32 && b <= 126)) {
            if (XmodemCapture.size() > 30) XmodemCapture.erase(0, 1);
            XmodemCapture.push_back(char(b >= 'a' && b <= 'z' ? b - 32 : b));
            if (XmodemCapture.find("XMODEM RECEIVE\r\n") != std::string::npos) XmodemRecvReq = true;
            if (XmodemCapture.find("XMODEM SEND\r\n") != std::string::npos) XmodemSendReq = true;
        }
        XmodemReq = XmodemRecvReq || XmodemSendReq;
        if (XmodemReq) XmodemCapture.clear();
        return XmodemReq;
    }
};

}  // namespace plotwyn
