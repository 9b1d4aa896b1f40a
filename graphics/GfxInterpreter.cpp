/*
 * Picks drawing commands out of a byte stream and runs them on the graphics layer. Collect takes
 * one byte at a time and returns the bytes the caller must still handle: one outside a command,
 * none while a command is gathered, or the whole buffer when a command fails. Execute splits the
 * gathered text into a keyword and numbers and checks them all before it touches the layer. The
 * length, collecting and line-feed fields carry the state from call to call.
 */
#include "graphics/GfxInterpreter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "graphics/GfxLayer.h"
#include "link/ByteNames.h"

namespace plotwyn {

namespace {

constexpr char kTab = '\t';
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

// Args is an exact count: Execute refuses both fewer and more.
struct CommandInfo {
    const char* Name;
    char Code;
    int Args;
};

// The '?' row has no name, so the name search skips it and it is reached by its single character.
constexpr CommandInfo kCommands[] = {
    {"CLEAR", 'C', 4},  {"INK", 'I', 4},   {"LINE", 'L', 4},   {"PLOT", 'P', 2},
    {"ARC", 'A', 6},    {"FILL", 'F', 2},  {"MOVETO", 'M', 2}, {"DRAWTO", 'D', 2},
    {"SCROLL", 'S', 6}, {nullptr, '?', 0},
};

/// Argument count of a command code, or -1 for an unknown code.
int ArgCount(char code) {
    for (const CommandInfo& c : kCommands)
        if (c.Code == code) return c.Args;
    // Zero is a valid count, for '?', so an unknown code needs a different value.
    return -1;
}

}  // namespace

// Reads one whole argument. On false, value is left untouched.
bool GfxNumber(std::string_view text, int32_t& value) {
    // from_chars ignores the locale; it takes no leading '+', so one is skipped here.
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
        // Without this, "+-5" would pass as -5 once the plus is skipped.
        if (first != last && (*first == '+' || *first == '-')) return false;
    }
    if (first == last) return false;
    double d = 0;
    const auto [ptr, ec] = std::from_chars(first, last, d, std::chars_format::general);
    if (ptr != last) return false;
    // from_chars leaves d unchanged here, so it is set by hand: 1e-400 gives 0, 1e400 goes on as
    // infinity.
    if (ec == std::errc::result_out_of_range) {
        // Too large for a double: saturates below. Too small: it is zero.
        const std::string_view digits(first, size_t(last - first));
        const size_t e = digits.find_first_of("eE");
        const bool tiny =
            e != std::string_view::npos && digits.find('-', e) != std::string_view::npos;
        d = tiny ? 0.0 : (*first == '-' ? -HUGE_VAL : HUGE_VAL);
    } else if (ec != std::errc()) {
        return false;
    }
    if (std::isnan(d)) return false;
    int64_t i;
    constexpr double kTwo63 = 9223372036854775808.0;
    // Casting a double outside the int64_t range is undefined, so both ends are clamped first.
    // 2^63 itself does not fit, but -2^63 does.
    if (d >= kTwo63)
        i = INT64_MAX;
    else if (d < -kTwo63)
        i = INT64_MIN;
    else
        i = static_cast<int64_t>(d);  // truncates toward zero
    // Keeps the low 32 bits, so large values wrap: 4294967301 gives 5, and the clamped ends give
    // -1 and 0.
    value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i)));
    return true;
}

GfxInterpreter::GfxInterpreter(GfxLayer& layer, Outlet& out) : layer_(layer), out_(out) {}

std::string_view GfxInterpreter::Collect(uint8_t c) {
    // The flag covers just the next byte: a line feed is dropped, anything else is handled as
    // usual.
    if (gfxSwallowLF_) {
        gfxSwallowLF_ = false;
        if (c == kLf) return {};
    }
    if (c == kDle) gfxCollecting_ = true;
    if (!gfxCollecting_) {
        single_ = c;
        return {reinterpret_cast<const char*>(&single_), 1};
    }
    gfxBuffer_[gfxLength_++] = c;
    // The byte is stored before this test, so the buffer needs room for kMaxCommand + 1 bytes.
    if (gfxLength_ > kMaxCommand) return GfxFail(c);
    if (c != kCr) return {};
    if (!Execute()) return GfxFail(c);
    layer_.ShowLayer();
    layer_.RebuildMask();
    // Must come before the length is cleared, since Diag reads the command from the buffer.
    if (out_.Diagnosing()) Diag("PASS: <DLE>", false);
    gfxLength_ = 0;
    gfxCollecting_ = false;
    gfxSwallowLF_ = true;
    return {};
}

std::string_view GfxInterpreter::GfxFail(uint8_t c) {
    if (out_.Diagnosing()) Diag("\x1b[41mFAIL: <DLE>", true);
    // The buffer keeps its bytes until the next call, so the view stays valid that long.
    const std::string_view whole(reinterpret_cast<const char*>(gfxBuffer_), size_t(gfxLength_));
    gfxLength_ = 0;
    gfxCollecting_ = false;
    gfxSwallowLF_ = c == kCr;
    return whole;
}

