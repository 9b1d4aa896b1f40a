#include "settings/Config.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "settings/PaletteRules.h"
#include "terminal/Screen.h"
#include "terminal/Terminal.h"

namespace plotwyn {

namespace {

constexpr const char* kVersionLine = "v6A";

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

// The settings file is 35 lines, one value each, in a fixed order and without names. The
// table below is that order: load reads the lines in it and save writes them from it.

/// How a line of the settings file is read.
enum class LineKind {
    /// The first line, compared as it is: any other text rejects the whole file.
    Version,
    /// A text, trimmed of blanks and control bytes at both ends.
    Text,
    /// A number or flag: blank lines before it are passed over, the rest of its line is
    /// dropped, and at the end of the file it reads as 0.
    Number,
    /// A colour: the whole line, trimmed, as a number; an empty or missing line fails.
    Colour,
};

/// The line just read, and what a load carries from one line to the next.
struct Loading {
    Settings& S;
    std::string Text;
    int32_t Number = 0;
    /// The font's size waits for its height: the two are taken together or not at all.
    int32_t FontSize = 0;
};

/// One line of the settings file: the setting it holds, how the line is read, how its value
/// is taken into the settings (brought into range on the way) and how it is written.
struct Field {
    std::string_view Name;
    LineKind Kind;
    void (*Take)(Loading&);
    std::string (*Give)(const Settings&);
};

template <auto Member>
constexpr Field TextField(std::string_view name) {
    return {name, LineKind::Text, [](Loading& l) { l.S.*Member = l.Text; },
            [](const Settings& s) { return s.*Member; }};
}

template <auto Member>
constexpr Field NumberField(std::string_view name) {
    return {name, LineKind::Number, [](Loading& l) { l.S.*Member = l.Number; },
            [](const Settings& s) { return std::to_string(s.*Member); }};
}

/// The grid and the cell placement: each value is brought into range as soon as it is read.
template <auto Member>
constexpr Field GridField(std::string_view name) {
    return {name, LineKind::Number,
            [](Loading& l) {
                l.S.*Member = l.Number;
                ClampSettings(l.S);
            },
            [](const Settings& s) { return std::to_string(s.*Member); }};
}

/// A flag: bit 0 of the number read; written as 0 or 1.
template <auto Member>
constexpr Field FlagField(std::string_view name) {
    return {name, LineKind::Number, [](Loading& l) { l.S.*Member = (l.Number & 1) != 0; },
            [](const Settings& s) { return std::string(s.*Member ? "1" : "0"); }};
}

/// A palette entry, 24 bits, written as "0x" and six or more upper-case hexadecimal digits.
/// The file holds entries 0 and 15 as they are, not as they are held while black and white
/// are swapped: save undoes the swap here, load applies it once all lines are read.
template <size_t Index>
constexpr Field ColourField(std::string_view name) {
    return {name, LineKind::Colour,
            [](Loading& l) { l.S.Palette[Index] = uint32_t(l.Number) & 0xFFFFFFu; },
            [](const Settings& s) {
                PaletteTable filed = s.Palette;
                if (s.SwapBlackWhite) InvertBlackWhite(filed);
                char buf[16];
                std::snprintf(buf, sizeof buf, "0x%.6X", unsigned(filed[Index]));
                return std::string(buf);
            }};
}

constexpr Field kFields[] = {
    {"Version", LineKind::Version, [](Loading&) {},
     [](const Settings&) { return std::string(kVersionLine); }},
    TextField<&Settings::LastPortName>("LastPortName"),
    NumberField<&Settings::LastBaudRate>("LastBaudRate"),
    {"LastPortLine", LineKind::Text,
     [](Loading& l) { l.S.LastPortLine = TrimmedText(l.Text.substr(0, 5)); },
     [](const Settings& s) { return s.LastPortLine; }},
    // A name read without its size and height still makes a usable font.
    {"FontName", LineKind::Text,
     [](Loading& l) {
         l.S.Font.Name = l.Text;
         ClampFont(l.S.Font);
     },
     [](const Settings& s) { return s.Font.Name; }},
    {"FontSize", LineKind::Number, [](Loading& l) { l.FontSize = l.Number; },
     [](const Settings& s) { return std::to_string(s.Font.Size); }},
    {"FontHeight", LineKind::Number,
     [](Loading& l) {
         l.S.Font = FontSetting{l.S.Font.Name, l.Number, l.FontSize};
         ClampFont(l.S.Font);
     },
     [](const Settings& s) { return std::to_string(s.Font.Height); }},
    GridField<&Settings::Columns>("Columns"),
    GridField<&Settings::Rows>("Rows"),
    GridField<&Settings::CellWidthAdjust>("CellWidthAdjust"),
    GridField<&Settings::CellHeightAdjust>("CellHeightAdjust"),
    GridField<&Settings::CellOffsetX>("CellOffsetX"),
    GridField<&Settings::CellOffsetY>("CellOffsetY"),
    FlagField<&Settings::AutoCentreX>("AutoCentreX"),
    FlagField<&Settings::AutoCentreY>("AutoCentreY"),
    FlagField<&Settings::SlashedZero>("SlashedZero"),
    // 1 .. 7 is the default text colour, 8 white with black and white swapped; anything else
    // is taken as 7.
    {"FontColour", LineKind::Number,
     [](Loading& l) {
         const int32_t v = l.Number >= 1 && l.Number <= 8 ? l.Number : 7;
         l.S.SwapBlackWhite = v == 8;
         l.S.DefaultFg = std::min(v, 7);
     },
     [](const Settings& s) { return std::to_string(s.FontColour()); }},
    {"DimMode", LineKind::Number,
     [](Loading& l) { l.S.DimMode = l.Number >= 0 && l.Number <= 2 ? l.Number : 0; },
     [](const Settings& s) { return std::to_string(s.DimMode); }},
    {"BellVolume", LineKind::Number,
     [](Loading& l) { l.S.BellVolume = uint8_t(Clamp(l.Number, 0, 100)); },
     [](const Settings& s) { return std::to_string(int(s.BellVolume)); }},
    ColourField<0>("Palette[0]"),
    ColourField<1>("Palette[1]"),
    ColourField<2>("Palette[2]"),
    ColourField<3>("Palette[3]"),
    ColourField<4>("Palette[4]"),
    ColourField<5>("Palette[5]"),
    ColourField<6>("Palette[6]"),
    ColourField<7>("Palette[7]"),
    ColourField<8>("Palette[8]"),
    ColourField<9>("Palette[9]"),
    ColourField<10>("Palette[10]"),
    ColourField<11>("Palette[11]"),
    ColourField<12>("Palette[12]"),
    ColourField<13>("Palette[13]"),
    ColourField<14>("Palette[14]"),
    ColourField<15>("Palette[15]"),
};
static_assert(std::size(kFields) == 35, "the settings file holds 35 lines");

/// How reading one line went.
enum class LineRead {
    Read,
    /// The line holds no value of its kind (or another version): reading stops here.
    Damaged,
    /// The file ended before this colour line.
    Missing,
};

LineRead ReadField(TextReader& in, LineKind kind, Loading& l) {
    switch (kind) {
        case LineKind::Version:
            return in.ReadLine() == kVersionLine ? LineRead::Read : LineRead::Damaged;
        case LineKind::Text:
            l.Text = TrimmedText(in.ReadLine());
            return LineRead::Read;
        case LineKind::Number:
            return in.ReadNumber(l.Number) ? LineRead::Read : LineRead::Damaged;
        case LineKind::Colour: {
            const bool atEnd = in.Eof();
            if (ParseSettingInt(TrimmedText(in.ReadLine()), l.Number)) return LineRead::Read;
            return atEnd ? LineRead::Missing : LineRead::Damaged;
        }
    }
    return LineRead::Damaged;
}

}  // namespace

bool LoadConfig(Settings& s, const std::string& path, ConfigStop* stopped) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    std::string data;
    if (!ReadFileBytes(path, data)) return false;
    TextReader in(std::move(data));
    Loading loading{s, {}, 0, 0};
    for (const Field& field : kFields) {
        const LineRead read = ReadField(in, field.Kind, loading);
        if (read != LineRead::Read) {
            // Where reading stopped, for the message that tells what was kept; the lines
            // before it keep what they set.
            if (stopped) {
                *stopped = read == LineRead::Missing
                               ? ConfigStop{in.LinesHeld(), true, in.ReadPastEnd()}
                               : ConfigStop{in.ItemLine(), false, in.ReadPastEnd()};
            }
            return false;
        }
        field.Take(loading);
    }
    if (s.SwapBlackWhite) InvertBlackWhite(s.Palette);
    return true;
}

bool SaveConfig(const Settings& s, const std::string& path, const MessageFn& show) {
    std::string text;
    for (const Field& field : kFields) {
        text += field.Give(s);
        text += '\n';
    }
    std::string said;
    switch (WriteConfigFile(path, text)) {
        case ConfigWrite::Written:
            return true;
        case ConfigWrite::NoFolder:
            said = "\r      Failed to create config directory:      \r      " + FolderOf(path) +
                   "      \r";
            break;
        case ConfigWrite::ReadOnly:
            said = ReadOnlyConfigText(path);
            break;
        case ConfigWrite::Failed:
            said = "\r      Failed to write to config file:      \r      " + path + "      \r";
            break;
    }
    if (show) show(said);
    return false;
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

void ApplyScreenSettings(const Settings& s, Terminal& term) {
    term.SetPalette(s.Palette);
    term.SetFontColour(s.DefaultFg);
    term.SetDimMode(s.DimMode);
}

void GatherScreenSettings(Settings& s, const Screen& screen) {
    s.Palette = screen.Palette();
    s.DefaultFg = screen.DefaultFg();
    s.DimMode = screen.DimMode();
}

}  // namespace plotwyn
