/*
 * Collects escape sequences byte by byte and carries them out on the screen. Collect stores bytes
 * from ESC onwards until RunEsc or RunCsi can judge the last one; their result leads to Accept,
 * which passes nothing on, or to Reject, which returns the stored bytes as text. Rows and columns
 * count from 1, and -1 given to SetCursor leaves that axis as it is. The saved cursor and the
 * mouse mode word outlast the sequence that set them.
 */
#include "terminal/EscInterpreter.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "link/ByteNames.h"
#include "link/Clock.h"
#include "terminal/Screen.h"

namespace plotwyn {

namespace {

constexpr int64_t MaxInt32 = std::numeric_limits<int32_t>::max();

// An unsigned decimal number that fits a 32-bit signed integer; anything else is not a number.
bool ReadNumber(std::string_view s, int32_t& value) {
    if (s.empty()) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Tested after each digit, so a long run of digits cannot overflow v: 2147483647 passes,
        // 2147483648 fails. On failure the caller's value is left untouched.
        if (v > MaxInt32) return false;
    }
    value = int32_t(v);
    return true;
}

// Cursor arithmetic is done in 64 bits and brought back into a range SetCursor takes as a
// coordinate (never -1, which would mean "leave unchanged").
int32_t ToCoordinate(int64_t v) {
    // From column 5, ten to the left gives -5, which becomes 1; a huge count to the right stops at
    // the 32-bit maximum.
    return int32_t(std::clamp<int64_t>(v, 1, MaxInt32));
}

// Any byte outside this set ends a control sequence. A '?' is let through here, but only SetMode
// accepts it; the other final bytes refuse the sequence.
bool IsParamByte(uint8_t b) {
    return (b >= '0' && b <= '9') || b == ';' || b == '?';
}

}  // namespace

bool ParseParam(std::string_view p, int32_t& value) {
    // Cleared first, because ReadNumber writes only on success; a failure therefore leaves 0.
    value = 0;
    if (p.empty()) return true;
    return ReadNumber(p, value);
}

int32_t CountParams(std::string_view p) {
    if (p.empty()) return 0;
    // Fields are one more than the semicolons, so "5;10" and "5;" both count as 2. The size of a
    // number is not checked here: one too large still counts, and NthParam reads it as 0.
    int32_t fields = 1;
    for (char c : p) {
        if (c == ';')
            ++fields;
        else if (c < '0' || c > '9')
            return -1;
    }
    return fields;
}

int32_t NthParam(std::string_view p, int32_t i) {
    if (i < 1) return 0;
    size_t start = 0;
    // Each round skips one field. For field 2 of "5;12" the semicolon is at 1, start becomes 2,
    // and the text from 2 to the end is "12".
    for (int32_t field = 1; field < i; ++field) {
        const size_t semi = p.find(';', start);
        if (semi == std::string_view::npos) return 0;
        start = semi + 1;
    }
    // For the last field find returns npos, the largest size_t, so the minimum picks the end of
    // the text.
    const size_t end = std::min(p.find(';', start), p.size());
    int32_t value = 0;
    return ReadNumber(p.substr(start, end - start), value) ? value : 0;
}

EscInterpreter::EscInterpreter(Screen& screen, Outlet& out) : screen_(screen), out_(out) {}

std::string_view EscInterpreter::Collect(uint8_t b) {
    // An ESC inside a sequence is appended like any byte; it cannot be a valid second or
    // final byte, so it rejects the sequence it interrupts.
    escActive_ = true;
    escBuffer_[escLength_++] = b;
    if (escLength_ == 1) return {};
    // Comes before any look at the final byte and keeps the length well inside escBuffer_; without
    // it, endless parameters would write past its end.
    if (escLength_ >= RejectLength) return Reject();
    if (escBuffer_[1] == '[') {
        if (escLength_ == 2 || IsParamByte(b)) return {};
        // Leaves out ESC, '[' and the final byte: ESC [ 5 A has length 4, which gives the one
        // character "5". The view points into escBuffer_, so it must be used before the next byte
        // is collected.
        const std::string_view p(reinterpret_cast<const char*>(escBuffer_) + 2,
                                 size_t(escLength_ - 3));
        return RunCsi(b, p) ? Accept() : Reject();
    }
    // Without '[' the second byte is also the last. ESC ( B is rejected at '(', and the B then
    // passes as ordinary text.
    return RunEsc(b) ? Accept() : Reject();
}