void GfxInterpreter::Diag(std::string_view head, bool failed) {
    size_t n = size_t(gfxLength_);
    if (n > 0 && gfxBuffer_[n - 1] == kCr) --n;
    std::string line(head);
    // Leaves out the first byte, which the head already shows as <DLE>; the closing CR was dropped
    // above.
    if (n > 1) AppendReadable(line, {reinterpret_cast<const char*>(gfxBuffer_) + 1, n - 1});
    if (failed) line += "\x1b[0m";
    out_.DiagLine(line);
}

bool GfxInterpreter::Execute() {
    // Every control byte, space, comma and semicolon separates; runs count as one.
    char s[256];
    int len = 0;
    for (int i = 0; i < gfxLength_; ++i) {
        const uint8_t b = gfxBuffer_[i];
        // The leading DLE and final CR count as separators too, so DLE "PLOT 5, 7" CR becomes
        // PLOT, 5 and 7 with single tabs between. Bytes from 0x80 up are kept.
        const char ch = (b < 0x21 || b == ',' || b == ';') ? kTab : char(b);
        if (ch == kTab && (len == 0 || s[len - 1] == kTab)) continue;
        s[len++] = ch;
    }
    if (len > 0 && s[len - 1] == kTab) --len;
    if (len == 0) return false;
    std::string_view rest(s, size_t(len));

    // The keyword ends at the first separator, or earlier at a sign that belongs to the first
    // argument (PLOT-5,7), but only when arguments follow at all.
    std::string_view keyword = rest;
    rest = {};
    const size_t tab = keyword.find(kTab);
    if (tab != std::string_view::npos) {
        // The nearest of tab, minus and plus ends the keyword; npos exceeds any position, so a
        // missing sign changes nothing. A tab is skipped, but a sign stays with its number.
        size_t p = tab;
        const size_t minus = keyword.find('-');
        if (minus < p) p = minus;
        const size_t plus = keyword.find('+');
        if (plus < p) p = plus;
        rest = keyword.substr(keyword[p] == kTab ? p + 1 : p);
        keyword = keyword.substr(0, p);
    }
    char upper[256];
    for (size_t i = 0; i < keyword.size(); ++i) {
        const char ch = keyword[i];
        upper[i] = (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
    }
    const std::string_view key(upper, keyword.size());
    char code = 0;
    // A single character is taken as the code itself, so "p 5 7" works like "PLOT 5 7".
    if (key.size() == 1) {
        code = key[0];
    } else {
        for (const CommandInfo& c : kCommands)
            if (c.Name && key == c.Name) code = c.Code;
        if (code == 0) return false;
    }
    const int count = ArgCount(code);
    if (count < 0) return false;
    if (count == 0 && !rest.empty()) return false;

    int32_t arg[6] = {};
    for (int i = 0; i < count; ++i) {
        std::string_view text = rest;
        const size_t t = rest.find(kTab);
        if (t != std::string_view::npos) {
            if (i == count - 1) return false;  // more arguments than the command takes
            text = rest.substr(0, t);
            rest = rest.substr(t + 1);
        } else {
            // With too few arguments the next round gets empty text, which GfxNumber refuses:
            // "PLOT 5" fails at the second.
            rest = {};
        }
        if (!GfxNumber(text, arg[i])) return false;
    }

    // Nothing below can fail, so a refused command has drawn nothing.
    switch (code) {
        case 'C':
            layer_.GfxClear(arg[0], arg[1], arg[2], arg[3]);
            break;
        case 'I':
            layer_.GfxInk(arg[0], arg[1], arg[2], arg[3]);
            break;
        case 'L':
            layer_.GfxLine(arg[0], arg[1], arg[2], arg[3]);
            break;
        case 'P':
            layer_.GfxPlot(arg[0], arg[1]);
            break;
        case 'A':
            // The last two arguments are already whole numbers: 45.7 arrives as 45.
            layer_.GfxArc(arg[0], arg[1], arg[2], arg[3], float(arg[4]), float(arg[5]));
            break;
        case 'F':
            layer_.GfxFill(arg[0], arg[1]);
            break;
        case 'M':
            layer_.GfxMoveTo(arg[0], arg[1]);
            break;
        case 'D':
            layer_.GfxDrawTo(arg[0], arg[1]);
            break;
        case 'S':
            layer_.GfxScroll(arg[0], arg[1], arg[2], arg[3], arg[4], arg[5]);
            break;
        case '?':
            out_.Reply(std::to_string(layer_.GfxWidth()) + ", " +
                       std::to_string(layer_.GfxHeight()) + "\r");
            break;
        default:
            break;
    }
    return true;
}

}  // namespace plotwyn
