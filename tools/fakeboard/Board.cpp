/*
 * Bytes typed on the terminal are turned into line editing, key sequences and BASIC-like commands,
 * with all output going through the shared Wire. Typed sorts each byte by state: an unfinished
 * escape sequence first, then the full-screen editor if it is active, then the command line, which
 * Run carries out when the line ends. Transfers, editing and demos are passed on to other objects
 * and functions, while the program text is held here and handed to them.
 */
#include "tools/fakeboard/Board.h"

#include <cctype>
#include <cstdlib>

#include "tools/fakeboard/Demos.h"
#include "tools/fakeboard/Program.h"

namespace fakeboard {

namespace {

constexpr uint8_t kCan = 24;

// Every line fits an 80-column screen.
const char* kHelp =
    "COMMANDS:\r\n"
    "  HELP            THIS LIST\r\n"
    "  LIST            LIST THE PROGRAM\r\n"
    "  COLOURS         COLOURED TEXT\r\n"
    "  BELL            RING THE BELL\r\n"
    "  WHERE           ASK THE TERMINAL WHERE ITS CURSOR IS\r\n"
    "  CLS             CLEAR THE SCREEN\r\n"
    "  FLOOD [RATE]    SEND A LISTING AT RATE BYTES/S UNTIL A KEY ARRIVES\r\n"
    "  DRAW            GRAPHICS DEMO\r\n"
    "  NEW             FORGET THE PROGRAM; NUMBERED LINES TYPED AT THE PROMPT\r\n"
    "                  ARE ADDED TO IT\r\n"
    "  EDIT            FULL-SCREEN EDITOR AT THE END OF THE PROGRAM\r\n"
    "                  (CTRL+Z OR F1 LEAVES)\r\n"
    "  XMODEM RECEIVE  LOAD A PROGRAM FROM THE TERMINAL (OR PRESS F11)\r\n"
    "  XMODEM SEND     SEND THE PROGRAM TO THE TERMINAL (OR PRESS F12)\r\n";

}  // namespace

// Members are initialised in the order the class declares them, so program_ has to be declared
// before editor_, which is given it here.
Board::Board(Wire& wire, const XmodemOptions& xmodem)
    : wire_(wire), program_(StartingProgram()), xmodem_(wire, xmodem), editor_(wire, program_) {}

void Board::Typed(uint8_t b) {
    // Key sequences (cursor and function keys) are swallowed whole; F11 and F12 start the
    // transfers.
    if (escState_ == 1) {
        escState_ = b == '[' ? 2 : 0;
        escParams_.clear();
        return;
    }
    // ESC [ 2 3 ~ collects "23" and calls FunctionKey at the ~. Sequences with another final byte,
    // such as cursor keys, are dropped.
    if (escState_ == 2) {
        if (b >= 0x40 && b <= 0x7E) {
            escState_ = 0;
            if (b == '~') FunctionKey(escParams_);
        } else if (escParams_.size() < 8) {
            escParams_.push_back(char(b));
        }
        return;
    }
    // ESC is caught here rather than passed to the editor, so F1 is recognised while editing. When
    // Key returns true the command prompt is printed again.
    if (editor_.Active()) {
        if (b == 27)
            escState_ = 1;
        else if (editor_.Key(b))
            Prompt();
        return;
    }
    // Saved before the update, because the LF case asks about the previous byte.
    const bool afterCr = lastWasCr_;
    lastWasCr_ = b == '\r';
    switch (b) {
        case 27:
            escState_ = 1;
            return;
        case kCan:
            // Whatever was going on is stopped; the terminal waits for this answer.
            wire_.Send("\x06");
            return;
        case '\n':
            if (afterCr) return;  // CR LF is one line end
            [[fallthrough]];
        case '\r':
            wire_.Send("\r\n");
            // `typed` in Run refers to line_ itself, so clearing has to wait until Run returns.
            Run(line_);
            line_.clear();
            Prompt();
            return;
        case 8:
        case 127:
            if (!line_.empty()) {
                line_.pop_back();
                wire_.Send("\b \b");
            }
            return;
        case 3:
            line_.clear();
            wire_.Send("^C\r\n");
            Prompt();
            return;
        default:
            // Control bytes and anything past 200 characters are dropped without echo, which keeps
            // the screen equal to line_.
            if (b < 32 || line_.size() >= 200) return;
            line_.push_back(char(b));
            wire_.Send(std::string(1, char(b)));
    }
}

void Board::FunctionKey(const std::string& params) {
    if (params == "23") {
        // F11: the terminal is watching for the start line for a quarter second.
        wire_.Send("XMODEM RECEIVE\r\n");
    } else if (params == "24") {
        wire_.Send("XMODEM SEND\r\n");
        xmodem_.Send(program_);
        // Function keys bypass the line-end case that normally prompts after a command, so the
        // prompt is sent here.
        Prompt();
    } else if (params == "11" && editor_.Active()) {
        editor_.Leave();
        Prompt();
    }
}

void Board::Run(const std::string& typed) {
    std::string cmd;
    for (char c : typed) cmd.push_back(char(std::toupper(uint8_t(c))));
    const size_t a = cmd.find_first_not_of(' ');
    if (a == std::string::npos) return;
    cmd = cmd.substr(a, cmd.find_last_not_of(' ') - a + 1);
    const std::string word = cmd.substr(0, cmd.find(' '));
    // A bare command has no space to skip, and substr would throw if started beyond the end.
    // "FLOOD 500" gives "500".
    const std::string arg = word.size() < cmd.size() ? cmd.substr(word.size() + 1) : "";
    if (!word.empty() && std::isdigit(uint8_t(word[0]))) {
        // The original typing is stored, not the upper-cased copy, and goes at the end whatever
        // its line number.
        program_ += typed.substr(typed.find_first_not_of(' ')) + "\r\n";
    } else if (word == "HELP") {
        wire_.Send(kHelp);
    } else if (word == "LIST") {
        for (const std::string& l : Lines(program_)) wire_.Send(l + "\r\n");
    } else if (word == "NEW") {
        program_.clear();
    } else if (word == "EDIT") {
        editor_.Enter();
    } else if (cmd == "XMODEM RECEIVE") {
        xmodem_.Receive(program_);
    } else if (cmd == "XMODEM SEND") {
        wire_.Send("XMODEM SEND\r\n");
        xmodem_.Send(program_);
    } else if (word == "COLOURS" || word == "COLORS") {
        Colours(wire_);
    } else if (word == "BELL") {
        wire_.Send("\aBELL\r\n");
    } else if (word == "WHERE") {
        Where(wire_);
    } else if (word == "CLS") {
        wire_.Send("\x1b[2J\x1b[H");
    } else if (word == "FLOOD") {
        char* end = nullptr;
        const long rate = arg.empty() ? 20000 : std::strtol(arg.c_str(), &end, 10);
        // `end` is null without an argument, so the empty test guards the dereference. "5K" is
        // refused at the K.
        if (!arg.empty() && (*end || rate <= 0)) {
            wire_.Send("?RATE MUST BE A NUMBER OF BYTES PER SECOND\r\n");
            return;
        }
        wire_.Send("FLOODING AT " + std::to_string(rate) + " BYTES/S, PRESS A KEY TO STOP\r\n");
        Flood(wire_, rate);
    } else if (word == "DRAW") {
        Draw(wire_);
    } else {
        wire_.Send("?SYNTAX ERROR\r\n");
    }
}

}  // namespace fakeboard
