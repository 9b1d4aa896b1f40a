#pragma once
#include <cstdint>
#include <string>

#include "tools/fakeboard/Editor.h"
#include "tools/fakeboard/Wire.h"
#include "tools/fakeboard/Xmodem.h"

namespace fakeboard {

/// The board at its "> " prompt: the line editor, the commands, and the program they work on.
class Board {
  public:
    Board(Wire& wire, const XmodemOptions& xmodem);

    void Prompt() { wire_.Send("> "); }
    /// One byte typed on the terminal.
    void Typed(uint8_t b);

  private:
    void FunctionKey(const std::string& params);
    void Run(const std::string& typed);

    Wire& wire_;
    std::string program_;
    BoardXmodem xmodem_;
    Editor editor_;
    std::string line_;
    int escState_ = 0;
    std::string escParams_;
    bool lastWasCr_ = false;
};

}  // namespace fakeboard
