#include "settings/Config.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "settings/SafeSave.h"
#include "terminal/Screen.h"

namespace plotwyn {

namespace {

constexpr const char* kVersionLine = "v6A";
constexpr const char* kAppTitle = "Plotwyn64";
// Far beyond any real settings file; keeps a device or a huge file from stalling start-up.
constexpr size_t kMaxFileBytes = 1 << 20;

/// Line and number reading over the bytes of a text file.
class TextReader {
  public:
    explicit TextReader(std::string data) : data_(std::move(data)) {}

    bool Eof() const { return pos_ >= data_.size(); }
    /// The line (from 1) on which the last line or number read began.
    int32_t ItemLine() const { return itemLine_; }
    /// A number was asked for after the end of the data (and read as 0).
    bool ReadPastEnd() const { return readPastEnd_; }
    /// How many lines the data holds; a last line without its end counts.
    int32_t LinesHeld() const {
        int32_t n = 0;
        for (size_t i = 0; i < data_.size(); ++i)
            if (data_[i] == '\n' ||
                (data_[i] == '\r' && (i + 1 == data_.size() || data_[i + 1] != '\n')))
                ++n;
        if (!data_.empty() && data_.back() != '\n' && data_.back() != '\r') ++n;
        return n;
    }

    /// The next line without its end (LF, CR or CR LF); empty at the end of the data.
    std::string ReadLine() {
        itemLine_ = line_;
        const size_t start = pos_;
        while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
        std::string line = data_.substr(start, pos_ - start);
        SkipLineEnd();
        return line;
    }

    /// A number: blanks and line ends before it are skipped, it ends at the next byte below
    /// 0x21, and the rest of its line is dropped. At the end of the data it is 0.
    bool ReadNumber(int32_t& v) {
        while (pos_ < data_.size() && uint8_t(data_[pos_]) < 0x21) {
            const char c = data_[pos_++];
            if (c == '\n' || (c == '\r' && (Eof() || data_[pos_] != '\n'))) ++line_;
        }
        itemLine_ = line_;
        v = 0;
        if (Eof()) {
            readPastEnd_ = true;
            return true;
        }
        const size_t start = pos_;
        while (pos_ < data_.size() && uint8_t(data_[pos_]) >= 0x21) ++pos_;
        const std::string_view token(data_.data() + start, pos_ - start);
        while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
        SkipLineEnd();
        return ParseSettingInt(token, v);
    }

  private:
    void SkipLineEnd() {
        if (pos_ >= data_.size()) return;
        ++line_;
        if (data_[pos_] == '\n') {
            ++pos_;
        } else if (data_[pos_] == '\r') {
            ++pos_;
            if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
        }
    }

    std::string data_;
    size_t pos_ = 0;
    int32_t line_ = 1;
    int32_t itemLine_ = 1;
    bool readPastEnd_ = false;
};

std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && uint8_t(s[a]) < 0x21) ++a;
    while (b > a && uint8_t(s[b - 1]) < 0x21) --b;
    return std::string(s.substr(a, b - a));
}

/// Reads a regular file whole (up to kMaxFileBytes). False when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.clear();
    char buf[8192];
    bool ok = true;
    while (out.size() < kMaxFileBytes) {
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, kMaxFileBytes - out.size()));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return ok;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    return std::clamp(v, lo, hi);
}

/// A font with no usable size in either unit, or a huge one, is replaced or limited so the
/// cell measured from it stays sensible.
void ClampFont(FontSetting& f) {
    using namespace SettingLimits;
    if (f.Name.empty()) f.Name = FontSetting{}.Name;
    const int64_t size = f.Size, height = f.Height;
    if (size > height) {  // set in points
        if (size < 1) {
            f = FontSetting{f.Name};
        } else if (size > MaxFontUnits) {
            f.Size = MaxFontUnits;
            f.Height = -(MaxFontUnits * 96 + 36) / 72;
        }
    } else {  // set in pixels
        const int64_t px = height < 0 ? -height : height;
        if (px == 0) {
            f = FontSetting{f.Name};
        } else if (px > MaxFontUnits) {
            f.Height = height < 0 ? -MaxFontUnits : MaxFontUnits;
            f.Size = std::min<int32_t>(f.Size, f.Height);
        }
    }
}

void ApplyFontColour(Settings& s, int32_t v) {
    if (v < 1 || v > 8) v = 7;
    s.SwapBlackWhite = v == 8;
    s.DefaultFg = std::min(v, 7);
}

