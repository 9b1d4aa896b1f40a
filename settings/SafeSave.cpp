/*
 * Writes a text to a file, by preference through a temporary file renamed over the target.
 * SaveFileSafely resolves links, turns away anything but a regular file, picks the permission bits
 * and tries WriteReplacing. The errno left by that attempt decides whether an existing file goes
 * on to WriteInPlace.
 */
#include "settings/SafeSave.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace plotwyn {

namespace {

/// The process's file-creation mask, read without changing it (022 when it cannot be read).
mode_t CurrentUmask() {
    mode_t mask = 022;
    // umask() can only report the mask by setting it, which other threads creating files would
    // notice, so the octal value is read from the process status instead.
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned v = 0;
            if (std::sscanf(line, "Umask: %o", &v) == 1) {
                mask = mode_t(v & 0777);
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

}  // namespace

std::string NotAFileKind(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "something else";
}

std::string FinalTarget(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p = path;
    // The hop limit ends a circle of links; the path reached by then is used.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(p, ec)) break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative target counts from the link's own folder: /a/b pointing to ../c gives
        // /a/../c, normalised to /c on return.
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.lexically_normal().string();
}

bool WriteAll(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        s.remove_prefix(size_t(n));
    }
    return true;
}

bool WriteReplacing(const std::string& target, const std::string& text, mode_t mode) {
    std::string temp = target + ".XXXXXX";
    // mkstemp puts the real name into temp. Being in the target's folder keeps the later rename
    // within one file system.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp creates the file readable by its owner only, and fchmod ignores the umask, so mode
    // is applied exactly.
    bool ok = ::fchmod(fd, mode) == 0;
    // The flush must come before the rename, or a crash could leave the new name on incomplete
    // contents.
    ok = ok && WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        // unlink may overwrite errno, which the caller still needs to choose its fallback.
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
    }
    return ok;
}

bool WriteInPlace(const std::string& target, const std::string& text) {
    // There is no O_TRUNC here: opening must leave the old text intact while the checks below can
    // still refuse.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A file-size limit stops a write at its offset even inside the old text: ask first.
    rlimit limit{};
    if (ok && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        text.size() > limit.rlim_cur) {
        errno = EFBIG;
        ok = false;
    }
    if (ok && off_t(text.size()) > st.st_size) {
        // Claim the room first; a file system that cannot say ahead is simply written.
        const int r = ::fallocate(fd, 0, 0, off_t(text.size()));
        ok = r == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
    }
    // Cutting comes last: 6 new bytes over 10 old ones replace the first 6, then ftruncate drops
    // the other 4.
    ok = ok && WriteAll(fd, text) && ::ftruncate(fd, off_t(text.size())) == 0 && ::fsync(fd) == 0;
    const int error = errno;
    if (::close(fd) != 0) return false;
    errno = error;
    return ok;
}

SafeSaveResult SaveFileSafely(const std::string& path, const std::string& text) {
    const std::string target = FinalTarget(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !NotAFileKind(old).empty()) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return SafeSaveResult::Failed;
    }
    // With a umask of 022 a new file gets 0644.
    const mode_t mode = exists ? (old.st_mode & 0777) : (0666 & ~CurrentUmask());
    if (WriteReplacing(target, text, mode)) return SafeSaveResult::Replaced;
    // Only a refusal over rights leads to the in-place rewrite; a full disk, for example, ends in
    // Failed.
    if (exists && (errno == EACCES || errno == EPERM || errno == EROFS) &&
        ::access(target.c_str(), W_OK) == 0) {
        if (WriteInPlace(target, text)) return SafeSaveResult::InPlace;
    }
    return SafeSaveResult::Failed;
}

}  // namespace plotwyn
