#pragma once
#include <string>

#include "tools/fakeboard/Wire.h"

namespace fakeboard {

/// How the board's XMODEM side misbehaves, when asked to.
struct XmodemOptions {
    int CorruptBlock = 0;
    int RepeatBlock = 0;
    bool NakBlocks = false;
    char Pad = 0x1a;
};

/// The board's side of XMODEM (128-byte blocks, arithmetic checksum).
class BoardXmodem {
  public:
    BoardXmodem(Wire& wire, const XmodemOptions& options) : wire_(wire), options_(options) {}

    /// The board's receiver: NAK, checked blocks, EOT; `program` is replaced at the end.
    void Receive(std::string& program);
    /// The board's sender: waits for the NAK, then sends `program` block by block.
    void Send(const std::string& program);

  private:
    /// Waits for the answer to a block: ACK, NAK or CAN; 0 on time-out.
    uint8_t AwaitAnswer();

    Wire& wire_;
    XmodemOptions options_;
};

}  // namespace fakeboard
