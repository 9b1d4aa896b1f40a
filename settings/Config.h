#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "terminal/Screen.h"
#include "terminal/ScreenFont.h"

namespace plotwyn {

/// The screen font as the configuration file holds it. A font set in points has
/// Size > Height (Height negative); a font set in pixels has Height >= Size.
struct FontSetting {
    std::string Name = "Monospace";
    /// Pixels; negative means the character height without internal leading.
    int32_t Height = -16;
    /// Points, as derived from the default height at 96 dots per inch.
    int32_t Size = 12;
};

/// Every persisted setting, in its in-memory form. Palette is held as the screen holds it:
/// entries 0 and 15 inverted while SwapBlackWhite is set.
struct Settings : CellPlacement {
    std::string LastPortName;
    int32_t LastBaudRate = 0;
    std::string LastPortLine = "8-N-1";
    FontSetting Font;
    int32_t Columns = 80;
    int32_t Rows = 24;
    bool SlashedZero = false;
    /// Default text colour, palette index 1..7.
    int32_t DefaultFg = 7;
    bool SwapBlackWhite = false;
    /// "dimmable text" choice 0..2.
    int32_t DimMode = 0;
    /// Bell loudness 0..100.
    uint8_t BellVolume = 50;
    PaletteTable Palette = DefaultPalette;

    /// The "font colour" menu choice 1..8 (8 is white with black and white swapped).
    int32_t FontColour() const { return SwapBlackWhite ? 8 : DefaultFg; }
};

/// Limits a loaded value must respect before it may reach the window or the screen model
/// (the upper grid limits are the screen model's MaxColumns and MaxRows).
namespace SettingLimits {
constexpr int32_t MinColumns = 40;
constexpr int32_t MinRows = 16;
/// Font size in either unit, and the cell adjustments and glyph offsets: the font dialog's
/// ranges.
constexpr int32_t MaxFontUnits = 99;
constexpr int32_t MaxAdjust = 39;
}  // namespace SettingLimits

/// Shows a message to the user (a simple modal message box in the window).
using MessageFn = std::function<void(const std::string&)>;

/// The configuration file path for the given XDG_CONFIG_HOME and HOME values (null or empty
/// counts as unset).
std::string ConfigFileFor(const char* xdgConfigHome, const char* home);
/// The configuration file path from the environment.
std::string ConfigFile();
/// The palette file path for an executable path: its extension replaced by ".pal".
std::string PaletteFileFor(const std::string& exePath);
/// The palette file beside the running executable.
std::string PaletteFile();

/// Where LoadConfig stopped in a file it did not read whole.
struct ConfigStop {
    /// The line (from 1) that could not be used; 1 is a file of another version, of which
    /// nothing was taken. For a file cut short: the number of lines it holds.
    int32_t Line = 1;
    /// The file ended before its last colour line.
    bool CutShort = false;
    /// Numbers missing at its end were read as 0 (and taken as such).
    bool MissingAsZero = false;
};

/// Reads the configuration file into `settings`, applying each line as it is read. True
/// only when all 35 lines were read and applied. Out-of-range values are brought into range.
/// When an existing file is not read whole, `stopped` (if given) tells where reading ended;
/// the settings read before that keep their new values.
bool LoadConfig(Settings& settings, const std::string& path, ConfigStop* stopped = nullptr);
/// Writes all settings to the configuration file (through a temporary file and a rename),
/// creating its directory; failures are reported through `show`. True when written. Links
/// are written through (a dangling one too), an existing file keeps its permissions and a
/// new one gets 0600; a writable file in a folder we may not write is rewritten in place. A
/// file we may not write (made read-only by its owner) is left as it is, and `show` says so.
bool SaveConfig(const Settings& settings, const std::string& path, const MessageFn& show);
/// Keeps a settings file that LoadConfig rejected (another version, damaged) as a copy beside
/// it named "<file>.rejected-<stamp>" (the local time when `stamp` is empty), before the exit
/// save replaces it. Returns the copy's path; empty when there is no file or no copy was made.
std::string KeepRejectedConfig(const std::string& path, std::string stamp = {});
/// The start-up message about a rejected settings file: where it was kept (an empty `backup`:
/// no copy could be made, so the file is left as it is at exit) and which settings are used.
std::string RejectedConfigText(const std::string& path, const std::string& backup,
                               const ConfigStop& stopped = {});
/// The exit save's message for a settings file it may not write.
std::string ReadOnlyConfigText(const std::string& path);
/// Reads the palette file, if there is one, into settings.Palette; on any error the palette
/// becomes DefaultPalette and `show` gets the message.
void LoadPaletteFile(Settings& settings, const std::string& path, const MessageFn& show);
/// What the exit save may do with the settings file, as the start-up load found it.
enum class ExitSave {
    /// Write the settings (the file was read, is missing, or a rejected one was kept aside).
    Write,
    /// Leave the file as it is: it was rejected and no copy of it could be kept.
    LeaveFile,
};

/// The start-up order: LoadConfig, DefaultPalette if that failed (keeping a rejected file
/// and saying where, or that it stays untouched when no copy can be made), then
/// LoadPaletteFile.
ExitSave LoadSettings(Settings& settings, const std::string& configPath,
                      const std::string& palettePath, const MessageFn& show);

/// Parses an integer as the settings files write colours and numbers: optional sign, then
/// decimal, hexadecimal after 0x, 0X, x or $, octal after &, binary after %. Leading spaces
/// and tabs are skipped; anything else left over fails.
bool ParseSettingInt(std::string_view text, int32_t& out);

/// Brings every setting into the range the window and screen model accept.
void ClampSettings(Settings& settings);

/// The screen font and cell placement the settings describe.
ScreenFont MakeScreenFont(const Settings& settings);
/// Takes font and cell placement back from a screen font (after the font dialog).
void StoreScreenFont(Settings& settings, const ScreenFont& font);
/// Gives the screen the colour settings: palette, default and current text colour, dim mode.
void ApplyScreenSettings(const Settings& settings, Screen& screen);
/// Takes the colour settings back from the screen.
void GatherScreenSettings(Settings& settings, const Screen& screen);

}  // namespace plotwyn
