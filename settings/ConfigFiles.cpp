#include "settings/ConfigFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "settings/SafeSave.h"

namespace plotwyn {

namespace {

constexpr const char* kAppTitle = "Plotwyn64";
constexpr size_t kMaxFileBytes = 1 << 20;

}  // namespace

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

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    std::string dir = path.substr(0, slash + 1);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

ConfigWrite WriteConfigFile(const std::string& path, const std::string& text) {
    if (const std::string dir = FolderOf(path); !dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec || !std::filesystem::is_directory(dir, ec)) return ConfigWrite::NoFolder;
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
    if (exists && (old.st_mode & 0222) == 0) return ConfigWrite::ReadOnly;
    const mode_t mode = exists ? (old.st_mode & 0777) : 0600;
    bool ok = WriteReplacing(target, text, mode);
    if (!ok && exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        ok = WriteInPlace(target, text);
    }
    return ok ? ConfigWrite::Written : ConfigWrite::Failed;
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

}  // namespace plotwyn
