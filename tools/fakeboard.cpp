// A simulated board for trying the terminal without hardware: a pseudo-terminal whose far end
// behaves like a small BASIC board at a "> " prompt. Connect the terminal to the device path
// it prints (tick "edit" in the connect dialog and type the path).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bytes read from the master side of a pseudo-terminal drive a small state machine in
// Board::Typed, which edits a command line, hands it to Run and writes the replies back through
// Send. While a command such as FLOOD, WHERE or an XMODEM transfer runs, it reads the terminal
// itself through Receive, so nothing reaches Typed until it returns. The stored program is one
// string shared by the prompt, the editor and the transfers. The signal handler sets
// stopRequested, which Send and Receive check, so running commands unwind to main, which then
// cleans up and exits.
volatile std::sig_atomic_t stopRequested = 0;

// Only the flag is set here, because a signal handler may do very little safely; the loops that
// poll the flag do the real stopping.
void OnSignal(int) {
    stopRequested = 1;
}

// The steady clock never jumps when the wall clock is changed, so the time-outs and the flood
// pacing hold. The value has no meaning of its own; use only differences between two calls.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char* kUsage =
    "usage: plotwyn64-fakeboard [--flood RATE] [--link PATH] [XMODEM OPTIONS]\n"
    "  --flood RATE  start by sending a listing at RATE bytes per second until a key arrives\n"
    "  --link PATH   also make PATH a symbolic link to the board's device\n"
    "  --help        show this text and exit\n"
    "  --version     show the version and exit\n"
    "XMODEM options, for tests and demonstrations:\n"
    "  --xmodem-corrupt N  send block N with a wrong checksum the first time\n"
    "  --xmodem-repeat N   send block N a second time after it was acknowledged\n"
    "  --xmodem-nak        answer every block the terminal sends with NAK\n"
    "  --xmodem-pad nul    pad the last block with NUL (default: SUB, byte 26)\n";

/// How the board's XMODEM side misbehaves, when asked to.
struct XmodemOptions {
    // Blocks are counted from 1, so 0 here and in RepeatBlock matches no block and means the fault
    // is off.
    int CorruptBlock = 0;
    int RepeatBlock = 0;
    bool NakBlocks = false;
    char Pad = 0x1a;
};

// The byte-sized underlying type lets these codes be compared directly with bytes from Receive;
// building a string from them needs a cast to char.
enum : uint8_t { Soh = 1, Eot = 4, Ack = 6, Nak = 21, Can = 24 };

// Lines end in CR LF throughout because the device is put in raw mode, where the kernel no longer
// turns a lone LF into CR LF.
const char* kHelp =
    "COMMANDS:\r\n"
    "  HELP          THIS LIST\r\n"
    "  LIST          LIST THE PROGRAM\r\n"
    "  COLOURS       COLOURED TEXT\r\n"
    "  BELL          RING THE BELL\r\n"
    "  WHERE         ASK THE TERMINAL WHERE ITS CURSOR IS\r\n"
    "  CLS           CLEAR THE SCREEN\r\n"
    "  FLOOD [RATE]  SEND A LISTING AT RATE BYTES/S UNTIL A KEY ARRIVES\r\n"
    "  DRAW          GRAPHICS DEMO\r\n"
    "  NEW           FORGET THE PROGRAM; NUMBERED LINES TYPED AT THE PROMPT ARE ADDED TO IT\r\n"
    "  EDIT          FULL-SCREEN EDITOR AT THE END OF THE PROGRAM (CTRL+Z OR F1 LEAVES)\r\n"
    "  XMODEM RECEIVE  LOAD A PROGRAM FROM THE TERMINAL (OR PRESS F11)\r\n"
    "  XMODEM SEND     SEND THE PROGRAM TO THE TERMINAL (OR PRESS F12)\r\n";

const char* kProgram[] = {
    "10 REM BOUNCING DOT",
    "20 CLS",
    "30 X = 1 : Y = 1 : DX = 1 : DY = 1",
    "40 FOR T = 1 TO 500",
    "50   PRINT CHR$(27); \"[\"; Y; \";\"; X; \"H*\";",
    "60   X = X + DX : Y = Y + DY",
    "70   IF X < 2 OR X > 79 THEN DX = -DX",
    "80   IF Y < 2 OR Y > 23 THEN DY = -DY",
    "90   PAUSE 20",
    "100 NEXT T",
    "110 PRINT \"DONE\"",
    "120 END",
};

