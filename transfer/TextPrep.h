#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plotwyn {

/// Cleans a text for the board, in place: bit 7 cleared, CR as the only line end, control
/// bytes other than TAB and CR (and byte 26 when `keepCtrlZ`) removed, blanks before line ends
/// and blank lines at the end removed, exactly one final CR unless the text ends with byte 26;
/// then, with `padTo128`, NUL bytes up to a whole number of 128-byte blocks. Linear in the
/// length of the text.
void PrepareText(std::string& text, bool keepCtrlZ, bool padTo128);

/// True when no byte of the text, with bit 7 cleared, is a control byte 1..31.
bool IsPlainText(std::string_view text);

/// How reading a text file went.
enum class TextReadResult { Ok, Failed };

/// Files larger than this are refused as unreadable: nothing the board takes comes near it,
/// and a device chosen by mistake must not fill the memory.
constexpr int64_t MaxTextFileSize = 64 << 20;

/// Reads a file as text lines (a line ends at CR, LF or CR LF) joined with line feeds, a line
/// feed after the last line. A directory reads as an empty text. On failure `text` is empty.
TextReadResult ReadTextLines(const std::string& path, std::string& text);

/// Reads a file byte for byte, with the same size limit and the same care as ReadTextLines.
/// A directory reads as empty. On failure `bytes` is empty.
TextReadResult ReadRawFile(const std::string& path, std::string& bytes);

/// Joins the lines of `raw` as ReadTextLines does.
std::string JoinTextLines(std::string_view raw);

}  // namespace plotwyn
