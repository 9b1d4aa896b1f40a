#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

namespace plotwyn {

/// Watches received text for the board's XMODEM start lines while a watch window is open.
class XmodemWatch {
  public:
    /// Opens the window for `ms` milliseconds (the F11 and F12 keys give 250).
    void Open(int32_t ms) { xmodemWindow_ = ms; }

    /// Counts the window down by `elapsedMs`; the capture is dropped when it closes.
    void Tick(int32_t elapsedMs) {
        if (xmodemWindow_ == 0) return;
        xmodemWindow_ = std::max(0, xmodemWindow_ - elapsedMs);
        if (xmodemWindow_ == 0) xmodemCapture_.clear();
    }

    /// Looks at one received byte; returns true when a transfer was requested.
    bool Observe(uint8_t b) {
        if (b == 10 || b == 13 || (b >= 32 && b <= 126)) {
            if (xmodemCapture_.size() > 30) xmodemCapture_.erase(0, 1);
            xmodemCapture_.push_back(char(b >= 'a' && b <= 'z' ? b - 32 : b));
            if (xmodemCapture_.find("XMODEM RECEIVE\r\n") != std::string::npos)
                xmodemRecvReq_ = true;
            if (xmodemCapture_.find("XMODEM SEND\r\n") != std::string::npos) xmodemSendReq_ = true;
        }
        xmodemReq_ = xmodemRecvReq_ || xmodemSendReq_;
        if (xmodemReq_) xmodemCapture_.clear();
        return xmodemReq_;
    }

    /// Takes the request to start a transfer: true once per request. The board's ask
    /// (XmodemRecvReq, XmodemSendReq) stands until Clear, so the keys and the receive pump
    /// stay out of the way while the transfer runs.
    bool TakeRequest() {
        const bool req = xmodemReq_;
        xmodemReq_ = false;
        return req;
    }
    /// Drops the board's ask: the transfer is over.
    void Clear() {
        xmodemRecvReq_ = false;
        xmodemSendReq_ = false;
        xmodemReq_ = false;
    }

    /// Milliseconds left in which received text is watched.
    int32_t XmodemWindow() const { return xmodemWindow_; }
    /// Upper-cased tail (at most 31 characters) of the text received while the window runs.
    const std::string& XmodemCapture() const { return xmodemCapture_; }
    /// The board asked to receive a file (the program sends).
    bool XmodemRecvReq() const { return xmodemRecvReq_; }
    /// The board asked to send a file (the program receives).
    bool XmodemSendReq() const { return xmodemSendReq_; }
    /// A transfer was asked for and has not been taken yet.
    bool XmodemReq() const { return xmodemReq_; }

  private:
    int32_t xmodemWindow_ = 0;
    std::string xmodemCapture_;
    bool xmodemRecvReq_ = false;
    bool xmodemSendReq_ = false;
    bool xmodemReq_ = false;
};

}  // namespace plotwyn
