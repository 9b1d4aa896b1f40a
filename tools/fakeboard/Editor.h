#pragma once
#include <cstdint>
#include <string>

#include "tools/fakeboard/Wire.h"

namespace fakeboard {

/// A small full-screen editor at the end of the program: each key redraws the line with
/// escape sequences, as a board's editor does, so the terminal pastes into it a character at
/// a time.
class Editor {
  public:
    Editor(Wire& wire, std::string& program) : wire_(wire), program_(program) {}

    bool Active() const { return active_; }
    void Enter();
    /// One typed byte while active; true when it left the editor. ESC is not handled here:
    /// key sequences are the board's.
    bool Key(uint8_t b);
    /// Keeps the line being typed and says how long the program is; the board prompts next.
    void Leave();

  private:
    Wire& wire_;
    std::string& program_;
    bool active_ = false;
    std::string line_;
    int row_ = 1;
};

}  // namespace fakeboard
