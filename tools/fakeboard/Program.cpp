/*
 * Supplies the built-in BASIC listing as one text and splits any such text back into lines.
 */
#include "tools/fakeboard/Program.h"

namespace fakeboard {

namespace {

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

}  // namespace

std::string StartingProgram() {
    std::string program;
    for (const char* l : kProgram) program += std::string(l) + "\r\n";
    return program;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Empty lines count too: A, CR LF, CR LF, B gives three lines.
            out.push_back(cur);
            cur.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur.push_back(c);
        }
    }
    // Keeps a last line that has no line end; after a final CR LF nothing is added.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace fakeboard
