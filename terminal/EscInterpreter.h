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
    bool PassesText() const { return !EscActive; }

    /// The byte that starts every sequence.
    static constexpr uint8_t Esc = 0x1B;
    /// A sequence that reaches this length is rejected whatever its last byte.
    static constexpr int32_t RejectLength = 251;

    /// A sequence is being collected in EscBuffer (EscLength bytes, starting with ESC).
    bool EscActive = false;
    uint8_t EscBuffer[255] = {};
    int32_t EscLength = 0;

    /// Cursor and attributes saved by ESC 7; SavedCol -1 means nothing is saved.
    int32_t SavedCol = -1, SavedRow = -1;
    int32_t SavedFg = 0, SavedBg = 0;
    uint8_t SavedStyle = 0;
    bool SavedDim = false, SavedReverse = false;

    /// Mouse reporting mode word, set by the private modes ?9, ?1000, ?1006 and ?1015.
    int32_t MouseMode = 0;
    /// Tick count of the last accepted sequence.
    int64_t LastEscTime = 0;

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
        return {reinterpret_cast<const char*>(EscBuffer) + 1, size_t(EscLength - 1)};
    }

    Screen& screen_;
    Outlet& out_;
    uint8_t single_ = 0;
};

}  // namespace plotwyn