uint32_t Inverted(uint32_t v) {
    return 0xFFFFFFu - (v & 0xFFFFFFu);
}

std::string WithoutFinalSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

bool ParseSettingInt(std::string_view text, int32_t& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size()) {
        const char c = text[i];
        if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            ++i;
        } else if (c == '&') {
            base = 8;
            ++i;
        } else if (c == '%') {
            base = 2;
            ++i;
        } else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }
    if (i >= text.size()) return false;
    // Decimal must fit the signed range; the other bases may use all 32 bits.
    const uint64_t limit = base == 10 ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        if (d >= base) return false;
        v = v * uint64_t(base) + uint64_t(d);
        if (v > limit) return false;
    }
    const uint32_t bits = uint32_t(v);
    out = int32_t(negative ? 0u - bits : bits);
    return true;
}

std::string ConfigFileFor(const char* xdgConfigHome, const char* home) {
    std::string dir;
    if (xdgConfigHome && *xdgConfigHome) {
        dir = xdgConfigHome;
        if (dir.back() != '/') dir += '/';
    } else {
        if (home && *home) {
            dir = home;
        } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
            // Without HOME the path would start at the root directory.
            dir = pw->pw_dir;
        }
        if (dir.empty() || dir.back() != '/') dir += '/';
        dir += ".config/";
    }
    return dir + kAppTitle + ".cfg";
}

std::string ConfigFile() {
    return ConfigFileFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::string PaletteFileFor(const std::string& exePath) {
    const size_t slash = exePath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = exePath.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) return exePath.substr(0, dot) + ".pal";
    return exePath + ".pal";
}

std::string PaletteFile() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return PaletteFileFor(exe.string());
}

bool LoadConfig(Settings& s, const std::string& path, ConfigStop* stopped) {
    using namespace SettingLimits;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    std::string data;
    if (!ReadFileBytes(path, data)) return false;
    TextReader in(std::move(data));
    // Where reading stopped, for the message that tells what was kept.
    auto stop = [&] {
        if (stopped) *stopped = {in.ItemLine(), false, in.ReadPastEnd()};
        return false;
    };
    if (in.ReadLine() != kVersionLine) return stop();

    int32_t v = 0;
    s.LastPortName = Trim(in.ReadLine());
    if (!in.ReadNumber(v)) return stop();
    s.LastBaudRate = v;
    s.LastPortLine = Trim(Trim(in.ReadLine()).substr(0, 5));
    const std::string fontName = Trim(in.ReadLine());
    int32_t size = 0, height = 0;
    if (!in.ReadNumber(size) || !in.ReadNumber(height)) {
        s.Font.Name = fontName;
        ClampFont(s.Font);
        return stop();
    }
    s.Font = FontSetting{fontName, height, size};
    ClampFont(s.Font);

    int32_t* const geometry[] = {&s.Columns,          &s.Rows,        &s.CellWidthAdjust,
                                 &s.CellHeightAdjust, &s.CellOffsetX, &s.CellOffsetY};
    for (int32_t* target : geometry) {
        if (!in.ReadNumber(v)) return stop();
        *target = v;
        ClampSettings(s);
    }
    bool* const flags[] = {&s.AutoCentreX, &s.AutoCentreY, &s.SlashedZero};
    for (bool* target : flags) {
        if (!in.ReadNumber(v)) return stop();
        *target = (v & 1) != 0;
    }
    if (!in.ReadNumber(v)) return stop();
    ApplyFontColour(s, v);
    if (!in.ReadNumber(v)) return stop();
    s.DimMode = (v >= 0 && v <= 2) ? v : 0;
    if (!in.ReadNumber(v)) return stop();
    s.BellVolume = uint8_t(Clamp(v, 0, 100));

    for (uint32_t& colour : s.Palette) {
        const bool atEnd = in.Eof();
        if (!ParseSettingInt(Trim(in.ReadLine()), v)) {
            if (atEnd && stopped) {
                *stopped = {in.LinesHeld(), true, in.ReadPastEnd()};
                return false;
            }
            return stop();
        }
        colour = uint32_t(v) & 0xFFFFFFu;
    }
    if (s.SwapBlackWhite) {
        s.Palette[0] = Inverted(s.Palette[0]);
        s.Palette[15] = Inverted(s.Palette[15]);
    }
    return true;
}