/// The master side of the pseudo-terminal and the board's line editor.
class Board {
  public:
    // The listing is joined into one string with CR LF after each line, the same form in which
    // typed lines are later appended. Lines() splits it again where single lines are needed.
    Board(int master, const XmodemOptions& xmodem) : master_(master), xmodem_(xmodem) {
        for (const char* l : kProgram) program_ += std::string(l) + "\r\n";
    }

    /// Writes everything, waiting while the terminal side is not reading. False when the
    /// terminal side has gone or a stop was requested.
    bool Send(std::string_view s) {
        while (!s.empty()) {
            if (stopRequested) return false;
            // The master is non-blocking, so a write may take only part of the data. If 60 of 100
            // bytes go out, the view shrinks to the remaining 40 and the loop goes on.
            const ssize_t n = ::write(master_, s.data(), s.size());
            if (n > 0) {
                s.remove_prefix(size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                // The wait is cut into 100 ms slices so that a stop request is noticed even when
                // the terminal never reads again.
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return false;  // EIO: nobody holds the terminal side
        }
        return true;
    }

    /// Waits up to `timeoutMs` for one byte from the terminal. 0: a byte; 1: nothing yet;
    /// -1: the terminal side is closed (EIO) or a stop was requested.
    int Receive(uint8_t& b, int timeoutMs) {
        if (stopRequested) return -1;
        pollfd p{master_, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        // A poll interrupted by a signal also counts as "nothing yet"; if that signal asked for a
        // stop, the next call returns -1.
        if (r <= 0) return 1;
        const ssize_t n = ::read(master_, &b, 1);
        if (n == 1) return 0;
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 1;
        return -1;
    }

    void Prompt() { Send("> "); }

    /// One byte typed on the terminal.
    void Typed(uint8_t b) {
        // Key sequences (cursor and function keys) are swallowed whole; F11 and F12 start
        // the transfers.
        if (escState_ == 1) {
            // escState_ is 1 just after ESC and 2 inside ESC [. This test comes before the
            // editor's, so function keys work there too and their bytes never land in the text.
            escState_ = b == '[' ? 2 : 0;
            escParams_.clear();
            return;
        }
        if (escState_ == 2) {
            // A byte from 0x40 to 0x7E ends the sequence. ESC [ 2 4 ~ collects "24" and calls
            // FunctionKey, while the cursor key ESC [ A ends at 'A' and is dropped.
            if (b >= 0x40 && b <= 0x7E) {
                escState_ = 0;
                if (b == '~') FunctionKey(escParams_);
            } else if (escParams_.size() < 8) {
                // The limit of 8 keeps an endless sequence from growing the string; further bytes
                // are still swallowed until the final one.
                escParams_.push_back(char(b));
            }
            return;
        }
        if (editing_) {
            EditorKey(b);
            return;
        }
        // The old value must be saved before it is overwritten, since the LF case needs to know
        // about the byte before this one.
        const bool afterCr = lastWasCr_;
        lastWasCr_ = b == '\r';
        switch (b) {
            case 27:
                escState_ = 1;
                return;
            case Can:
                // Whatever was going on is stopped; the terminal waits for this answer.
                Send("\x06");
                return;
            case '\n':
                if (afterCr) return;  // CR LF is one line end
                // An LF that does not follow a CR ends the line just as a CR does.
                [[fallthrough]];
            case '\r':
                Send("\r\n");
                // Run gets line_ by reference, so the line may be cleared only after it returns.
                Run(line_);
                line_.clear();
                Prompt();
                return;
            case 8:
            case 127:
                if (!line_.empty()) {
                    line_.pop_back();
                    // Step back, overwrite the character with a space, step back again: a
                    // backspace alone would move the cursor but leave the character visible.
                    Send("\b \b");
                }
                return;
            case 3:
                line_.clear();
                Send("^C\r\n");
                Prompt();
                return;
            default:
                // Refused bytes are not echoed either, so the screen and line_ stay in step and
                // each backspace removes exactly one shown character.
                if (b < 32 || line_.size() >= 200) return;
                line_.push_back(char(b));
                Send(std::string(1, char(b)));
        }
    }

    /// Sends a numbered listing at `rate` bytes per second until a key arrives.
    void Flood(long rate) {
        // The lower bound keeps the flow moving; the upper bound keeps the byte counts computed
        // below within reason.
        rate = std::clamp(rate, 10L, 100000000L);
        std::string chunk;
        long lineNo = 10;
        double allowance = 0;
        int64_t last = NowMs();
        for (;;) {
            uint8_t b;
            // This 5 ms wait both looks for the key that ends the flood and paces the loop. The
            // key itself is used up and does not reach the prompt.
            const int r = Receive(b, 5);
            if (r < 0) return;
            if (r == 0) break;
            const int64_t now = NowMs();
            // The allowance grows with elapsed time: at 20000 bytes/s, 5 ms adds 100 bytes. It is
            // capped at a tenth of a second's worth, here 2000, so a terminal that stalled is not
            // hit by a huge burst afterwards. The floor of 100 applies to rates below 1000.
            allowance = std::min(allowance + double(rate) * double(now - last) / 1000.0,
                                 std::max(double(rate) / 10.0, 100.0));
            last = now;
            // Whole lines are added until the chunk covers the allowance, so the substr below
            // finds enough text. What is left over starts the next round, even in mid-line.
            while (chunk.size() < size_t(allowance)) {
                chunk += std::to_string(lineNo) + " PRINT \"THE QUICK BROWN FOX JUMPS OVER " +
                         "THE LAZY DOG\"; " + std::to_string(lineNo * 7 % 1000) + "\r\n";
                lineNo += 10;
            }
            const size_t n = size_t(allowance);
            if (!Send(std::string_view(chunk).substr(0, n))) return;
            chunk.erase(0, n);
            // Only the whole bytes sent are subtracted. With an allowance of 100.7, 100 bytes go
            // out and 0.7 carries over, which is what lets very low rates send anything at all.
            allowance -= double(n);
        }
        Send("\r\nBREAK\r\n");
    }

  private:
    // `params` is the number between ESC [ and the closing ~. F11 only prints the start line; the
    // receiver itself is started by the typed XMODEM RECEIVE command in Run.
    void FunctionKey(const std::string& params) {
        if (params == "23") {
            // F11: the terminal is watching for the start line for a quarter second.
            Send("XMODEM RECEIVE\r\n");
        } else if (params == "24") {
            Send("XMODEM SEND\r\n");
            XmodemSend();
            // This path does not pass through the end-of-line case in Typed, which normally prints
            // the prompt after a command.
            Prompt();
        } else if (params == "11" && editing_) {
            LeaveEditor();
        }
    }

    // ---- XMODEM -------------------------------------------------------------------------
    /// Reads one byte within `ms`; false on time-out or when the terminal side has gone.
    bool ReadByte(uint8_t& b, int ms) {
        // The time left is worked out afresh on each pass and waited for in slices of at most 100
        // ms, so interrupted or empty polls do not stretch the limit and a stop request is seen
        // quickly.
        const int64_t t0 = NowMs();
        for (;;) {
            const int64_t left = ms - (NowMs() - t0);
            if (left < 0) return false;
            const int r = Receive(b, int(std::min<int64_t>(left, 100)));
            if (r == 0) return true;
            if (r < 0) return false;
        }
    }

    // Layout: SOH, block number, its complement to 255, the data, then the low 8 bits of the
    // data's sum. Block 1 starts 1, 1, 254; block 256 wraps to number 0 with complement 255. The
    // XOR with a non-zero value makes a corrupt checksum certain to differ from the right one.
    static std::string MakeBlock(uint8_t number, std::string_view data, bool corrupt) {
        std::string b{char(Soh), char(number), char(255 - number)};
        uint8_t sum = 0;
        for (char c : data) sum = uint8_t(sum + uint8_t(c));
        b.append(data);
        b.push_back(char(corrupt ? sum ^ 0x5A : sum));
        return b;
    }

    /// The board's receiver: NAK, checked blocks, EOT; the program is replaced at the end.
    void XmodemReceive() {
        // Blocks gather here and replace program_ only at EOT, so a timed-out, cancelled or failed
        // transfer leaves the old program as it was.
        std::string data;
        uint8_t expected = 1;
        int bad = 0;
        // NAK (0x15) tells the sender to begin, and to use checksums.
        Send("\x15");
        for (;;) {
            uint8_t b;
            if (!ReadByte(b, 10000)) {
                Send("\r\n?XMODEM TIMEOUT\r\n");
                return;
            }
            if (b == Can) {
                Send("\r\n?XMODEM CANCELLED\r\n");
                return;
            }
            if (b == Eot) {
                Send("\x06");
                while (!data.empty() && (data.back() == 0 || data.back() == 0x1a)) data.pop_back();
                // The loop above has dropped trailing NUL and SUB bytes, since XMODEM carries no
                // length and the last block is filled up to 128 bytes.
                program_ = data;
                Send("\r\nLOADED " + std::to_string(data.size()) + " BYTES\r\n");
                return;
            }
            // Anything else between blocks is skipped until a block start, an EOT or a CAN turns
            // up.
            if (b != Soh) continue;
            // What follows SOH: number at 0, complement at 1, data at 2 to 129, checksum at 130.
            uint8_t block[131];
            bool whole = true;
            for (uint8_t& c : block)
                if (!(whole = ReadByte(c, 1000))) break;
            uint8_t sum = 0;
            for (int i = 2; i < 130; ++i) sum = uint8_t(sum + block[i]);
            // `whole` comes first because after a time-out the rest of the array was never filled.
            // Block 2 arrives as 2 and 253, which add up to 255.
            const bool good = whole && uint8_t(block[0] + block[1]) == 255 && sum == block[130];
            // The block before the expected one is let through too: it means our ACK was lost and
            // the sender repeated itself. The cast makes this work at the wrap, where 0 is
            // expected and 255 came before.
            if (xmodem_.NakBlocks || !good ||
                (block[0] != expected && block[0] != uint8_t(expected - 1))) {
                // Ten refusals in a row end the transfer with CAN (0x18). An accepted block resets
                // the count.
                if (++bad >= 10) {
                    Send("\x18\r\n?XMODEM FAILED\r\n");
                    return;
                }
                Send("\x15");
                continue;
            }
            bad = 0;
            // A repeated block is acknowledged but not stored again; without the ACK the sender
            // would keep repeating it.
            if (block[0] == expected) {
                data.append(reinterpret_cast<const char*>(block + 2), 128);
                ++expected;
            }
            Send("\x06");
        }
    }

    /// Waits for the answer to a block: ACK, NAK or CAN; 0 on time-out.
    uint8_t AwaitAnswer() {
        // Bytes other than the three answers are ignored and do not restart the ten-second limit.
        uint8_t b;
        const int64_t t0 = NowMs();
        while (NowMs() - t0 < 10000 && !stopRequested) {
            if (!ReadByte(b, 1000)) continue;
            if (b == Ack || b == Nak || b == Can) return b;
        }
        return 0;
    }

    /// The board's sender: waits for the NAK, then sends the program block by block.
    void XmodemSend() {
        // A copy is padded, so the stored program never gains pad bytes.
        std::string data = program_;
        // An empty program still has to yield one block for the terminal to receive.
        if (data.empty()) data = "\r\n";
        // A 300-byte program leaves 44 bytes over, so 84 pad bytes bring it to 384, three blocks.
        // An exact multiple of 128 gets none.
        if (data.size() % 128) data.append(128 - data.size() % 128, xmodem_.Pad);
        uint8_t b;
        const int64_t t0 = NowMs();
        for (;;) {
            if (NowMs() - t0 > 10000 || !ReadByte(b, 10000)) {
                Send("\r\n?XMODEM TIMEOUT\r\n");
                return;
            }
            // The receiver opens the transfer with NAK; CAN gives up, and other bytes are skipped.
            if (b == Nak) break;
            if (b == Can) return;
        }
        const size_t blocks = data.size() / 128;
        for (size_t i = 0; i < blocks; ++i) {
            // The full count is kept as an int for matching the options; only the byte in the
            // header wraps after 255, so an option for block 1 does not fire again at block 257.
            const int number = int(i + 1);
            bool corrupt = xmodem_.CorruptBlock == number;
            for (int tries = 0;; ++tries) {
                if (tries >= 10) return;
                Send(MakeBlock(uint8_t(number), std::string_view(data).substr(i * 128, 128),
                               corrupt));
                // Only the first sending is spoilt; the retry after the terminal's NAK carries the
                // right checksum.
                corrupt = false;
                const uint8_t answer = AwaitAnswer();
                if (answer == Ack) break;
                // CAN or silence abandons the transfer. A NAK falls through to another try, up to
                // ten sendings of a block.
                if (answer == Can || answer == 0) return;
            }
            if (xmodem_.RepeatBlock == number) {
                // As if our ACK had been lost: the same block once more.
                Send(
                    MakeBlock(uint8_t(number), std::string_view(data).substr(i * 128, 128), false));
                if (AwaitAnswer() != Ack) return;
            }
        }
        // EOT is repeated up to three times, because a receiver may refuse the first one or miss
        // it.
        for (int tries = 0; tries < 3; ++tries) {
            Send("\x04");
            if (AwaitAnswer() == Ack) return;
        }
    }
    // ---- end of XMODEM ------------------------------------------------------------------

    // ---- EDIT ---------------------------------------------------------------------------
    // A small full-screen editor: each key redraws the line with escape sequences, as a
    // board's editor does, so the terminal pastes into it a character at a time.
    void EnterEditor() {
        editing_ = true;
        editLine_.clear();
        editRow_ = 1;
        Send("\x1b[2J\x1b[H\x1b[7m EDIT: CTRL+Z OR F1 LEAVES \x1b[0m\r\n");
        ++editRow_;
        for (const std::string& l : Lines(program_)) {
            // The heading takes row 1 and the listing starts at row 2, so at most 21 lines are
            // shown. The 12-line starting program leaves editRow_ at 14, where new text is typed.
            if (editRow_ >= 23) break;
            Send(l + "\r\n");
            ++editRow_;
        }
    }
    void EditorKey(uint8_t b) {
        switch (b) {
            case 27:
                escState_ = 1;
                return;
            case 26:
            case 3:
                LeaveEditor();
                return;
            // Enter may arrive as CR LF; the CR has already stored the line.
            case '\n':
                return;
            case '\r':
                program_ += editLine_ + "\r\n";
                editLine_.clear();
                // The row stops at 24, the bottom of a 24-row screen: from there CR LF scrolls the
                // text up and the new line is on the same row again.
                if (editRow_ < 24) ++editRow_;
                Send("\r\n");
                return;
            case 8:
            case 127:
                if (!editLine_.empty()) editLine_.pop_back();
                break;
            default:
                if (b < 32 && b != 9) return;
                if (editLine_.size() < 200) editLine_.push_back(char(b));
        }
        // The whole line is redrawn from column 1, and ESC [ K erases what is left to its right,
        // such as the character just deleted.
        Send("\x1b[" + std::to_string(editRow_) + ";1H" + editLine_ + "\x1b[K");
    }
    // An unfinished line is kept as if Enter had been pressed; an empty one adds nothing.
    void LeaveEditor() {
        if (!editLine_.empty()) program_ += editLine_ + "\r\n";
        editing_ = false;
        editLine_.clear();
        Send("\x1b[2J\x1b[HPROGRAM HAS " + std::to_string(Lines(program_).size()) + " LINES\r\n");
        Prompt();
    }
    // CR, LF and CR LF each end one line, so a program loaded from the terminal may use any of
    // them. "A\r\n\r\nB" gives "A", "" and "B"; a final line end adds no empty line, and a last
    // line without one is kept.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        std::string cur;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\r' || c == '\n') {
                out.push_back(cur);
                cur.clear();
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                cur.push_back(c);
            }
        }
        if (!cur.empty()) out.push_back(cur);
        return out;
    }
    // ---- end of EDIT --------------------------------------------------------------------

