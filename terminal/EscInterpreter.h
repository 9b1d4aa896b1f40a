#pragma once
#include <cstdint>
#include <string_view>

#include "link/Outlet.h"

namespace plotwyn {

class Screen;

/// Parameter text helpers of the control-sequence interpreter.
/// Success and the value when P is empty (0) or one number; failure otherwise.
bool ParseParam(std::string_view p, int32_t& value);
/// 0 for empty P, -1 when P holds anything but digits and ';', else the count of fields.
int32_t CountParams(std::string_view p);
/// Field i (from 1) of P as a number; 0 when empty, absent or not a number.
int32_t NthParam(std::string_view p, int32_t i);

/// The first stage of the receive path: recognises the supported escape and control
/// sequences, carries them out on the screen and hands everything else on unchanged. A
/// rejected sequence is handed on whole so that it shows as text.
class EscInterpreter {
  public:
    EscInterpreter(Screen& screen, Outlet& out);

    /// Takes one byte; returns what to pass on (valid until the next call).
    std::string_view EscFeed(uint8_t b) {
        if (b != Esc && PassesText()) {
            single_ = b;
            return {reinterpret_cast<const char*>(&single_), 1};
        }
        return Collect(b);
    }

    /// Ground state: every byte but ESC goes straight through.
    bool PassesText() const { return !escActive_; }

    /// The byte that starts every sequence.
    static constexpr uint8_t Esc = 0x1B;
    /// A sequence that reaches this length is rejected whatever its last byte.
    static constexpr int32_t RejectLength = 251;
    /// Room for a sequence being collected.
    static constexpr int32_t EscBufferSize = 255;

    /// A sequence is being collected (EscLength bytes so far, starting with ESC).
    bool EscActive() const { return escActive_; }
    int32_t EscLength() const { return escLength_; }

    /// Mouse reporting mode word, set by the private modes ?9, ?1000, ?1006 and ?1015.
    int32_t MouseMode() const { return mouseMode_; }
    /// Reporting off (terminal reset).
    void ClearMouseMode() { mouseMode_ = 0; }

    /// Tick count of the last accepted sequence.
    int64_t LastEscTime() const { return lastEscTime_; }
    void SetLastEscTime(int64_t t) { lastEscTime_ = t; }

    /// Back to the ground state: no sequence collected, no cursor saved.
    void ResetParser() {
        escActive_ = false;
        escLength_ = 0;
        savedCol_ = savedRow_ = -1;
    }

  private:
    std::string_view Collect(uint8_t b);
    bool RunCsi(uint8_t final, std::string_view p);
    bool RunEsc(uint8_t b);
    bool SetMode(std::string_view p, bool on);
    void ApplyAttribute(int32_t value);
    void ReportCursor();
    std::string_view Accept();
    std::string_view Reject();
    std::string_view Body() const {
        return {reinterpret_cast<const char*>(escBuffer_) + 1, size_t(escLength_ - 1)};
    }

    bool escActive_ = false;
    uint8_t escBuffer_[EscBufferSize] = {};
    int32_t escLength_ = 0;
    // Cursor and attributes saved by ESC 7; savedCol_ -1 means nothing is saved.
    int32_t savedCol_ = -1, savedRow_ = -1;
    int32_t savedFg_ = 0, savedBg_ = 0;
    uint8_t savedStyle_ = 0;
    bool savedDim_ = false, savedReverse_ = false;
    int32_t mouseMode_ = 0;
    int64_t lastEscTime_ = 0;

    Screen& screen_;
    Outlet& out_;
    uint8_t single_ = 0;
};

}  // namespace plotwyn
