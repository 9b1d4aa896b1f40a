#pragma once
#include <string>
#include <vector>

namespace fakeboard {

/// The program the board starts with, CR LF after each line.
std::string StartingProgram();

/// The lines of a program text; CR, LF and CR LF each end a line.
std::vector<std::string> Lines(const std::string& text);

}  // namespace fakeboard
