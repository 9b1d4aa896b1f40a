#pragma once
#include <cstdint>
#include <string>

// The settings, their files' paths and reading and writing, the palette file and the rules
// for numbers in both files come with the settings file.
#include "settings/ConfigFiles.h"
#include "settings/PaletteFile.h"
#include "settings/Settings.h"
#include "settings/TextReader.h"
#include "terminal/Screen.h"
#include "terminal/ScreenFont.h"

namespace plotwyn {

class Terminal;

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
/// The start-up message about a rejected settings file: where it was kept (an empty `backup`:
/// no copy could be made, so the file is left as it is at exit) and which settings are used.
std::string RejectedConfigText(const std::string& path, const std::string& backup,
                               const ConfigStop& stopped = {});
/// The exit save's message for a settings file it may not write.
std::string ReadOnlyConfigText(const std::string& path);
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

/// Brings every setting into the range the window and screen model accept.
void ClampSettings(Settings& settings);

/// The screen font and cell placement the settings describe.
ScreenFont MakeScreenFont(const Settings& settings);
/// Takes font and cell placement back from a screen font (after the font dialog).
void StoreScreenFont(Settings& settings, const ScreenFont& font);
/// Gives the screen the colour settings: palette, default and current text colour, dim mode.
void ApplyScreenSettings(const Settings& settings, Terminal& term);
/// Takes the colour settings back from the screen.
void GatherScreenSettings(Settings& settings, const Screen& screen);

}  // namespace plotwyn