std::string_view EscInterpreter::Accept() {
    if (out_.Diagnosing()) {
        std::string line = "PASS: <ESC>";
        AppendReadable(line, Body());
        out_.DiagLine(line);
    }
    // Only after Body has been used, since it takes its size from escLength_.
    escLength_ = 0;
    escActive_ = false;
    lastEscTime_ = out_.Now();
    return {};
}

std::string_view EscInterpreter::Reject() {
    if (out_.Diagnosing()) {
        std::string line = "\x1b[41mFAIL: <ESC>";
        AppendReadable(line, Body());
        line += "\x1b[0m";
        out_.DiagLine(line);
    }
    // Taken while the length is still known. The reset below leaves the bytes in place, so the
    // view holds until the next collected byte overwrites them.
    const std::string_view whole(reinterpret_cast<const char*>(escBuffer_), size_t(escLength_));
    escLength_ = 0;
    escActive_ = false;
    return whole;
}

bool EscInterpreter::RunCsi(uint8_t final, std::string_view p) {
    Screen& s = screen_;
    int32_t n = 0;
    switch (final) {
        case '@':
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'L':
        case 'M':
        case 'P':
        case 'X':
            if (!ParseParam(p, n)) return false;
            // A missing count and 0 both mean 1. A second field fails in ParseParam, so ESC [ 2;3
            // A is rejected.
            if (n == 0) n = 1;
            break;
        default:
            break;
    }
    switch (final) {
        case '@':
        case 'P': {
            // One shift by the whole count; past the span's width it blanks the span.
            s.ScrollLine(s.CursorCol(), s.Columns(), s.CursorRow(), final == '@' ? +1 : -1, n);
            return true;
        }
        case 'A': {
            int64_t r = int64_t(s.CursorRow()) - n;
            // The region's top stops the cursor only if it starts at or below it. With the top at
            // 5, ten up from row 7 ends at 5, but from row 3 it ends at 1.
            if (s.CursorRow() >= s.ScrollTop()) r = std::max<int64_t>(r, s.ScrollTop());
            s.SetCursor(-1, ToCoordinate(r));
            return true;
        }
        case 'B': {
            int64_t r = int64_t(s.CursorRow()) + n;
            // Likewise at the bottom: with the region ending at 20, five down from row 18 stops at
            // 20, while from row 22 SetCursor is given 27.
            if (s.CursorRow() <= s.ScrollBottom()) r = std::min<int64_t>(r, s.ScrollBottom());
            s.SetCursor(-1, ToCoordinate(r));
            return true;
        }
        case 'C':
            s.SetCursor(ToCoordinate(int64_t(s.CursorCol()) + n), -1);
            return true;
        case 'D':
            s.SetCursor(ToCoordinate(int64_t(s.CursorCol()) - n), -1);
            return true;
        case 'H':
        case 'f': {
            const int32_t c = CountParams(p);
            if (c == 0) {
                s.SetCursor(1, 1);
            } else if (c == 1 || c == 2) {
                // The text has the row first, SetCursor the column: ESC [ 5;10 H calls
                // SetCursor(10, 5). Empty fields and 0 become 1.
                const int32_t row = std::max(NthParam(p, 1), 1);
                const int32_t col = c == 2 ? std::max(NthParam(p, 2), 1) : 1;
                s.SetCursor(col, row);
            } else {
                return false;
            }
            return true;
        }
        case 'J':
        case 'K': {
            int32_t m = 0;
            if (!ParseParam(p, m)) return false;
            if (m == 0) {
                s.ClearArea(s.CursorCol(), s.CursorRow(), s.Columns(), s.CursorRow());
                // On the last row nothing lies below, and the test avoids asking for an area that
                // starts past the screen.
                if (final == 'J' && s.CursorRow() < s.Rows())
                    s.ClearArea(1, s.CursorRow() + 1, s.Columns(), s.Rows());
            } else if (m == 1) {
                if (final == 'J' && s.CursorRow() > 1)
                    s.ClearArea(1, 1, s.Columns(), s.CursorRow() - 1);
                s.ClearArea(1, s.CursorRow(), s.CursorCol(), s.CursorRow());
            } else if (m == 2) {
                if (final == 'J')
                    s.ClearArea(1, 1, s.Columns(), s.Rows());
                else
                    s.ClearArea(1, s.CursorRow(), s.Columns(), s.CursorRow());
            } else {
                return false;
            }
            return true;
        }
        case 'L':
        case 'M':
            // With the cursor outside the scroll region the sequence is accepted but moves
            // nothing.
            if (s.CursorRow() >= s.ScrollTop() && s.CursorRow() <= s.ScrollBottom()) {
                // Past the height of the moved block every further scroll changes nothing.
                const int32_t span = s.ScrollBottom() - s.CursorRow() + 1;
                // Inserting pushes the rows from the cursor down, deleting pulls them up; rows
                // above the cursor and below the region stay.
                const int dir = final == 'L' ? -1 : +1;
                for (int32_t i = std::min(n, span); i > 0; --i)
                    s.ScrollArea(1, s.CursorRow(), s.Columns(), s.ScrollBottom(), dir);
            }
            return true;
        case 'X':
            // The end column is included, hence the -1: five cells from column 10 are 10 to 14.
            // The 64-bit sum keeps a huge count from overflowing.
            s.ClearArea(s.CursorCol(), s.CursorRow(), ToCoordinate(int64_t(s.CursorCol()) + n - 1),
                        s.CursorRow());
            return true;
        case 'h':
        case 'l':
            return SetMode(p, final == 'h');
        case 'm': {
            // CountParams gives 0 for empty text and the loop would do nothing; "0" makes a bare
            // ESC [ m reset the attributes.
            if (p.empty()) p = "0";
            const int32_t c = CountParams(p);
            if (c < 0) return false;
            // Applied from left to right, so "0;1;31" resets, then sets bold and colour 1. An
            // empty field reads as 0 and resets too.
            for (int32_t i = 1; i <= c; ++i) ApplyAttribute(NthParam(p, i));
            return true;
        }
        case 'n': {
            int32_t m = 0;
            if (!ParseParam(p, m) || m != 6) return false;
            ReportCursor();
            return true;
        }
        case 'r': {
            const int32_t c = CountParams(p);
            if (c == 0) {
                s.SetScrollRegion(1, s.Rows());
            } else if (c == 2) {
                int32_t top = NthParam(p, 1);
                if (top < 2) top = 1;
                int32_t bottom = NthParam(p, 2);
                if (bottom >= s.Rows()) bottom = s.Rows();
                // On 24 rows "5;99" becomes 5 to 24. A pair such as "10;5" leaves the region
                // alone, yet the sequence is accepted and the cursor still goes home.
                if (top < bottom) {
                    s.SetScrollRegion(top, bottom);
                }
            } else {
                return false;
            }
            s.SetCursor(1, 1);
            return true;
        }
        default:
            return false;
    }
}

