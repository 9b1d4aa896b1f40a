/*
 * Builds display texts for durations, bell volume and session facts, and decodes slash escapes
 * into raw bytes. The functions share no state; the information text uses the duration formatter
 * for its connection times and breaks its lines with carriage returns.
 */
#include "input/HotKeyTexts.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "link/Link.h"

namespace plotwyn {

// Each unit is taken from the remainder of the larger one: 93784005 ms gives "1 day, 02h 03m 04s".
std::string DurationText(int64_t ms) {
    const int64_t d = ms / 86400000;
    const int64_t rest = ms % 86400000;
    const int64_t h = rest / 3600000;
    const int64_t m = rest % 3600000 / 60000;
    const int64_t s = rest % 60000 / 1000;
    const int64_t r = ms % 1000;
    char buf[80];
    // The largest nonzero unit picks the format. Milliseconds appear only below one second, so
    // 1999 gives "1 second" and 0 gives "0 ms".
    if (d == 1)
        std::snprintf(buf, sizeof buf, "%lld day, %.2lldh %.2lldm %.2llds", (long long)d,
                      (long long)h, (long long)m, (long long)s);
    else if (d != 0)
        std::snprintf(buf, sizeof buf, "%lld days, %.2lldh %.2lldm %.2llds", (long long)d,
                      (long long)h, (long long)m, (long long)s);
    else if (h != 0)
        std::snprintf(buf, sizeof buf, "%lldh %.2lldm %.2llds", (long long)h, (long long)m,
                      (long long)s);
    else if (m != 0)
        std::snprintf(buf, sizeof buf, "%lldm %.2llds", (long long)m, (long long)s);
    else if (s == 1)
        return "1 second";
    else if (s != 0)
        return std::to_string(s) + " seconds";
    else
        return std::to_string(r) + " ms";
    return buf;
}

bool DecodeControlString(std::string_view text, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '/') {
            out.push_back(text[i++]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '/') {
            out.push_back('/');
            i += 2;
            continue;
        }
        size_t digits = 0;
        int value = 0;
        // Stops after three digits, so "/0131" yields byte 13 followed by the character '1'. The
        // cast keeps negative char values out of isdigit, which is undefined for them.
        while (digits < 3 && i + 1 + digits < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[i + 1 + digits]))) {
            value = value * 10 + (text[i + 1 + digits] - '0');
            ++digits;
        }
        // A slash followed by neither a slash nor a digit fails the whole text, and the part
        // already decoded is dropped.
        if (digits == 0) {
            out.clear();
            return false;
        }
        // Values above 255 wrap: "/300" gives byte 44.
        out.push_back(char(value % 256));
        i += 1 + digits;
    }
    return true;
}

std::string VolumeBoxText(int32_t bellVolume) {
    // The clamp keeps bars within 0..20, so the dash count below cannot go negative and turn into
    // a huge size_t. A volume of 57 gives 11 bars and 9 dashes.
    const int32_t bars = std::clamp(bellVolume, 0, 100) / 5;
    return "BELL volume:\r" + std::string(size_t(bars), '|') + std::string(size_t(20 - bars), '-');
}

std::string InfoText(const InfoFacts& f) {
    const std::string pad = "      ";
    const int64_t h = f.FontHeight, p = f.FontSize;
    // The signed comparison decides which unit leads, and the signs are then dropped: height -16
    // with size 12 reads "12 points   (16 px)", height 16 reads "16 pixels   (12 pt)".
    const std::string size = h < p ? std::to_string(std::llabs(p)) + " points   (" +
                                         std::to_string(std::llabs(h)) + " px)"
                                   : std::to_string(std::llabs(h)) + " pixels   (" +
                                         std::to_string(std::llabs(p)) + " pt)";
    std::string t = "\r" + pad + f.FontName + pad + "\r" + pad + size + pad + "\r" + "\r";
    t += pad + "cell :  " + std::to_string(f.CellWidth) + " wide  x  " +
         std::to_string(f.CellHeight) + " high" + pad + "\r";
    if (f.LinkState != LinkOffline) {
        // A last time earlier than the start time counts as zero duration.
        const int64_t d = std::max<int64_t>(0, f.PasteLastTime - f.PasteStartTime);
        t += "\r" + pad + "connected for " + DurationText(f.ConnectedMs) + pad + "\r";
        t += pad + "last RxD was " + DurationText(f.RxAgoMs) + " ago" + pad + "\r";
        t += pad + "last TxD was " + DurationText(f.TxAgoMs) + " ago" + pad + "\r" + "\r";
        // Tenths are cut off, not rounded: 12345 ms reads "12.3".
        t += pad + "last paste took " + std::to_string(d / 1000) + "." +
             std::to_string(d % 1000 / 100) + " seconds" + pad + "\r";
    }
    if (f.LinkState == LinkOnline) t += "\r" + pad + "TTYname :  " + f.TtyName + pad + "\r";
    t += "\r" + pad + "compiled :" + pad + "\r" + pad + f.BuildDate + "  at  " + f.BuildTime + pad +
         "\r" + pad + std::to_string(sizeof(void*) * 8) + "-bit mode" + pad + "\r";
    return t;
}

std::string BuildDateText() {
    // __DATE__ is "Mmm dd yyyy" with the day padded by a space.
    static constexpr const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::string date = __DATE__;
    // Each name takes three characters, so "Mar" at offset 6 gives 6 / 3 + 1 = 3.
    const int month = int(std::string_view(months).find(date.substr(0, 3)) / 3) + 1;
    const int day = std::atoi(date.substr(4, 2).c_str());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s/%.2d/%.2d", date.substr(7, 4).c_str(), month, day);
    return buf;
}

std::string BuildTimeText() {
    return __TIME__;
}

std::string TtyName(int fd) {
    char name[256];
    // Fails with a nonzero result when the descriptor is not a terminal, for example; the name is
    // then empty.
    if (ttyname_r(fd, name, sizeof name) != 0) return {};
    return name;
}

}  // namespace plotwyn
