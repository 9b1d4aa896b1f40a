#pragma once
#include <string>

namespace plotwyn {

/// Choices added beside the settings file. They are kept in a small file of their own, one
/// "name=value" line each, so the settings file keeps its fixed layout.
struct Options {
    /// Each logged line starts with the time it was printed.
    bool LogTimeStamps = false;
    /// After the device goes away or fails, wait for it to come back and reconnect.
    bool Reconnect = false;

    bool operator==(const Options&) const = default;
};

/// The options file beside a settings file: "Plotwyn64.cfg" becomes "Plotwyn64.options".
std::string OptionsFileFor(const std::string& configPath);

/// Reads the options file. A missing file, unknown names and lines it cannot read leave the
/// options as they were; returns false only when an existing file cannot be read.
bool LoadOptions(Options& options, const std::string& path);

/// Writes the options file, making its folder when needed; returns whether it was written.
bool SaveOptions(const Options& options, const std::string& path);

}  // namespace plotwyn
