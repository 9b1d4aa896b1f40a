#include "serial/PortLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace plotwyn {

std::string RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

namespace {

/// The lock folders that exist, each once (/var/lock is often a link to /run/lock).
std::vector<std::string> DistinctFolders() {
    std::vector<std::string> out;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const auto& folder : LockFolders()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        bool again = false;
        for (const auto& s : seen) again = again || s == id;
        if (again) continue;
        seen.push_back(id);
        out.push_back(folder);
    }
    return out;
}

/// Both names a device's lock can have: the one given and the real device's.
std::vector<std::string> LockNames(const std::string& device) {
    std::vector<std::string> names{LockFileName(device)};
    const std::string real = LockFileName(RealPath(device));
    if (real != names[0]) names.push_back(real);
    return names;
}

bool Alive(pid_t pid) {
    // Another user's process cannot be signalled, but it is there.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

/// What the lock file at `path` says; false when there is none.
bool Inspect(const std::string& path, LockFileFacts& facts) {
    facts = LockFileFacts{};
    facts.Path = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return false;
    std::string content;
    if (fd >= 0) {
        char buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        facts.Error = n < 0 ? errno : 0;
        if (n > 0) content.assign(buf, size_t(n));
        ::close(fd);
    } else {
        facts.Error = errno;
    }
    if (facts.Error != 0) {
        facts.What = LockFileFacts::State::Unreadable;
        return true;
    }
    facts.Pid = LockFilePid(content);
    facts.What = Alive(facts.Pid) ? LockFileFacts::State::Held : LockFileFacts::State::Stale;
    return true;
}

/// Writes our lock file; false when the file is there already (errno EEXIST) or cannot be
/// made.
bool WriteOurs(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%10d\n", int(::getpid()));
    const bool written = ::write(fd, text, size_t(n)) == n;
    ::close(fd);
    if (!written) ::unlink(path.c_str());
    return written;
}

/// Clears the way at `path`: true when no lock stands there now (a stale one was removed).
bool ClearStale(const std::string& path) {
    LockFileFacts facts;
    if (!Inspect(path, facts)) return true;
    if (facts.What != LockFileFacts::State::Stale) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

std::vector<std::string>& LockFolders() {
    static std::vector<std::string> folders{"/run/lock", "/var/lock"};
    return folders;
}

std::string LockFileName(const std::string& device) {
    std::string name;
    if (device.rfind("/dev/", 0) == 0) {
        name = device.substr(5);
        for (char& c : name)
            if (c == '/') c = '_';
    } else {
        const size_t slash = device.find_last_of('/');
        name = slash == std::string::npos ? device : device.substr(slash + 1);
    }
    return "LCK.." + name;
}

pid_t LockFilePid(const std::string& content) {
    // Older programs wrote the id as a binary int of four bytes.
    const bool text = content.find_first_not_of(" 0123456789\n") == std::string::npos;
    if (!text && content.size() == sizeof(int)) {
        int pid = 0;
        std::memcpy(&pid, content.data(), sizeof pid);
        return pid > 0 ? pid_t(pid) : 0;
    }
    long pid = 0;
    size_t i = content.find_first_not_of(' ');
    if (i == std::string::npos || content[i] < '0' || content[i] > '9') return 0;
    for (; i < content.size() && content[i] >= '0' && content[i] <= '9'; ++i) {
        pid = pid * 10 + (content[i] - '0');
        if (pid > 0x7fffffff) return 0;
    }
    return pid_t(pid);
}

std::vector<LockFileFacts> FindLockFiles(const std::string& device) {
    std::vector<LockFileFacts> found;
    for (const auto& folder : DistinctFolders()) {
        for (const auto& name : LockNames(device)) {
            LockFileFacts facts;
            if (Inspect(folder + "/" + name, facts)) found.push_back(facts);
        }
    }
    return found;
}

bool TakePortLock(const std::string& device, std::vector<std::string>& ours) {
    ours.clear();
    const auto folders = DistinctFolders();
    for (const auto& folder : folders)
        for (const auto& name : LockNames(device))
            if (!ClearStale(folder + "/" + name)) return false;

    const std::string name = LockFileName(RealPath(device));
    for (const auto& folder : folders) {
        const std::string path = folder + "/" + name;
        if (WriteOurs(path)) {
            ours.push_back(path);
            continue;
        }
        // Otherwise the folder is not ours to write in: the port is used without a lock there.
        if (errno != EEXIST) continue;
        // A lock that appeared since the look above: one more look, as for the first.
        if (!ClearStale(path) || !WriteOurs(path)) {
            ReleasePortLock(ours);
            ours.clear();
            return false;
        }
        ours.push_back(path);
    }
    return true;
}

void ReleasePortLock(const std::vector<std::string>& ours) {
    for (const auto& path : ours) {
        LockFileFacts facts;
        if (Inspect(path, facts) && facts.Pid == ::getpid()) ::unlink(path.c_str());
    }
}

}  // namespace plotwyn
