#include "settings/Options.h"

#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "settings/ConfigFiles.h"
#include "settings/SafeSave.h"

namespace plotwyn {

namespace {

struct Entry {
    std::string_view Name;
    bool Options::*Flag;
};

constexpr Entry kEntries[] = {
    {"log-time-stamps", &Options::LogTimeStamps},
    {"reconnect", &Options::Reconnect},
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::string OptionsFileFor(const std::string& configPath) {
    constexpr std::string_view ext = ".cfg";
    std::string path = configPath;
    if (path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0)
        path.resize(path.size() - ext.size());
    return path + ".options";
}

bool LoadOptions(Options& options, const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    // Read as the settings file is: a regular file only, opened without blocking, so a FIFO
    // or a device put in its place cannot hold up the start.
    std::string text;
    if (!ReadFileBytes(path, text)) return false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view l = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const size_t eq = l.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view name = Trim(l.substr(0, eq));
        const std::string_view value = Trim(l.substr(eq + 1));
        for (const auto& e : kEntries) {
            if (e.Name != name) continue;
            if (value == "1") options.*e.Flag = true;
            if (value == "0") options.*e.Flag = false;
        }
    }
    return true;
}

bool SaveOptions(const Options& options, const std::string& path) {
    std::error_code ec;
    const auto dir = std::filesystem::path(path).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    std::string text;
    for (const auto& e : kEntries) {
        text += e.Name;
        text += options.*e.Flag ? "=1\n" : "=0\n";
    }
    // A file we may not write stays as it is, as when it was opened for writing: the rename
    // would replace it behind its owner's back.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return false;
    return SaveFileSafely(path, text) != SafeSaveResult::Failed;
}

}  // namespace plotwyn
