#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace plotwyn {

/// What stands at a path, or behind a descriptor, when it is not a regular file: "a folder",
/// "a named pipe (FIFO)", "a device", "a socket" (or "something else"); empty for a regular
/// file. A save or a log writes into regular files only: writing a FIFO blocks until
/// something reads it, and a device is not a file the user keeps.
std::string NotAFileKind(const struct stat& st);

/// Where writing `path` really lands: symbolic links followed to the end, even when the last
/// one dangles (a file kept elsewhere that is not made yet).
std::string FinalTarget(const std::string& path);

/// Writes all of `s` to `fd`, going on after short writes and interruptions. False with errno
/// set on the first failure.
bool WriteAll(int fd, std::string_view s);

/// Writes through a temporary file beside the target, flushed to disk, and a rename, so the
/// target is never half-written. The file gets permissions `mode`. False with errno set when
/// that cannot be done; the temporary file is gone then.
bool WriteReplacing(const std::string& target, const std::string& text, mode_t mode);

/// Rewrites an existing file in place: for a writable file in a folder we may not write,
/// where no temporary file can be made. The file-size limit is looked at and room for the new
/// text claimed before the old text is touched, so a full disk or a file-size limit fails with
/// the file as it was; the new text
/// goes over the old before the file is cut to length, so it is never empty. False with errno
/// set.
bool WriteInPlace(const std::string& target, const std::string& text);

/// How SaveFileSafely went.
enum class SafeSaveResult {
    /// Nothing was changed (errno tells why).
    Failed,
    /// The file was written through a temporary file and a rename.
    Replaced,
    /// The folder could not be written, so the existing file was rewritten in place.
    InPlace,
};

/// Saves `text` as the file at `path`, the way a file the user chose is saved: through links
/// to their target, through a temporary file and a rename, an existing file keeping its
/// permissions and a new one getting the usual ones (0666 less the umask). A writable file in
/// a folder we may not write is rewritten in place. Whatever fails, the old file stays whole
/// and no temporary file is left behind. Something that is not a regular file is not replaced.
SafeSaveResult SaveFileSafely(const std::string& path, const std::string& text);

}  // namespace plotwyn
