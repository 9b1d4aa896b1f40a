#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plotwyn {

/// Line and number reading over the bytes of a settings or palette file.
class TextReader {
  public:
    explicit TextReader(std::string data) : data_(std::move(data)) {}

    bool Eof() const { return pos_ >= data_.size(); }
    /// The line (from 1) on which the last line or number read began.
    int32_t ItemLine() const { return itemLine_; }
    /// A number was asked for after the end of the data (and read as 0).
    bool ReadPastEnd() const { return readPastEnd_; }
    /// How many lines the data holds; a last line without its end counts.
    int32_t LinesHeld() const;

    /// The next line without its end (LF, CR or CR LF); empty at the end of the data.
    std::string ReadLine();

    /// A number: blanks and line ends before it are skipped, it ends at the next byte below
    /// 0x21, and the rest of its line is dropped. At the end of the data it is 0.
    bool ReadNumber(int32_t& v);

  private:
    void SkipLineEnd();

    std::string data_;
    size_t pos_ = 0;
    int32_t line_ = 1;
    int32_t itemLine_ = 1;
    bool readPastEnd_ = false;
};

/// `s` without the bytes below 0x21 (blanks and control bytes) at either end.
std::string TrimmedText(std::string_view s);

/// Parses an integer as the settings files write colours and numbers: optional sign, then
/// decimal, hexadecimal after 0x, 0X, x or $, octal after &, binary after %. Leading spaces
/// and tabs are skipped; anything else left over fails.
bool ParseSettingInt(std::string_view text, int32_t& out);

}  // namespace plotwyn