// The whole parameter text is compared, so a list such as "?25;1000" matches nothing and is
// rejected.
bool EscInterpreter::SetMode(std::string_view p, bool on) {
    if (p == "4") {
        screen_.SetInsertMode(on);
    } else if (p == "?25") {
        screen_.SetCursorEnabled(on);
    } else if (p == "?9") {
        // The low byte holds one of ?9 and ?1000: switching one on clears the other, switching it
        // off clears only its own four bits. Thus 0x0110 becomes 0x0101 after ?9 h and stays
        // 0x0110 after ?9 l.
        mouseMode_ = on ? (mouseMode_ & 0xFF00) | 0x0001 : mouseMode_ & 0xFFF0;
    } else if (p == "?1000") {
        mouseMode_ = on ? (mouseMode_ & 0xFF00) | 0x0010 : mouseMode_ & 0xFF0F;
    } else if (p == "?1006") {
        // The high byte works the same way for ?1006 and ?1015: 0x0110 becomes 0x1010 after ?1015
        // h.
        mouseMode_ = on ? (mouseMode_ & 0x00FF) | 0x0100 : mouseMode_ & 0xF0FF;
    } else if (p == "?1015") {
        mouseMode_ = on ? (mouseMode_ & 0x00FF) | 0x1000 : mouseMode_ & 0x0FFF;
    } else {
        return false;
    }
    return true;
}

