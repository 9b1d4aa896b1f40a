#pragma once
#include <string>

namespace plotwyn {

/// The configuration file path for the given XDG_CONFIG_HOME and HOME values (null or empty
/// counts as unset).
std::string ConfigFileFor(const char* xdgConfigHome, const char* home);
/// The configuration file path from the environment.
std::string ConfigFile();
/// The palette file path for an executable path: its extension replaced by ".pal".
std::string PaletteFileFor(const std::string& exePath);
/// The palette file beside the running executable.
std::string PaletteFile();

/// Reads a regular file whole (up to 1 MiB, far beyond any settings or palette file, so a
/// device or a huge file cannot stall start-up). False when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& out);

/// The folder that holds the file at `path`, without a final "/"; empty for a bare name.
std::string FolderOf(const std::string& path);

/// How WriteConfigFile went.
enum class ConfigWrite {
    Written,
    /// The folder of the file could not be made; nothing was written.
    NoFolder,
    /// The file is there but may not be written (no write bit at all); it was left as it is.
    ReadOnly,
    /// The file could not be written; an old one is still whole.
    Failed,
};

/// Writes `text` as the settings file at `path`, making its folder: through a temporary file
/// and a rename, links written through (a dangling one too), an existing file keeping its
/// permissions and a new one getting 0600; a writable file in a folder we may not write is
/// rewritten in place.
ConfigWrite WriteConfigFile(const std::string& path, const std::string& text);

/// Keeps a settings file that LoadConfig rejected (another version, damaged) as a copy beside
/// it named "<file>.rejected-<stamp>" (the local time when `stamp` is empty), before the exit
/// save replaces it. Returns the copy's path; empty when there is no file or no copy was made.
std::string KeepRejectedConfig(const std::string& path, std::string stamp = {});

}  // namespace plotwyn
