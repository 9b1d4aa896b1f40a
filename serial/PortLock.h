#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace plotwyn {

/// The folders where serial programs keep their lock files (UUCP style, LCK..NAME holding
/// the holder's process id), the usual one first. A folder that is another's link, or that
/// does not exist, is passed over. Tests point it at a folder of their own.
std::vector<std::string>& LockFolders();

/// The path with every link followed; the path itself when it cannot be resolved.
std::string RealPath(const std::string& path);

/// The lock file's name for a device path: "LCK.." and the path below /dev with each "/" as
/// "_" (LCK..ttyUSB0, LCK..pts_3); for a path elsewhere, its last component.
std::string LockFileName(const std::string& device);

/// A lock file that stands for a device.
struct LockFileFacts {
    enum class State {
        /// Its process is alive (or belongs to another user, which also counts).
        Held,
        /// Its process has ended, or it names none.
        Stale,
        /// It could not be read.
        Unreadable,
    };
    std::string Path;
    State What = State::Stale;
    pid_t Pid = 0;
    /// The errno of the failed read.
    int Error = 0;
};

/// The process id in a lock file's content: ten ASCII digits and a newline, or a binary int
/// from older programs; 0 when it names none.
pid_t LockFilePid(const std::string& content);

/// The lock files for `device` under its own name and under its real device's (a by-id link
/// and its tty), in each lock folder.
std::vector<LockFileFacts> FindLockFiles(const std::string& device);

/// Before a device is opened: a stale lock file is removed; one that is held, unreadable, or
/// stale and cannot be removed refuses the port (false, nothing written). Otherwise our own
/// lock file is written under the real device's name in each lock folder where we may write,
/// and `ours` gets their paths.
bool TakePortLock(const std::string& device, std::vector<std::string>& ours);

/// Removes our lock files (one that is no longer ours is left alone).
void ReleasePortLock(const std::vector<std::string>& ours);

}  // namespace plotwyn