// Values with no branch change nothing and do not reject the sequence. Style bits are added to
// those already set, so 1 and then 4 gives bold underlined text; of the values here only 0 takes
// them away again.
void EscInterpreter::ApplyAttribute(int32_t value) {
    Screen& s = screen_;
    if (value == 0) {
        s.ResetAttributes();
    } else if (value == 1) {
        s.SetTextStyle(s.TextStyle() | StyleBold);
    } else if (value == 2) {
        s.SetTextDim(true);
    } else if (value == 4) {
        s.SetTextStyle(s.TextStyle() | StyleUnderline);
    } else if (value == 7) {
        s.SetTextReverse(true);
    } else if (value >= 30 && value <= 37) {
        s.SetTextFg(value - 30);
    } else if (value == 39) {
        s.SetTextFg(s.DefaultFg());
    } else if (value >= 40 && value <= 47) {
        s.SetTextBg(value - 40);
    } else if (value == 49) {
        s.SetTextBg(s.DefaultBg());
    }
}

void EscInterpreter::ReportCursor() {
    char reply[32];
    // Two 32-bit numbers of at most 11 characters each, the punctuation and the final zero fit in
    // 32 bytes, so len is the true length. Row 5, column 10 is reported as ESC [ 5;10 R.
    const int len = std::snprintf(reply, sizeof reply, "\x1b[%d;%dR", int(screen_.CursorRow()),
                                  int(screen_.CursorCol()));
    out_.Reply(std::string_view(reply, size_t(len)));
}

bool EscInterpreter::RunEsc(uint8_t b) {
    Screen& s = screen_;
    switch (b) {
        case '7':
            savedCol_ = s.CursorCol();
            savedRow_ = s.CursorRow();
            savedFg_ = s.TextFg();
            savedBg_ = s.TextBg();
            savedStyle_ = s.TextStyle();
            savedDim_ = s.TextDim();
            savedReverse_ = s.TextReverse();
            return true;
        case '8':
            if (savedCol_ > 0 && savedRow_ > 0) {
                s.SetCursor(savedCol_, savedRow_);
                s.SetTextFg(savedFg_);
                s.SetTextBg(savedBg_);
                s.SetTextStyle(savedStyle_);
                s.SetTextDim(savedDim_);
                s.SetTextReverse(savedReverse_);
                // A saved state serves once: a second ESC 8 without a new ESC 7 is accepted and
                // does nothing.
                savedCol_ = -1;
                savedRow_ = -1;
            }
            return true;
        case 'D':
            // Above the region's last row only the cursor moves; on it the cursor stays and the
            // region scrolls up one row.
            if (s.CursorRow() < s.ScrollBottom())
                s.SetCursor(-1, s.CursorRow() + 1);
            else
                s.ScrollArea(1, s.ScrollTop(), s.Columns(), s.ScrollBottom(), +1);
            return true;
        case 'E':
            if (s.CursorRow() < s.ScrollBottom()) {
                s.SetCursor(1, s.CursorRow() + 1);
            } else {
                s.ScrollArea(1, s.ScrollTop(), s.Columns(), s.ScrollBottom(), +1);
                // The region has scrolled, so only the column changes here.
                s.SetCursor(1, -1);
            }
            return true;
        case 'M':
            // The mirror of ESC D: on the region's top row the contents move down instead of the
            // cursor moving up.
            if (s.CursorRow() > s.ScrollTop())
                s.SetCursor(-1, s.CursorRow() - 1);
            else
                s.ScrollArea(1, s.ScrollTop(), s.Columns(), s.ScrollBottom(), -1);
            return true;
        default:
            return false;
    }
}

}  // namespace plotwyn
