/*
 * Transfers a program in numbered 128-byte blocks, each answered before the next one goes out. The
 * receiver opens with a NAK and answers each block itself; the sender waits for that NAK, then
 * relies on AwaitAnswer after each block and after the EOT. The options inject faults into this
 * exchange on request.
 */
#include "tools/fakeboard/Xmodem.h"

#include <string_view>

namespace fakeboard {

namespace {

enum : uint8_t { Soh = 1, Eot = 4, Ack = 6, Nak = 21, Can = 24 };

std::string MakeBlock(uint8_t number, std::string_view data, bool corrupt) {
    std::string b{char(Soh), char(number), char(255 - number)};
    uint8_t sum = 0;
    for (char c : data) sum = uint8_t(sum + uint8_t(c));
    b.append(data);
    // The XOR with a non-zero value guarantees a checksum that differs from the right one.
    b.push_back(char(corrupt ? sum ^ 0x5A : sum));
    return b;
}

}  // namespace

void BoardXmodem::Receive(std::string& program) {
    std::string data;
    uint8_t expected = 1;
    int bad = 0;
    wire_.Send("\x15");
    for (;;) {
        uint8_t b;
        if (!wire_.ReadByte(b, 10000)) {
            wire_.Send("\r\n?XMODEM TIMEOUT\r\n");
            return;
        }
        if (b == Can) {
            wire_.Send("\r\n?XMODEM CANCELLED\r\n");
            return;
        }
        if (b == Eot) {
            wire_.Send("\x06");
            while (!data.empty() && (data.back() == 0 || data.back() == 0x1a)) data.pop_back();
            // The program is replaced only here, after the EOT, so a failed or cancelled transfer
            // leaves the old one intact. Trailing NUL and SUB bytes were removed as padding.
            program = data;
            wire_.Send("\r\nLOADED " + std::to_string(data.size()) + " BYTES\r\n");
            return;
        }
        if (b != Soh) continue;
        // What follows SOH: number, its complement, 128 data bytes, checksum. Block 3 starts 3,
        // 252, which add up to 255.
        uint8_t block[131];
        bool whole = true;
        for (uint8_t& c : block)
            if (!(whole = wire_.ReadByte(c, 1000))) break;
        uint8_t sum = 0;
        for (int i = 2; i < 130; ++i) sum = uint8_t(sum + block[i]);
        const bool good = whole && uint8_t(block[0] + block[1]) == 255 && sum == block[130];
        if (options_.NakBlocks || !good ||
            (block[0] != expected && block[0] != uint8_t(expected - 1))) {
            if (++bad >= 10) {
                wire_.Send("\x18\r\n?XMODEM FAILED\r\n");
                return;
            }
            wire_.Send("\x15");
            continue;
        }
        bad = 0;
        // A repeat of the previous block means its ACK was lost: it is acknowledged again but not
        // appended. The number wraps from 255 to 0.
        if (block[0] == expected) {
            data.append(reinterpret_cast<const char*>(block + 2), 128);
            ++expected;
        }
        wire_.Send("\x06");
    }
}

uint8_t BoardXmodem::AwaitAnswer() {
    uint8_t b;
    const int64_t t0 = NowMs();
    // The stop flag is tested here because ReadByte then fails at once, and the loop would spin
    // until the deadline.
    while (NowMs() - t0 < 10000 && !stopRequested) {
        if (!wire_.ReadByte(b, 1000)) continue;
        if (b == Ack || b == Nak || b == Can) return b;
    }
    return 0;
}

void BoardXmodem::Send(const std::string& program) {
    std::string data = program;
    // An empty program goes out as a bare line end, so there is one block to send.
    if (data.empty()) data = "\r\n";
    // 300 bytes leave a remainder of 44, so 84 pad bytes make 384, three blocks.
    if (data.size() % 128) data.append(128 - data.size() % 128, options_.Pad);
    uint8_t b;
    const int64_t t0 = NowMs();
    for (;;) {
        if (NowMs() - t0 > 10000 || !wire_.ReadByte(b, 10000)) {
            wire_.Send("\r\n?XMODEM TIMEOUT\r\n");
            return;
        }
        if (b == Nak) break;
        if (b == Can) return;
    }
    const size_t blocks = data.size() / 128;
    for (size_t i = 0; i < blocks; ++i) {
        // Counts on without wrapping, so the options can name later blocks; on the wire block 257
        // carries number 1.
        const int number = int(i + 1);
        bool corrupt = options_.CorruptBlock == number;
        for (int tries = 0;; ++tries) {
            if (tries >= 10) return;
            wire_.Send(
                MakeBlock(uint8_t(number), std::string_view(data).substr(i * 128, 128), corrupt));
            // Only the first try is spoiled, so the resend after a NAK can succeed.
            corrupt = false;
            const uint8_t answer = AwaitAnswer();
            if (answer == Ack) break;
            if (answer == Can || answer == 0) return;
        }
        if (options_.RepeatBlock == number) {
            // As if our ACK had been lost: the same block once more.
            wire_.Send(
                MakeBlock(uint8_t(number), std::string_view(data).substr(i * 128, 128), false));
            if (AwaitAnswer() != Ack) return;
        }
    }
    for (int tries = 0; tries < 3; ++tries) {
        wire_.Send("\x04");
        if (AwaitAnswer() == Ack) return;
    }
}

}  // namespace fakeboard
