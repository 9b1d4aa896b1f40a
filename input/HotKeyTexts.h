#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plotwyn {

/// The texts the hot keys show and the control-string decoder; no state, no window.

/// Human-readable duration: "2 days, 01h 01m 01s", "1h 00m 00s", "1m 00s", "1 second",
/// "59 seconds" or "999 ms".
std::string DurationText(int64_t ms);

/// Turns control-string input into bytes: "/d", "/dd" or "/ddd" (decimal, taken mod 256) is
/// one byte, "//" is "/", anything else is itself. Returns false, with `out` empty, when a "/"
/// has no digit after it.
bool DecodeControlString(std::string_view text, std::string& out);

/// The volume box caption: "BELL volume:", a line break, then one bar per 5 of volume and
/// hyphens up to 20 characters. The line break is a CR, as in every message text.
std::string VolumeBoxText(int32_t bellVolume);

/// Everything the information display reports.
struct InfoFacts {
    std::string FontName;
    /// The screen font's height in pixels and size in points.
    int32_t FontHeight = 0;
    int32_t FontSize = 0;
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    int32_t LinkState = 0;
    int64_t ConnectedMs = 0;
    int64_t RxAgoMs = 0;
    int64_t TxAgoMs = 0;
    /// Last paste's start and end tick counts.
    int64_t PasteStartTime = 0;
    int64_t PasteLastTime = 0;
    std::string TtyName;
    /// Build date "yyyy/mm/dd" and time "hh:mm:ss".
    std::string BuildDate;
    std::string BuildTime;
};

/// The information display's text.
std::string InfoText(const InfoFacts& facts);

/// This build's date as "yyyy/mm/dd" and time as "hh:mm:ss".
std::string BuildDateText();
std::string BuildTimeText();

/// The terminal name of an open descriptor; empty when it has none.
std::string TtyName(int fd);

}  // namespace plotwyn