bool SaveConfig(const Settings& s, const std::string& path, const MessageFn& show) {
    auto say = [&](const std::string& text) {
        if (show) show(text);
    };
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec || !std::filesystem::is_directory(dir, ec)) {
            say("\r      Failed to create config directory:      \r      " +
                WithoutFinalSlash(dir) + "      \r");
            return false;
        }
    }

    std::string text;
    auto line = [&](const std::string& l) {
        text += l;
        text += '\n';
    };
    line(kVersionLine);
    line(s.LastPortName);
    line(std::to_string(s.LastBaudRate));
    line(s.LastPortLine);
    line(s.Font.Name);
    line(std::to_string(s.Font.Size));
    line(std::to_string(s.Font.Height));
    for (int32_t v :
         {s.Columns, s.Rows, s.CellWidthAdjust, s.CellHeightAdjust, s.CellOffsetX, s.CellOffsetY})
        line(std::to_string(v));
    for (bool f : {s.AutoCentreX, s.AutoCentreY, s.SlashedZero}) line(f ? "1" : "0");
    line(std::to_string(s.FontColour()));
    line(std::to_string(s.DimMode));
    line(std::to_string(int(s.BellVolume)));
    for (size_t i = 0; i < s.Palette.size(); ++i) {
        uint32_t c = s.Palette[i];
        if (s.SwapBlackWhite && (i == 0 || i == 15)) c = Inverted(c);
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%.6X", unsigned(c));
        line(buf);
    }

    // The file a link leads to is the one written (the link stays a link, and a dangling one
    // gets its file); an existing file keeps its permissions, a new one is private.
    const std::string target = FinalTarget(path);
    if (target != path) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // A file made read-only is not replaced behind its owner's back by a rename (which asks
    // only the folder); the mode is looked at, not access(), which lets root write anything.
    if (exists && (old.st_mode & 0222) == 0) {
        say(ReadOnlyConfigText(path));
        return false;
    }
    const mode_t mode = exists ? (old.st_mode & 0777) : 0600;
    bool ok = WriteReplacing(target, text, mode);
    if (!ok && exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        ok = WriteInPlace(target, text);
    }
    if (!ok) say("\r      Failed to write to config file:      \r      " + path + "      \r");
    return ok;
}

std::string KeepRejectedConfig(const std::string& path, std::string stamp) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    if (stamp.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
        stamp = buf;
    }
    // Beside the file itself (a link's target), where its owner will look for it.
    const std::string base = FinalTarget(path) + ".rejected-" + stamp;
    std::string backup = base;
    for (int n = 2; fs::exists(fs::symlink_status(backup, ec)) && n < 100; ++n)
        backup = base + "-" + std::to_string(n);
    if (!fs::copy_file(path, backup, fs::copy_options::none, ec) || ec) return {};
    return backup;
}

std::string RejectedConfigText(const std::string& path, const std::string& backup,
                               const ConfigStop& stopped) {
    std::string text;
    auto say = [&](const std::string& line) { text += "      " + line + "      \r"; };
    text += '\r';
    const std::string at = std::to_string(stopped.Line);
    if (stopped.Line <= 1)
        say("The settings file could not be used:");
    else if (stopped.CutShort)
        say("The settings file ends early, after line " + at + ":");
    else
        say("The settings file is damaged at line " + at + ":");
    say(path);
    text += '\r';
    if (!backup.empty()) {
        say("It was kept as:");
        say(backup);
    } else {
        say("No copy of it could be made beside it, so it is");
        say("left as it is: the settings of this run are not saved.");
    }
    text += '\r';
    const bool saved = !backup.empty();
    if (stopped.Line <= 1) {
        say(saved ? "The built-in settings are used now and will be"
                  : "The built-in settings are used now.");
    } else if (stopped.CutShort) {
        say(stopped.MissingAsZero ? "Its values are used, those missing at its end as 0,"
                                  : "Its values are used,");
        say(saved ? "with the built-in colours, and will be" : "with the built-in colours.");
    } else {
        say("Its values before line " + at + " are used, built-in ones");
        say(saved ? "after it and for the colours, and will be" : "after it and for the colours.");
    }
    if (saved) say("saved in its place when the terminal closes.");
    return text;
}

std::string ReadOnlyConfigText(const std::string& path) {
    return "\r      The settings file is read-only, so it was left as it is      \r"
           "      and the settings of this run are not saved:      \r      " +
           path + "      \r";
}