    void Run(const std::string& typed) {
        std::string cmd;
        // The cast matters: toupper is undefined for negative values, which bytes above 127 would
        // be where char is signed.
        for (char c : typed) cmd.push_back(char(std::toupper(uint8_t(c))));
        const size_t a = cmd.find_first_not_of(' ');
        if (a == std::string::npos) return;
        cmd = cmd.substr(a, cmd.find_last_not_of(' ') - a + 1);
        const std::string word = cmd.substr(0, cmd.find(' '));
        // "  flood 500 " is trimmed to "FLOOD 500" and split into "FLOOD" and "500". The size test
        // is needed because substr throws when it starts beyond the end, as it would for a bare
        // "LIST".
        const std::string arg = word.size() < cmd.size() ? cmd.substr(word.size() + 1) : "";
        if (!word.empty() && std::isdigit(uint8_t(word[0]))) {
            // The text is taken from `typed`, not `cmd`, so strings keep their lower case. Lines
            // are added at the end in the order typed, without sorting or replacing by number.
            program_ += typed.substr(typed.find_first_not_of(' ')) + "\r\n";
        } else if (word == "HELP") {
            Send(kHelp);
        } else if (word == "LIST") {
            for (const std::string& l : Lines(program_)) Send(l + "\r\n");
        } else if (word == "NEW") {
            program_.clear();
        } else if (word == "EDIT") {
            EnterEditor();
        } else if (cmd == "XMODEM RECEIVE") {
            XmodemReceive();
        } else if (cmd == "XMODEM SEND") {
            Send("XMODEM SEND\r\n");
            XmodemSend();
        } else if (word == "COLOURS" || word == "COLORS") {
            Colours();
        } else if (word == "BELL") {
            Send("\aBELL\r\n");
        } else if (word == "WHERE") {
            Where();
        } else if (word == "CLS") {
            Send("\x1b[2J\x1b[H");
        } else if (word == "FLOOD") {
            char* end = nullptr;
            const long rate = arg.empty() ? 20000 : std::strtol(arg.c_str(), &end, 10);
            // `end` is still null when no rate was given, so the empty test must come first. "12X"
            // fails because parsing stops at the X.
            if (!arg.empty() && (*end || rate <= 0)) {
                Send("?RATE MUST BE A NUMBER OF BYTES PER SECOND\r\n");
                return;
            }
            Send("FLOODING AT " + std::to_string(rate) + " BYTES/S, PRESS A KEY TO STOP\r\n");
            Flood(rate);
        } else if (word == "DRAW") {
            Draw();
        } else {
            Send("?SYNTAX ERROR\r\n");
        }
    }

