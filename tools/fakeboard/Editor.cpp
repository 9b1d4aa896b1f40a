/*
 * Appends typed lines to the program on a cleared screen. Enter lists the existing text, Key
 * builds the current line and redraws it at its row, and a CR or Leave moves it into the program
 * string, which the caller owns and which must outlive the editor.
 */
#include "tools/fakeboard/Editor.h"

#include "tools/fakeboard/Program.h"

namespace fakeboard {

void Editor::Enter() {
    active_ = true;
    line_.clear();
    row_ = 1;
    wire_.Send("\x1b[2J\x1b[H\x1b[7m EDIT: CTRL+Z OR F1 LEAVES \x1b[0m\r\n");
    ++row_;
    for (const std::string& l : Lines(program_)) {
        if (row_ >= 23) break;
        wire_.Send(l + "\r\n");
        ++row_;
    }
}

bool Editor::Key(uint8_t b) {
    switch (b) {
        case 26:
        case 3:
            Leave();
            return true;
        case '\n':
            return false;
        case '\r':
            program_ += line_ + "\r\n";
            line_.clear();
            // On row 24 the CR LF scrolls a 24-row screen instead, so the row stays.
            if (row_ < 24) ++row_;
            wire_.Send("\r\n");
            return false;
        case 8:
        case 127:
            if (!line_.empty()) line_.pop_back();
            break;
        default:
            if (b < 32 && b != 9) return false;
            if (line_.size() < 200) line_.push_back(char(b));
    }
    // The closing ESC [ K wipes the character a deletion leaves behind.
    wire_.Send("\x1b[" + std::to_string(row_) + ";1H" + line_ + "\x1b[K");
    return false;
}

void Editor::Leave() {
    if (!line_.empty()) program_ += line_ + "\r\n";
    active_ = false;
    line_.clear();
    wire_.Send("\x1b[2J\x1b[HPROGRAM HAS " + std::to_string(Lines(program_).size()) + " LINES\r\n");
}

}  // namespace fakeboard
