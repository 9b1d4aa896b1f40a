/*
 * Checks the settings file, a text of 35 lines with one value on each, from both sides: Settings
 * saved and the bytes compared, or a hand-made text loaded and the fields compared. DefaultsWith
 * ties the two together by saving the defaults and replacing chosen lines, so most texts stay
 * valid except for the line under test. LoadConfig and SaveConfig handle the one file, while
 * LoadSettings adds the palette file, keeps a rejected file aside and tells the user. The later
 * tests set up links, permissions and child processes to see what a save or load leaves on disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings/Config.h"
#include "settings/PaletteRules.h"
#include "terminal/Terminal.h"
#include "link/Link.h"

using namespace plotwyn;
namespace fs = std::filesystem;

namespace {

// Each test gets a directory of its own under /tmp, removed with all its contents afterwards. The
// "conf" folder is not made here, so the first save or Write has to create it.
class ConfigTest : public ::testing::Test {
  protected:
    ConfigTest() {
        // Must be a writable array, because mkdtemp replaces the six X in place.
        char tmpl[] = "/tmp/plotwyn-config-XXXXXX";
        dir = ::mkdtemp(tmpl);
        cfg = dir + "/conf/Plotwyn64.cfg";
        pal = dir + "/plotwyn64.pal";
    }
    ~ConfigTest() override { fs::remove_all(dir); }

    void Write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the text is on disk before a load opens it.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Reads in binary so that line ends are compared as they are. A file that cannot be opened
    // gives an empty string.
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> Lines(const std::string& path) {
        std::vector<std::string> out;
        std::istringstream in(Read(path));
        // A line end after the last line adds no empty entry, so a complete file gives exactly 35.
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    /// A configuration text from the defaults with some lines (1-based) replaced.
    std::string DefaultsWith(std::initializer_list<std::pair<int, std::string>> changes) {
        // Writes cfg as a side effect, replacing what a test had put there. EXPECT is used because
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(SaveConfig(Settings{}, cfg, nullptr));
        std::vector<std::string> lines = Lines(cfg);
        // Callers count lines from 1 as the file does; the vector counts from 0. There is no range
        // check, so the number must be from 1 to 35.
        for (const auto& [n, text] : changes) lines[size_t(n - 1)] = text;
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    }
    bool LoadText(const std::string& text, Settings& s) {
        Write(cfg, text);
        return LoadConfig(s, cfg);
    }

    std::string dir, cfg, pal;
    std::vector<std::string> messages;
    MessageFn show = [this](const std::string& m) { messages.push_back(m); };
};

// Settings that differ from the defaults but lie inside the allowed ranges, since a value that is
// clamped on loading would not compare equal after a round trip.
Settings Changed() {
    Settings s;
    s.LastPortName = "/dev/ttyACM0";
    s.LastBaudRate = 4000000;
    s.LastPortLine = "7-E-2";
    s.Font = {"DejaVu Sans Mono", 20, -15};
    s.Columns = 132;
    s.Rows = 50;
    s.CellWidthAdjust = -2;
    s.CellHeightAdjust = 3;
    s.CellOffsetX = 1;
    s.CellOffsetY = -1;
    s.AutoCentreX = true;
    s.AutoCentreY = true;
    s.SlashedZero = true;
    s.DefaultFg = 3;
    s.DimMode = 2;
    s.BellVolume = 35;
    // The factor runs from 1 to 16, and 16 gives 0x102030: no byte carries into the next, so all
    // entries are different and easy to recognise.
    for (size_t i = 0; i < 16; ++i) s.Palette[i] = 0x010203u * uint32_t(i + 1);
    return s;
}

// Compares field by field, so a failure names the setting and the rest are still checked. A new
// setting has to be added here, or the round trip tests will not notice its loss.
void ExpectSame(const Settings& a, const Settings& b) {
    EXPECT_EQ(a.LastPortName, b.LastPortName);
    EXPECT_EQ(a.LastBaudRate, b.LastBaudRate);
    EXPECT_EQ(a.LastPortLine, b.LastPortLine);
    EXPECT_EQ(a.Font.Name, b.Font.Name);
    EXPECT_EQ(a.Font.Height, b.Font.Height);
    EXPECT_EQ(a.Font.Size, b.Font.Size);
    EXPECT_EQ(a.Columns, b.Columns);
    EXPECT_EQ(a.Rows, b.Rows);
    EXPECT_EQ(a.CellWidthAdjust, b.CellWidthAdjust);
    EXPECT_EQ(a.CellHeightAdjust, b.CellHeightAdjust);
    EXPECT_EQ(a.CellOffsetX, b.CellOffsetX);
    EXPECT_EQ(a.CellOffsetY, b.CellOffsetY);
    EXPECT_EQ(a.AutoCentreX, b.AutoCentreX);
    EXPECT_EQ(a.AutoCentreY, b.AutoCentreY);
    EXPECT_EQ(a.SlashedZero, b.SlashedZero);
    EXPECT_EQ(a.DefaultFg, b.DefaultFg);
    EXPECT_EQ(a.SwapBlackWhite, b.SwapBlackWhite);
    EXPECT_EQ(a.DimMode, b.DimMode);
    EXPECT_EQ(a.BellVolume, b.BellVolume);
    EXPECT_EQ(a.Palette, b.Palette);
}

}  // namespace

TEST_F(ConfigTest, SaveThenLoadRestoresEverySetting) {
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        Settings saved = Changed();
        saved.SwapBlackWhite = swap;
        // The swap has no line of its own: it is saved as colour 8 and loads as colour 7 with the
        // flag set. Another colour together with the swap could not come back.
        if (swap) saved.DefaultFg = 7;  // the swap choice is white text
        ASSERT_TRUE(SaveConfig(saved, cfg, show));
        Settings loaded;
        ASSERT_TRUE(LoadConfig(loaded, cfg));
        ExpectSame(loaded, saved);
    }
    EXPECT_TRUE(messages.empty());
    // Only the file itself is left in the directory: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(cfg).parent_path()), {}), 1);
}

// Every line of the file with each setting away from its default, and no two settings alike
// where the file allows it: save writes exactly these bytes, load reads them back into the
// same settings, and saving those gives the bytes again. The second case swaps black and white
// and turns the flags around, so two flags or lines changing places shows too.
TEST_F(ConfigTest, EverySettingKeepsItsLine) {
    Settings plain;
    plain.LastPortName = "/dev/ttyUSB3";
    plain.LastBaudRate = 921600;
    plain.LastPortLine = "7-E-2";
    plain.Font = {"Fixed Wide", -19, 14};
    plain.Columns = 132;
    plain.Rows = 50;
    plain.CellWidthAdjust = -2;
    plain.CellHeightAdjust = 5;
    plain.CellOffsetX = 4;
    plain.CellOffsetY = -3;
    plain.AutoCentreX = true;
    plain.AutoCentreY = false;
    plain.SlashedZero = true;
    plain.DefaultFg = 6;
    plain.DimMode = 2;
    plain.BellVolume = 35;
    // The last entry is 0x0A0B0C + 15 * 0x0F0F0F = 0xEBECED, again without a carry. The three
    // bytes of each colour differ, so a changed byte order would show.
    for (size_t i = 0; i < 16; ++i) plain.Palette[i] = 0x0A0B0Cu + 0x0F0F0Fu * uint32_t(i);
    const std::string plainText = R"(v6A
/dev/ttyUSB3
921600
7-E-2
Fixed Wide
14
-19
132
50
-2
5
4
-3
1
0
1
6
2
35
0x0A0B0C
0x191A1B
0x28292A
0x373839
0x464748
0x555657
0x646566
0x737475
0x828384
0x919293
0xA0A1A2
0xAFB0B1
0xBEBFC0
0xCDCECF
0xDCDDDE
0xEBECED
)";
    Settings swapped = plain;
    swapped.AutoCentreX = false;
    swapped.AutoCentreY = true;
    swapped.DefaultFg = 7;
    swapped.SwapBlackWhite = true;
    // In memory the swapped settings hold entries 0 and 15 inverted, but the file keeps them as
    // they were, so the colour lines of the expected text do not change.
    InvertBlackWhite(swapped.Palette);
    std::string swappedText = plainText;
    swappedText.replace(swappedText.find("\n1\n0\n1\n6\n"), 9, "\n0\n1\n1\n8\n");

    const std::pair<Settings, std::string> cases[] = {{plain, plainText}, {swapped, swappedText}};
    for (const auto& [settings, text] : cases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(SaveConfig(settings, cfg, show));
        EXPECT_EQ(Read(cfg), text);
        Settings loaded;
        ASSERT_TRUE(LoadConfig(loaded, cfg));
        ExpectSame(loaded, settings);
        // Saving what was loaded must give the same bytes, which fails if a value is inverted or
        // adjusted just one way.
        ASSERT_TRUE(SaveConfig(loaded, cfg, show));
        EXPECT_EQ(Read(cfg), text);
    }
    EXPECT_TRUE(messages.empty());
}

// A file damaged at any number or colour line: the lines before it are taken, the settings
// from it on keep what they were (the font's size only with its height), and the stop names it.
TEST_F(ConfigTest, DamagedAtAnyLineKeepsTheLinesBeforeIt) {
    Settings changed = Changed();
    changed.Font = {"Fixed Wide", -19, 14};
    ASSERT_TRUE(SaveConfig(changed, cfg, show));
    const std::vector<std::string> from = Lines(cfg);
    ASSERT_TRUE(SaveConfig(Settings{}, cfg, show));
    // Holds the lines of the default settings, which is what a setting must still save as when its
    // own line was not reached.
    const std::vector<std::string> before = Lines(cfg);
    ASSERT_EQ(from.size(), 35u);
    for (int damaged = 2; damaged <= 35; ++damaged) {
        if (damaged == 2 || damaged == 4 || damaged == 5) continue;  // text lines take anything
        SCOPED_TRACE(damaged);
        std::string text;
        for (int i = 1; i <= 35; ++i) text += (i == damaged ? "bad" : from[size_t(i - 1)]) + "\n";
        Settings s;
        ConfigStop stop;
        Write(cfg, text);
        EXPECT_FALSE(LoadConfig(s, cfg, &stop));
        EXPECT_EQ(stop.Line, damaged);
        EXPECT_FALSE(stop.CutShort);
        // Saving the partly loaded settings turns them back into lines, so each can be compared
        // with its source. This overwrites the damaged file, which the next round writes anew.
        ASSERT_TRUE(SaveConfig(s, cfg, show));
        const std::vector<std::string> kept = Lines(cfg);
        for (int i = 1; i <= 35; ++i) {
            const bool taken = i < damaged && !(i == 6 && damaged == 7);
            EXPECT_EQ(kept[size_t(i - 1)], (taken ? from : before)[size_t(i - 1)]) << "line " << i;
        }
    }
}

TEST_F(ConfigTest, DefaultFileLayout) {
    ASSERT_TRUE(SaveConfig(Settings{}, cfg, show));
    const auto lines = Lines(cfg);
    ASSERT_EQ(lines.size(), 35u);
    EXPECT_EQ(lines[0], "v6A");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "0");
    EXPECT_EQ(lines[3], "8-N-1");
    EXPECT_EQ(lines[4], "Monospace");
    EXPECT_EQ(lines[5], "12");
    EXPECT_EQ(lines[6], "-16");
    EXPECT_EQ(lines[7], "80");
    EXPECT_EQ(lines[8], "24");
    EXPECT_EQ(lines[16], "7");
    EXPECT_EQ(lines[18], "50");
    EXPECT_EQ(lines[19], "0x000000");
    // Colours are written with red in the lowest byte, so entry 1 is a dark red and not a blue.
    EXPECT_EQ(lines[20], "0x000080");
    EXPECT_EQ(lines[34], "0xFFFFFF");
    EXPECT_EQ(Read(cfg).back(), '\n');
}

TEST_F(ConfigTest, MissingFileOrWrongVersionChangesNothing) {
    const Settings before = Changed();
    Settings s = before;
    EXPECT_FALSE(LoadConfig(s, dir + "/nowhere.cfg"));
    ExpectSame(s, before);
    for (const char* first : {"v6A ", "v6a", "", "\xEF\xBB\xBFv6A"}) {
        SCOPED_TRACE(first);
        EXPECT_FALSE(LoadText(DefaultsWith({{1, first}, {8, "100"}}), s));
        ExpectSame(s, before);
    }
    // A directory where the file should be is not a configuration either.
    fs::remove(cfg);
    fs::create_directories(cfg);
    // On Linux a directory can be opened for reading and fails at the first read, so a successful
    // open alone does not prove there is a file.
    EXPECT_FALSE(LoadConfig(s, cfg));
    ExpectSame(s, before);
}

TEST_F(ConfigTest, ReadingRules) {
    Settings s;
    // CR LF line ends; blank lines before a number are passed over; text after a number and
    // blanks around text are dropped; the port line keeps five characters.
    std::string text = "v6A\r\n  /dev/ttyUSB1 \r\n\r\n\r\n115200 baud\r\n8-N-1-extra\r\n";
    text += "Fixed\r\n10\r\n-13\r\n100\r\n40\r\n";
    // Ten number lines, 10 to 19 in the plain layout: the cell adjustments and offsets, three
    // flags, colour and dim mode are 1, and the last is the bell volume.
    for (int i = 10; i <= 19; ++i) text += (i == 19 ? "77" : "1") + std::string("\r\n");
    // Blanks on both sides of a colour are allowed. The decimal digits of i are read as
    // hexadecimal, so "$15" gives 0x15, which is 21.
    for (int i = 0; i < 16; ++i) text += " $" + std::to_string(i) + " \r\n";
    ASSERT_TRUE(LoadText(text, s));
    EXPECT_EQ(s.LastPortName, "/dev/ttyUSB1");
    EXPECT_EQ(s.LastBaudRate, 115200);
    EXPECT_EQ(s.LastPortLine, "8-N-1");
    EXPECT_EQ(s.Font.Name, "Fixed");
    EXPECT_EQ(s.Font.Size, 10);
    EXPECT_EQ(s.Font.Height, -13);
    EXPECT_EQ(s.Columns, 100);
    EXPECT_EQ(s.Rows, 40);
    EXPECT_TRUE(s.AutoCentreX && s.AutoCentreY && s.SlashedZero);
    EXPECT_EQ(s.DefaultFg, 1);
    EXPECT_EQ(s.DimMode, 1);
    EXPECT_EQ(s.BellVolume, 77);
    EXPECT_EQ(s.Palette[15], 0x15u);  // hexadecimal after the dollar sign
}

// The three lines treat bad values differently. A text colour outside 1 to 8 becomes 7, where 8
// means 7 with the swap; a dim mode outside 0 to 2 becomes 0; the bell volume moves to the nearer
// end of 0 to 100. None of them rejects the file.
TEST_F(ConfigTest, ValueRules) {
    struct Case {
        int line;
        const char* value;
        int32_t defaultFg;
        bool swap;
        int32_t dimMode;
        int bellVolume;
    };
    const Case cases[] = {
        {17, "0", 7, false, 0, 50}, {17, "9", 7, false, 0, 50},    {17, "-3", 7, false, 0, 50},
        {17, "4", 4, false, 0, 50}, {17, "8", 7, true, 0, 50},     {18, "2", 7, false, 2, 50},
        {18, "3", 7, false, 0, 50}, {18, "-1", 7, false, 0, 50},   {19, "150", 7, false, 0, 100},
        {19, "-5", 7, false, 0, 0}, {19, "100", 7, false, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + "=" + c.value);
        Settings s;
        ASSERT_TRUE(LoadText(DefaultsWith({{c.line, c.value}}), s));
        EXPECT_EQ(s.DefaultFg, c.defaultFg);
        EXPECT_EQ(s.SwapBlackWhite, c.swap);
        EXPECT_EQ(s.DimMode, c.dimMode);
        EXPECT_EQ(int(s.BellVolume), c.bellVolume);
    }
}

TEST_F(ConfigTest, SwappedBlackAndWhiteAreHeldInvertedAndSavedBack) {
    Settings s;
    ASSERT_TRUE(LoadText(DefaultsWith({{17, "8"}, {20, "0x102030"}, {35, "0xF0E0D0"}}), s));
    EXPECT_TRUE(s.SwapBlackWhite);
    EXPECT_EQ(s.DefaultFg, 7);
    // 0xFFFFFF - 0x102030 is 0xEFDFCF in memory; the save subtracts again and writes 0x102030.
    EXPECT_EQ(s.Palette[0], 0xFFFFFFu - 0x102030u);
    EXPECT_EQ(s.Palette[15], 0xFFFFFFu - 0xF0E0D0u);
    ASSERT_TRUE(SaveConfig(s, cfg, show));
    const auto lines = Lines(cfg);
    EXPECT_EQ(lines[16], "8");
    EXPECT_EQ(lines[19], "0x102030");
    EXPECT_EQ(lines[34], "0xF0E0D0");
}

TEST_F(ConfigTest, DamagedFileKeepsWhatCameBefore) {
    {
        // Truncated after the rows: the missing numbers read as 0, the first colour fails.
        std::string text = DefaultsWith({{8, "100"}, {9, "40"}});
        text = text.substr(0, text.find("\n0\n0\n0\n0\n") + 1);
        Settings s;
        // A mark that must be gone afterwards: when the colours cannot be read, LoadSettings puts
        // the whole default palette in place.
        s.Palette[3] = 1;
        Write(cfg, text);
        LoadSettings(s, cfg, pal, show);
        EXPECT_EQ(s.Columns, 100);
        EXPECT_EQ(s.Rows, 40);
        // The missing colour number reads as 0, which is outside 1 to 8 and so becomes 7. The
        // volume has no such rule, and its 0 stands.
        EXPECT_EQ(s.DefaultFg, 7);
        EXPECT_EQ(s.BellVolume, 0);
        EXPECT_EQ(s.Palette, DefaultPalette);
    }
    {
        // A bad number part-way: earlier settings taken, later ones keep their defaults.
        Settings s;
        s.Palette[3] = 1;
        EXPECT_FALSE(LoadText(DefaultsWith({{8, "120"}, {12, "abc"}, {19, "10"}}), s));
        EXPECT_EQ(s.Columns, 120);
        EXPECT_EQ(s.BellVolume, 50);
        Write(cfg, DefaultsWith({{8, "120"}, {12, "abc"}}));
        LoadSettings(s, cfg, pal, show);
        EXPECT_EQ(s.Palette, DefaultPalette);
    }
    for (const char* colour : {"", "0x12G", "red", "99999999999"}) {
        SCOPED_TRACE(colour);
        Settings s;
        EXPECT_FALSE(LoadText(DefaultsWith({{25, colour}}), s));
    }
    // Each damaged file that LoadSettings met was kept aside, and the user told where.
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(ConfigTest, OutOfRangeValuesAreBroughtIntoRange) {
    struct Case {
        int line;
        const char* value;
        // A pointer to the member, so one loop can check a different setting for each row.
        int32_t Settings::*field;
        int32_t expected;
    };
    const Case cases[] = {
        {8, "10", &Settings::Columns, 40},
        {8, "500", &Settings::Columns, 160},
        {8, "-2147483648", &Settings::Columns, 40},
        {9, "0", &Settings::Rows, 16},
        {9, "99", &Settings::Rows, 60},
        {10, "1000", &Settings::CellWidthAdjust, 39},
        {11, "-1000", &Settings::CellHeightAdjust, -39},
        {12, "2147483647", &Settings::CellOffsetX, 39},
        {13, "-40", &Settings::CellOffsetY, -39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + "=" + c.value);
        Settings s;
        ASSERT_TRUE(LoadText(DefaultsWith({{c.line, c.value}}), s));
        EXPECT_EQ(s.*(c.field), c.expected);
    }
    // The greater of size and height is the unit in use, and it is that one which is limited to
    // 99. For 5000 and -16 the size is in use: it becomes 99 points, and the height follows as
    // -(99 * 4 / 3) = -132.
    struct FontCase {
        const char* size;
        const char* height;
        int32_t wantSize, wantHeight;
    };
    // A size in use that is not positive, as in 0/-16 or -9/-300, brings back the default 12/-16.
    // A negative height in use keeps its sign, so -400/-300 gives a height of -99 and leaves the
    // size alone.
    const FontCase fonts[] = {
        {"12", "-16", 12, -16},
        {"-15", "20", -15, 20},
        {"5000", "-16", 99, -132},
        {"-15", "5000", -15, 99},
        {"0", "-16", 12, -16},
        {"0", "0", 12, -16},
        {"-9", "-300", 12, -16},
        {"-400", "-300", -400, -99},
        {"-2147483648", "-2147483648", -2147483648, -99},
    };
    for (const FontCase& f : fonts) {
        SCOPED_TRACE(std::string(f.size) + "/" + f.height);
        Settings s;
        ASSERT_TRUE(LoadText(DefaultsWith({{6, f.size}, {7, f.height}}), s));
        EXPECT_EQ(s.Font.Size, f.wantSize);
        EXPECT_EQ(s.Font.Height, f.wantHeight);
        const ScreenFont sf = MakeScreenFont(s);
        // Qt returns -1 as the pixel size of a font set in points, so the point size is the one to
        // check then.
        const int units = sf.Font.pixelSize() > 0 ? sf.Font.pixelSize() : sf.Font.pointSize();
        EXPECT_GE(units, 1);
        EXPECT_LE(units, 99);
    }
}

// The prefixes choose the base: 0x, x and $ are hexadecimal, & is octal (17 is 8 + 7 = 15) and %
// is binary (101 is 5). Blanks may stand in front but not behind, and a digit outside the base
// fails the whole text.
TEST_F(ConfigTest, ParseSettingInt) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Hexadecimal may fill all 32 bits, so $FFFFFFFF becomes -1, and one digit more fails. Decimal
    // has to fit the signed range, so 2147483648 already fails.
    const Case cases[] = {
        {"0x0000FF", true, 0xFF},
        {"0XfF", true, 0xFF},
        {"$10", true, 16},
        {"x10", true, 16},
        {"&17", true, 15},
        {"%101", true, 5},
        {"-5", true, -5},
        {"+7", true, 7},
        {"\t42", true, 42},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"$FFFFFFFF", true, -1},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"-", false, 0},
        {"12 ", false, 0},
        {"1e3", false, 0},
        {"&8", false, 0},
        {"%2", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t v = 0;
        EXPECT_EQ(ParseSettingInt(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST_F(ConfigTest, PaletteFile) {
    std::string good;
    // The digits 10 to 25 are decimal counts read as hexadecimal, so entry 0 is 0x10 and entry 15
    // is 0x25. The blank after the digits ends the value and makes the rest a comment.
    for (int i = 0; i < 16; ++i) good += "0x0000" + std::to_string(10 + i) + " colour " + "\n";
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // A blank or a backspace ends a value, but a tab does not, and nothing may stand before it.
    // One empty line after an entry is passed over, while two in a row at the start fail.
    const Case cases[] = {
        {"comments after a space", good, true},
        {"one blank line between entries",
         [&] {
             std::string t;
             for (int i = 0; i < 16; ++i) t += "0x0000" + std::to_string(10 + i) + "\n\n";
             return t;
         }(),
         true},
        {"backspace cuts",
         [&] {
             std::string t = good;
             t.replace(0, t.find('\n'), "0x000010\bjunk");
             return t;
         }(),
         true},
        {"two blank lines", "\n\n" + good, false},
        {"space in front", " " + good, false},
        {"tab comment", "0x000010\tcomment\n" + good.substr(good.find('\n') + 1), false},
        {"fifteen lines", good.substr(0, good.rfind("0x")), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        Settings s;
        // A mark from before the load: after a failure the whole palette must be the default one,
        // not a mixture of old, read and default entries.
        s.Palette[5] = 0x123456;
        Write(pal, c.text);
        LoadPaletteFile(s, pal, show);
        if (c.ok) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(s.Palette[0], 0x10u);
            EXPECT_EQ(s.Palette[15], 0x25u);
        } else {
            EXPECT_EQ(s.Palette, DefaultPalette);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0],
                      "\r      Error reading .PAL file, using default VT palette      \r");
        }
    }
    // Swapped black and white are inverted after reading; a failure falls back uninverted.
    Settings s;
    // The file holds the colours as the user wrote them, so loading has to invert entries 0 and 15
    // to match how swapped settings are held in memory.
    s.SwapBlackWhite = true;
    Write(pal, good);
    LoadPaletteFile(s, pal, show);
    EXPECT_EQ(s.Palette[0], 0xFFFFFFu - 0x10u);
    EXPECT_EQ(s.Palette[15], 0xFFFFFFu - 0x25u);
    // No file: nothing happens, nothing is said.
    messages.clear();
    // Here the mark must survive: a missing palette file is normal and does not bring back the
    // defaults, unlike a damaged one.
    s.Palette[4] = 7;
    LoadPaletteFile(s, dir + "/none.pal", show);
    EXPECT_EQ(s.Palette[4], 7u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigTest, PaletteFileOverridesTheConfiguration) {
    Settings saved;
    saved.Palette[1] = 0xABCDEF;
    ASSERT_TRUE(SaveConfig(saved, cfg, show));
    std::string text;
    for (int i = 0; i < 16; ++i) text += "$" + std::to_string(i + 1) + "\n";
    Write(pal, text);
    Settings s;
    LoadSettings(s, cfg, pal, show);
    // Entry 1 is the second line of the palette file, "$2", and not the 0xABCDEF saved in the
    // configuration: the palette file is applied last.
    EXPECT_EQ(s.Palette[1], 2u);
}

// An XDG_CONFIG_HOME that is empty counts as unset, and a slash at the end of a directory is not
// doubled.
TEST_F(ConfigTest, ConfigFileLocation) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* path;
    };
    const Case cases[] = {
        {"/x/conf", "/home/u", "/x/conf/Plotwyn64.cfg"},
        {"/x/conf/", "/home/u", "/x/conf/Plotwyn64.cfg"},
        {"", "/home/u", "/home/u/.config/Plotwyn64.cfg"},
        {nullptr, "/home/u/", "/home/u/.config/Plotwyn64.cfg"},
    };
    for (const Case& c : cases) EXPECT_EQ(ConfigFileFor(c.xdg, c.home), c.path);
    // Without HOME the account's home directory stands in, never the root directory.
    EXPECT_NE(ConfigFileFor(nullptr, nullptr), "/.config/Plotwyn64.cfg");

    ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
    ::setenv("HOME", "/h", 1);
    EXPECT_EQ(ConfigFile(), "/xdg/Plotwyn64.cfg");
    ::unsetenv("XDG_CONFIG_HOME");
    // The variables are read on each call, so removing one changes the next answer.
    EXPECT_EQ(ConfigFile(), "/h/.config/Plotwyn64.cfg");

    EXPECT_EQ(PaletteFileFor("/usr/bin/plotwyn64"), "/usr/bin/plotwyn64.pal");
    // Just a dot in the file name itself starts an extension; the one in "a.b" belongs to a folder
    // and must stay.
    EXPECT_EQ(PaletteFileFor("/opt/a.b/plotwyn64"), "/opt/a.b/plotwyn64.pal");
    EXPECT_EQ(PaletteFileFor("/opt/plotwyn64.bin"), "/opt/plotwyn64.pal");
}

TEST_F(ConfigTest, SaveFailuresAreReportedAndKeepTheOldFile) {
    // The directory cannot be made: a file stands where it should be.
    Write(dir + "/blocker", "x");
    EXPECT_FALSE(SaveConfig(Settings{}, dir + "/blocker/sub/Plotwyn64.cfg", show));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "\r      Failed to create config directory:      \r      " + dir +
                               "/blocker/sub      \r");
    // The file cannot be replaced: a non-empty directory holds its name.
    messages.clear();
    const std::string taken = dir + "/taken";
    // The file inside makes sure the directory cannot simply be replaced, as a rename may not take
    // the place of a directory with a file.
    Write(taken + "/keep", "x");
    EXPECT_FALSE(SaveConfig(Settings{}, taken, show));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "\r      Failed to write to config file:      \r      " + taken + "      \r");
    // The two entries are "blocker" and "taken"; a temporary file left by the failed save would be
    // a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);  // no temporary left
}

// Renaming a new file onto the link's own name would turn the link into a plain file and leave the
// old text in "dotfiles". The save has to find the target first, which is why the result is loaded
// from the real path.
TEST_F(ConfigTest, SaveThroughASymbolicLinkKeepsTheLink) {
    const std::string real = dir + "/dotfiles/Plotwyn64.cfg";
    Write(real, "old");
    fs::create_directories(fs::path(cfg).parent_path());
    fs::create_symlink(real, cfg);
    ASSERT_TRUE(SaveConfig(Changed(), cfg, show));
    EXPECT_TRUE(fs::is_symlink(cfg));
    Settings s;
    ASSERT_TRUE(LoadConfig(s, real));
    ExpectSame(s, Changed());
}

// Returns the permission bits alone. As stat follows links, a link gives the mode of its target.
mode_t Mode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST_F(ConfigTest, SaveKeepsPermissionsAndWritesThroughLinks) {
    // A new file is private; an existing one keeps what its owner gave it.
    ASSERT_TRUE(SaveConfig(Settings{}, cfg, show));
    EXPECT_EQ(Mode(cfg), 0600u);
    ::chmod(cfg.c_str(), 0640);
    // A save that makes a new file and renames it has to carry the old mode over, or 0640 would
    // fall back to the private 0600.
    ASSERT_TRUE(SaveConfig(Changed(), cfg, show));
    EXPECT_EQ(Mode(cfg), 0640u);

    // Through a link: the target's permissions, and the link stays.
    const std::string real = dir + "/dotfiles/Plotwyn64.cfg";
    Write(real, "old");
    ::chmod(real.c_str(), 0644);
    const std::string linked = dir + "/linked/Plotwyn64.cfg";
    fs::create_directories(fs::path(linked).parent_path());
    // A relative target counts from the folder of the link, not from the working directory, so the
    // save has to resolve it that way.
    fs::create_symlink("../dotfiles/Plotwyn64.cfg", linked);
    ASSERT_TRUE(SaveConfig(Changed(), linked, show));
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(Mode(real), 0644u);

    // A dangling link (over another link) gets its file, made private, in a folder made for it.
    const std::string dangling = dir + "/dangling.cfg";
    // Making a link does not need its target to exist. The save has to follow two links here and
    // then create both "store" and "new" before it can write.
    fs::create_symlink(dir + "/hop.cfg", dangling);
    fs::create_symlink(dir + "/store/new/Plotwyn64.cfg", dir + "/hop.cfg");
    ASSERT_TRUE(SaveConfig(Changed(), dangling, show));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_TRUE(fs::is_symlink(dir + "/hop.cfg"));
    EXPECT_EQ(Mode(dir + "/store/new/Plotwyn64.cfg"), 0600u);
    Settings s;
    ASSERT_TRUE(LoadConfig(s, dangling));
    ExpectSame(s, Changed());
    EXPECT_TRUE(messages.empty());
}

// A writable settings file in a folder the user may not write: no temporary file can be made
// beside it, so it is rewritten in place. Run in a child process that really lacks the right
// (as "nobody" when the tests run as root, who may write anywhere).
TEST_F(ConfigTest, WritableFileInAFolderWeMayNotWriteIsRewrittenInPlace) {
    ASSERT_TRUE(SaveConfig(Settings{}, cfg, show));
    const std::string folder = fs::path(cfg).parent_path();
    ::chmod(cfg.c_str(), 0666);
    ::chmod(dir.c_str(), 0755);
    // Root owns the folder when it made it, so dropping to another user is enough; an ordinary
    // user has to take the write right from the folder instead. The file is opened to everyone,
    // and the top directory to passing through, because mkdtemp makes it private.
    const bool root = ::geteuid() == 0;
    if (!root) ::chmod(folder.c_str(), 0555);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since after setuid the process has no right to change it. The
        // child leaves through _exit, so the fixture is not destroyed there and the directory
        // stays for the parent.
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        // The folder really is closed to us.
        if (::access(folder.c_str(), W_OK) == 0) ::_exit(4);
        ::_exit(SaveConfig(Changed(), cfg, nullptr) ? 0 : 1);
    }
    int status = 0;
    // The folder gets its write right back before the checks that can end the test, or the fixture
    // could not delete what is in it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    // The child's codes tell the cases apart: 1 for a failed save, 3 for the user change and 4 for
    // a folder that was still writable.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Settings s;
    ASSERT_TRUE(LoadConfig(s, cfg));
    ExpectSame(s, Changed());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

TEST_F(ConfigTest, RejectedFileIsKeptAsideAndTheUserToldOnce) {
    const std::string other = "v5Z\nfrom another version\n";
    Write(cfg, other);
    Settings s;
    LoadSettings(s, cfg, pal, show);
    const std::string backup = cfg + ".rejected-";
    std::vector<std::string> kept;
    // The copy's name ends in a stamp the test cannot know, so it is found by its beginning.
    for (const auto& e : fs::directory_iterator(fs::path(cfg).parent_path()))
        if (e.path().string().rfind(backup, 0) == 0) kept.push_back(e.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(Read(kept[0]), other);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], RejectedConfigText(cfg, kept[0]));
    EXPECT_NE(messages[0].find(kept[0]), std::string::npos);

    // The exit save replaces the file; from then on it loads and nothing more is said.
    ASSERT_TRUE(SaveConfig(s, cfg, show));
    LoadSettings(s, cfg, pal, show);
    EXPECT_EQ(messages.size(), 1u);

    // Same stamp twice: the second copy gets a name of its own. No file: nothing to keep.
    Write(cfg, other);
    // A copy must not replace an earlier one, so a name already in use gets "-2" behind it.
    EXPECT_EQ(KeepRejectedConfig(cfg, "x"), cfg + ".rejected-x");
    EXPECT_EQ(KeepRejectedConfig(cfg, "x"), cfg + ".rejected-x-2");
    EXPECT_EQ(KeepRejectedConfig(dir + "/none.cfg", "x"), "");
}

// A rejected file in a folder the user may not write: no copy can be kept, so the user is told
// at once that the file stays as it is. Run as "nobody" when the tests run as root.
TEST_F(ConfigTest, RejectedFileThatCannotBeKeptStaysAndTheUserIsTold) {
    const std::string other = "v6B\nfrom another version\n";
    Write(cfg, other);
    const std::string folder = fs::path(cfg).parent_path();
    ::chmod(cfg.c_str(), 0666);
    ::chmod(dir.c_str(), 0755);
    const bool root = ::geteuid() == 0;
    if (!root) ::chmod(folder.c_str(), 0555);
    // The child has its own memory after the fork, so its message has to come back through a pipe;
    // the exit code carries just the result.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        if (::access(folder.c_str(), W_OK) == 0) ::_exit(4);
        std::string said;
        Settings s;
        // Without a copy the load answers LeaveFile, which tells the caller not to save over the
        // file at exit.
        const ExitSave exit = LoadSettings(s, cfg, pal, [&](const std::string& m) { said += m; });
        if (::write(pipeFds[1], said.data(), said.size()) != ssize_t(said.size())) ::_exit(5);
        ::_exit(exit == ExitSave::LeaveFile ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buf[512];
    // Reads until the end of the pipe, which comes when each write end is closed. That is why the
    // parent closes its own first; otherwise this loop would wait forever.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(said, RejectedConfigText(cfg, "", {}));
    EXPECT_NE(said.find("left as it is"), std::string::npos);
    EXPECT_EQ(Read(cfg), other);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

TEST_F(ConfigTest, ReadOnlyFileIsLeftAsItIsAndTheUserToldOnce) {
    ASSERT_TRUE(SaveConfig(Settings{}, cfg, show));
    const std::string before = Read(cfg);
    ::chmod(cfg.c_str(), 0444);
    struct stat was {};
    ::stat(cfg.c_str(), &was);
    // The folder is still writable, so replacing the file by a rename would work. The save has to
    // respect the mode of the file itself.
    EXPECT_FALSE(SaveConfig(Changed(), cfg, show));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], ReadOnlyConfigText(cfg));
    struct stat now {};
    ::stat(cfg.c_str(), &now);
    // The same inode number shows that the file was not swapped for a new one with equal contents.
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(Mode(cfg), 0444u);
    EXPECT_EQ(Read(cfg), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(cfg).parent_path()), {}), 1);
}

// The message about a file that was read only part-way says what is really used.
TEST_F(ConfigTest, MessageAboutADamagedFileSaysWhatIsKept) {
    struct Case {
        const char* name;
        std::string text;
        ConfigStop stop;
        std::string says;
    };
    std::string cut = DefaultsWith({{8, "100"}, {9, "40"}});
    cut = cut.substr(0, cut.find("\n0\n0\n0\n0\n") + 1);
    std::string cutInColours = DefaultsWith({});
    // Drops the last colour line, which leaves 34 complete lines; the stop then names 34 as the
    // last line there is.
    cutInColours.resize(cutInColours.rfind("0x"));
    const Case cases[] = {
        {"another version",
         DefaultsWith({{1, "v6B"}}),
         {1, false, false},
         "The built-in settings are used now"},
        {"bad number",
         DefaultsWith({{12, "abc"}}),
         {12, false, false},
         "Its values before line 12 are used, built-in ones"},
        {"cut after the rows",
         cut,
         {9, true, true},
         "Its values are used, those missing at its end as 0,"},
        {"cut in the colours", cutInColours, {34, true, false}, "Its values are used,      \r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Removes the copy kept by the round before, so that the one other file found below
        // belongs to this case.
        for (const auto& e : fs::directory_iterator(fs::path(cfg).parent_path()))
            if (e.path() != cfg) fs::remove(e.path());
        Write(cfg, c.text);
        Settings s;
        // A copy was kept in each of these cases, so the file may be replaced at exit.
        EXPECT_EQ(LoadSettings(s, cfg, pal, show), ExitSave::Write);
        std::string kept;
        for (const auto& e : fs::directory_iterator(fs::path(cfg).parent_path()))
            if (e.path() != cfg) kept = e.path().string();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], RejectedConfigText(cfg, kept, c.stop));
        EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
        // Just a wrong version line means nothing was used; with a later stop the message must not
        // say that the built-in settings are.
        if (c.stop.Line > 1) {
            EXPECT_EQ(messages[0].find("built-in settings are used"), std::string::npos);
        }
    }
}

TEST_F(ConfigTest, ScreenFontAndScreenSettings) {
    Settings s;
    ScreenFont f = MakeScreenFont(s);
    EXPECT_EQ(f.Font.family(), "Monospace");
    // The defaults are size 12 and height -16, so the font is set in points.
    EXPECT_EQ(f.Font.pointSize(), 12);
    f.Font.setPixelSize(18);
    f.CellWidthAdjust = 2;
    f.AutoCentreY = true;
    StoreScreenFont(s, f);
    EXPECT_EQ(s.Font.Height, 18);
    // The size need not be exact, but it must be below the height, because the greater one is
    // taken as the unit in use when the font is made again.
    EXPECT_LT(s.Font.Size, s.Font.Height);
    EXPECT_EQ(s.CellWidthAdjust, 2);
    EXPECT_TRUE(s.AutoCentreY);
    EXPECT_EQ(MakeScreenFont(s).Font.pixelSize(), 18);

    Link link;
    TerminalHooks hooks{link};
    Terminal term(hooks);
    const Screen& screen = term.TextScreen();
    s.DefaultFg = 2;
    s.DimMode = 1;
    s.Palette[9] = 0x112233;
    // The settings go into the terminal and are read back from its screen, so a value that was
    // applied but not gathered, or the reverse, shows below.
    ApplyScreenSettings(s, term);
    EXPECT_EQ(screen.TextFg(), 2);
    EXPECT_EQ(screen.DefaultFg(), 2);
    EXPECT_EQ(screen.DimMode(), 1);
    EXPECT_EQ(screen.Palette()[9], 0x112233u);
    Settings back;
    GatherScreenSettings(back, screen);
    EXPECT_EQ(back.Palette, s.Palette);
    EXPECT_EQ(back.DefaultFg, 2);
}