    void Colours() {
        static const char* names[] = {"BLACK", "RED",     "GREEN", "YELLOW",
                                      "BLUE",  "MAGENTA", "CYAN",  "WHITE"};
        for (int i = 0; i < 8; ++i)
            Send("\x1b[3" + std::to_string(i) + "m" + names[i] + "\x1b[0m ");
        Send("\r\n");
        for (int i = 0; i < 8; ++i)
            Send("\x1b[4" + std::to_string(i) + "m" + names[i] + "\x1b[0m ");
        Send(
            "\r\n\x1b[1mBOLD\x1b[0m \x1b[2mDIM\x1b[0m \x1b[4mUNDERLINE\x1b[0m "
            "\x1b[7mREVERSE\x1b[0m \x1b[1;33;44mBOLD YELLOW ON BLUE\x1b[0m\r\n");
    }

    /// Asks for the cursor position and reads the ESC [ row ; col R answer.
    void Where() {
        Send("\x1b[6n");
        std::string reply;
        const int64_t t0 = NowMs();
        while (NowMs() - t0 < 2000) {
            uint8_t b;
            const int r = Receive(b, 50);
            if (r < 0) return;
            if (r == 1) continue;
            // ESC starts the reply afresh, so bytes collected before the answer do not spoil the
            // sscanf. The answer ESC [ 5 ; 1 2 R gives row 5, column 12.
            if (b == 27) reply.clear();
            reply.push_back(char(b));
            if (b == 'R') break;
        }
        int row = 0, col = 0;
        if (std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &col) == 2)
            Send("CURSOR AT ROW " + std::to_string(row) + ", COLUMN " + std::to_string(col) +
                 "\r\n");
        else
            Send("?NO ANSWER FROM THE TERMINAL\r\n");
    }

    // ---- DRAW ---------------------------------------------------------------------------
    // The graphics demo: asks the terminal for its layer size (DLE ? CR, answered with
    // "W, H" CR), then draws a small scene with every graphics command, scaled to fit.
    static std::string Gfx(const std::string& text) { return "\x10" + text + "\r\n"; }

    /// Reads the "W, H" CR answer to the size query; false when none comes in time.
    bool ReadLayerSize(int& w, int& h) {
        std::string reply;
        const int64_t t0 = NowMs();
        while (NowMs() - t0 < 2000) {
            uint8_t b;
            const int r = Receive(b, 50);
            if (r < 0) return false;
            if (r == 1) continue;
            if (b == '\r') break;
            // Bytes beyond 40 are read but dropped, so a stream without a CR cannot grow the
            // reply.
            if (reply.size() < 40) reply.push_back(char(b));
        }
        return std::sscanf(reply.c_str(), "%d, %d", &w, &h) == 2 && w > 0 && h > 0;
    }

    void Draw() {
        Send(Gfx("?"));
        // These values match the drawing plan, so the scene is drawn unscaled when nothing comes
        // back.
        int w = 640, h = 384;
        const bool answered = ReadLayerSize(w, h);
        // Everything is laid out on a 640 x 384 plan and scaled to the layer.
        const auto X = [&](int x) { return std::to_string(x * w / 640); };
        // The multiplication comes before the integer division to keep precision: on a layer 768
        // high, plan row 150 becomes 150 * 768 / 384 = 300.
        const auto Y = [&](int y) { return std::to_string(y * h / 384); };
        const auto P = [&](int x, int y) { return X(x) + "," + Y(y); };
        std::string s;
        s += Gfx("CLEAR 0,0," + std::to_string(w - 1) + "," + std::to_string(h - 1));
        // Stars.
        s += Gfx("INK 255,255,255,1");
        // The multipliers scatter the stars while giving the same sky each time: star 4 lands at
        // 692 % 640 = 52 and 284 % 150 = 134.
        for (int i = 0; i < 40; ++i) s += Gfx("PLOT " + P((i * 173) % 640, (i * 71) % 150));
        // The sun: a circle outline, filled.
        s += Gfx("INK 255,200,0,1");
        s += Gfx("ARC " + P(500, 30) + "," + P(580, 110) + ",0,360");
        // The start point is the middle of the circle just drawn; a fill has to begin inside its
        // closed outline.
        s += Gfx("FILL " + P(540, 70));
        // A rainbow: three half arcs from bearing 270 clockwise to 90, over the top.
        const char* bands[] = {"255,0,0", "0,255,0", "0,96,255"};
        for (int i = 0; i < 3; ++i)
            s += Gfx("INK " + std::string(bands[i]) + ",4") +
                 Gfx("ARC " + P(60 + 8 * i, 90 + 8 * i) + "," + P(300 - 8 * i, 330 - 8 * i) +
                     ",270,90");
        // Ground.
        s += Gfx("INK 0,160,0,3");
        s += Gfx("LINE " + P(0, 300) + "," + P(639, 300));
        // A house: walls and roof outlined with MOVETO/DRAWTO, each filled in its own ink.
        s += Gfx("INK 160,96,32,1");
        s += Gfx("MOVETO " + P(380, 200)) + Gfx("DRAWTO " + P(480, 200)) +
             Gfx("DRAWTO " + P(480, 298)) + Gfx("DRAWTO " + P(380, 298)) +
             Gfx("DRAWTO " + P(380, 200));
        s += Gfx("FILL " + P(430, 250));
        s += Gfx("INK 200,0,0,1");
        s += Gfx("MOVETO " + P(370, 200)) + Gfx("DRAWTO " + P(430, 150)) +
             Gfx("DRAWTO " + P(490, 200)) + Gfx("DRAWTO " + P(370, 200));
        s += Gfx("FILL " + P(430, 185));
        // A window cut out of the wall: the text behind shows through.
        s += Gfx("CLEAR " + P(400, 220) + "," + P(430, 250));
        // Black ink erases too: a door.
        s += Gfx("INK 0,0,0,6");
        s += Gfx("LINE " + P(455, 260) + "," + P(455, 292));
        // The still scene goes out as one string, so the animation starts only once all of it has
        // been handed over.
        if (!Send(s)) return;
        // The stars drift left by scrolling their band of sky.
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            if (!Send(Gfx("SCROLL " + P(0, 0) + "," + P(490, 80) + ",-" + X(4) + ",0"))) return;
        }
        Send(answered ? "DRAWN ON A " + std::to_string(w) + " X " + std::to_string(h) +
                            " PIXEL LAYER\r\n"
                      : "?NO SIZE FROM THE TERMINAL, DRAWN FOR 640 X 384\r\n");
    }
    // ---- end of DRAW --------------------------------------------------------------------

    int master_;
    XmodemOptions xmodem_;
    std::string line_;
    // 0: plain bytes; 1: ESC seen; 2: inside ESC [, collecting into escParams_.
    int escState_ = 0;
    std::string escParams_;
    bool lastWasCr_ = false;
    std::string program_;
    bool editing_ = false;
    std::string editLine_;
    // Screen row, counted from 1, on which editLine_ is redrawn.
    int editRow_ = 1;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "plotwyn64-fakeboard: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long floodRate = 0;
    std::string linkPath;
    XmodemOptions xmodem;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that lacks its value fails the i + 1 test, matches no later branch and ends in
        // the usage text with status 2.
        if ((a == "--xmodem-corrupt" || a == "--xmodem-repeat") && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end || n <= 0) return Fail(a + " needs a block number from 1");
            (a == "--xmodem-corrupt" ? xmodem.CorruptBlock : xmodem.RepeatBlock) = int(n);
        } else if (a == "--xmodem-nak") {
            xmodem.NakBlocks = true;
        } else if (a == "--xmodem-pad" && i + 1 < argc) {
            const std::string pad = argv[++i];
            if (pad != "nul" && pad != "sub") return Fail("--xmodem-pad takes nul or sub");
            xmodem.Pad = pad == "nul" ? 0 : 0x1a;
        } else if (a == "--flood" && i + 1 < argc) {
            char* end = nullptr;
            floodRate = std::strtol(argv[++i], &end, 10);
            if (*end || floodRate <= 0) return Fail("--flood needs a positive byte rate");
        } else if (a == "--link" && i + 1 < argc) {
            linkPath = argv[++i];
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("plotwyn64-fakeboard %s\n", PLOTWYN_VERSION);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The terminal side can be opened only after grantpt and unlockpt have succeeded.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return Fail(std::string("cannot create a pseudo-terminal: ") + std::strerror(errno));
    const char* slaveName = ::ptsname(master);
    if (!slaveName) return Fail("cannot name the pseudo-terminal");
    // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
    const std::string slavePath = slaveName;
    // Holding the terminal side open keeps the board alive while the terminal disconnects
    // and reconnects, as a real board would be; raw mode passes every byte unchanged.
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) return Fail("cannot open " + slavePath + ": " + std::strerror(errno));
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B115200);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    // Any entry already at that path is removed first, for instance a link left by an earlier run,
    // because symlink fails when the name exists.
    if (!linkPath.empty()) {
        ::unlink(linkPath.c_str());
        if (::symlink(slavePath.c_str(), linkPath.c_str()) != 0)
            return Fail("cannot make the link " + linkPath + ": " + std::strerror(errno));
    }
    // Handling these signals lets the main loop end normally, so the link is removed on the way
    // out.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);

    std::printf("plotwyn64-fakeboard: board on %s%s%s\n", slavePath.c_str(),
                linkPath.empty() ? "" : " (also ",
                linkPath.empty() ? "" : (linkPath + ")").c_str());
    std::printf("Connect the terminal to that device; Ctrl+C here ends the board.\n");
    // Into a pipe or file, stdout is buffered in full, and a script waiting for the device path
    // would not see it until exit.
    std::fflush(stdout);

    Board board(master, xmodem);
    board.Send("\r\nFAKEBOARD BASIC (SIMULATED, NO HARDWARE)\r\nTYPE HELP FOR COMMANDS\r\n");
    if (floodRate > 0) board.Flood(floodRate);
    board.Prompt();
    bool closedNoted = false;
    while (!stopRequested) {
        uint8_t b;
        const int r = board.Receive(b, 200);
        if (r == 0) {
            closedNoted = false;
            board.Typed(b);
        } else if (r < 0 && !stopRequested) {
            // The terminal side has closed; wait for it to come back.
            if (!closedNoted) std::fprintf(stderr, "plotwyn64-fakeboard: terminal side closed\n");
            // The notice appears once per disconnection; the next byte received arms it again. The
            // sleep keeps the loop from spinning, as Receive returns at once in this state.
            closedNoted = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    if (!linkPath.empty()) ::unlink(linkPath.c_str());
    ::close(slave);
    ::close(master);
    return 0;
}