void LoadPaletteFile(Settings& s, const std::string& path, const MessageFn& show) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return;
    PaletteTable palette{};
    std::string data;
    bool ok = ReadFileBytes(path, data);
    if (ok) {
        TextReader in(std::move(data));
        for (uint32_t& colour : palette) {
            std::string l = in.ReadLine();
            if (l.empty()) l = in.ReadLine();
            if (const size_t sp = l.find(' '); sp != std::string::npos) l.resize(sp);
            if (const size_t bs = l.find('\b'); bs != std::string::npos) l.resize(bs);
            int32_t v = 0;
            if (!ParseSettingInt(l, v)) {
                ok = false;
                break;
            }
            colour = uint32_t(v) & 0xFFFFFFu;
        }
    }
    if (!ok) {
        s.Palette = DefaultPalette;
        if (show) show("\r      Error reading .PAL file, using default VT palette      \r");
        return;
    }
    if (s.SwapBlackWhite) {
        palette[0] = Inverted(palette[0]);
        palette[15] = Inverted(palette[15]);
    }
    s.Palette = palette;
}

ExitSave LoadSettings(Settings& s, const std::string& configPath, const std::string& palettePath,
                      const MessageFn& show) {
    ExitSave exit = ExitSave::Write;
    ConfigStop stopped;
    if (!LoadConfig(s, configPath, &stopped)) {
        s.Palette = DefaultPalette;
        std::error_code ec;
        if (std::filesystem::is_regular_file(configPath, ec)) {
            // A rejected file is never replaced unless a copy of it is kept.
            const std::string kept = KeepRejectedConfig(configPath);
            if (kept.empty()) exit = ExitSave::LeaveFile;
            if (show) show(RejectedConfigText(configPath, kept, stopped));
        }
    }
    LoadPaletteFile(s, palettePath, show);
    return exit;
}

void ClampSettings(Settings& s) {
    using namespace SettingLimits;
    s.Columns = Clamp(s.Columns, MinColumns, MaxColumns);
    s.Rows = Clamp(s.Rows, MinRows, MaxRows);
    for (int32_t* v : {&s.CellWidthAdjust, &s.CellHeightAdjust, &s.CellOffsetX, &s.CellOffsetY})
        *v = Clamp(*v, -MaxAdjust, MaxAdjust);
    ClampFont(s.Font);
    if (s.DefaultFg < 1 || s.DefaultFg > 7) s.DefaultFg = 7;
    if (s.DimMode < 0 || s.DimMode > 2) s.DimMode = 0;
    s.BellVolume = std::min<uint8_t>(s.BellVolume, 100);
    for (uint32_t& c : s.Palette) c &= 0xFFFFFFu;
}

ScreenFont MakeScreenFont(const Settings& s) {
    ScreenFont f;
    f.Font.setFamily(
        QString::fromStdString(s.Font.Name.empty() ? FontSetting{}.Name : s.Font.Name));
    if (s.Font.Size > s.Font.Height)
        f.Font.setPointSize(std::clamp(s.Font.Size, 1, 999));
    else
        f.Font.setPixelSize(int(std::clamp<int64_t>(std::abs(int64_t(s.Font.Height)), 1, 999)));
    static_cast<CellPlacement&>(f) = s;
    return f;
}

void StoreScreenFont(Settings& s, const ScreenFont& f) {
    s.Font.Name = f.Font.family().toStdString();
    // Both units are kept, derived at 96 dots per inch; the one in use is the larger.
    if (f.Font.pixelSize() > 0) {
        s.Font.Height = f.Font.pixelSize();
        s.Font.Size = -((f.Font.pixelSize() * 72 + 48) / 96);
    } else {
        s.Font.Size = std::max(1, f.Font.pointSize());
        s.Font.Height = -((s.Font.Size * 96 + 36) / 72);
    }
    static_cast<CellPlacement&>(s) = f;
    ClampSettings(s);
}

void ApplyScreenSettings(const Settings& s, Screen& screen) {
    screen.SetPalette(s.Palette);
    screen.SetFontColour(s.DefaultFg);
    screen.SetDimMode(s.DimMode);
}

void GatherScreenSettings(Settings& s, const Screen& screen) {
    s.Palette = screen.Palette();
    s.DefaultFg = screen.DefaultFg();
    s.DimMode = screen.DimMode();
}

}  // namespace plotwyn
