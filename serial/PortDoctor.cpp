/*
 * Turns the errno of a failed port open into a finding and a text the user can act on. Examine is
 * the centre: it checks the device file first, then the error code, and the first case that fits
 * decides the finding. The helpers supply its evidence by reading the group file, the process
 * tree, the kernel's lock table and the lock files. The code only reads and advises: the commands
 * in the texts are for the user to run.
 */
#include "serial/PortDoctor.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "serial/PortLock.h"

namespace plotwyn {

namespace {

// The first getgroups call only asks for the count. A failure of either call (-1) is clamped to 0,
// so the list then holds just the effective group. That group is appended because getgroups need
// not include it; a duplicate does no harm, as the list is only searched.
std::vector<gid_t> OwnGroups() {
    std::vector<gid_t> groups(size_t(std::max(0, ::getgroups(0, nullptr))));
    const int n = groups.empty() ? 0 : ::getgroups(int(groups.size()), groups.data());
    groups.resize(size_t(std::max(0, n)));
    groups.push_back(::getegid());
    return groups;
}

// Falls back from the account database to USER and then to an empty name. With an empty name
// GroupListsUser answers false, and Examine prints a literal $USER for the shell to fill in.
std::string LoginName() {
    if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
    if (const char* user = std::getenv("USER")) return user;
    return {};
}

// A file that cannot be read gives an empty string. Holders relies on this when a process ends
// between being found and being named.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Picks the process directories and descriptor numbers out of a /proc listing, so "." and ".."
// drop out too. An empty string is not a number.
bool AllDigits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    // getline yields no last field after a closing separator, so it is added here: "tty:x:5:"
    // gives four fields, the last one empty. An empty input still gives no fields.
    if (!s.empty() && s.back() == sep) parts.emplace_back();
    return parts;
}

// Mode 0660 gives "rw-rw----". The bits run in the order owner, group, others, so i % 3 selects
// the letter. Set-id and sticky bits are not shown.
std::string ModeText(mode_t mode) {
    std::string s = "---------";
    const mode_t bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                            S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    for (int i = 0; i < 9; ++i)
        if (mode & bits[i]) s[size_t(i)] = "rwx"[i % 3];
    return s;
}

std::string KindOf(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return "an ordinary file";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISBLK(st.st_mode)) return "a block device (a disk or the like)";
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device that is not a terminal";
}

}  // namespace

// These are the groups the running process holds, which are fixed at login, unlike the group file.
// Examine compares the two to detect a membership that has not taken effect yet.
std::vector<gid_t> PortDoctorHost::ProcessGroups() {
    return OwnGroups();
}

PortDoctor::PortDoctor() : UserName(LoginName()) {}

// Returns the name on the first line with this number: for gid 20, "dialout:x:20:" gives
// "dialout". An unknown group comes back as its number, so the messages always have something to
// print.
std::string PortDoctor::GroupName(gid_t gid) const {
    std::ifstream in(GroupFile);
    std::string line;
    while (std::getline(in, line)) {
        const auto f = Split(line, ':');
        if (f.size() >= 3 && f[2] == std::to_string(gid)) return f[0];
    }
    return std::to_string(gid);
}

// Reads the member lists in the group file, not the groups of this process. If several lines share
// the number, each is searched until the user is found.
bool PortDoctor::GroupListsUser(gid_t gid) const {
    if (UserName.empty()) return false;
    std::ifstream in(GroupFile);
    std::string line;
    while (std::getline(in, line)) {
        const auto f = Split(line, ':');
        if (f.size() < 4 || f[2] != std::to_string(gid)) continue;
        for (const auto& member : Split(f[3], ','))
            if (member == UserName) return true;
    }
    return false;
}

// Merges three sources into one list of process ids: open descriptors, kernel locks and lock
// files. The later two add an id only if it is not there yet, so a program found in several ways
// is named once. The calling process is not left out.
std::vector<std::string> PortDoctor::Holders(const std::string& device) const {
    std::vector<std::string> found;
    std::vector<std::string> pids;
    // Descriptor links show the path with symbolic links resolved, so a name under
    // /dev/serial/by-id would not match as given.
    const std::string wanted = RealPath(device);
    DIR* proc = ::opendir(ProcRoot.c_str());
    while (const dirent* p = proc ? ::readdir(proc) : nullptr) {
        if (!AllDigits(p->d_name)) continue;
        const std::string pidDir = ProcRoot + "/" + p->d_name;
        // Other users' descriptors are hidden from us; the lock table below may name them.
        DIR* fds = ::opendir((pidDir + "/fd").c_str());
        if (!fds) continue;
        bool holds = false;
        while (const dirent* f = ::readdir(fds)) {
            if (!AllDigits(f->d_name)) continue;
            char target[4096];
            const ssize_t n =
                ::readlink((pidDir + "/fd/" + f->d_name).c_str(), target, sizeof target - 1);
            // The descriptor may have been closed since the directory was read. readlink adds no
            // terminator, so the string is built from the returned length.
            if (n <= 0) continue;
            const std::string t(target, size_t(n));
            if (t == wanted || t == device) {
                holds = true;
                break;
            }
        }
        ::closedir(fds);
        if (holds) pids.push_back(p->d_name);
    }
    if (proc) ::closedir(proc);

    // The lock table names the program that locked the device even when its descriptors are
    // hidden from us (another user's program).
    struct stat st {};
    // Locks belong to the inode of the device file, so the id uses st_dev and st_ino, not the
    // device's own number in st_rdev. It must match the kernel's spelling: major 0, minor 5, inode
    // 123 gives "00:05:123".
    if (::stat(device.c_str(), &st) == 0) {
        char id[64];
        std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino));
        std::ifstream locks(ProcRoot + "/locks");
        std::string line;
        while (std::getline(locks, line)) {
            // "1: FLOCK  ADVISORY  WRITE 1234 00:05:123 0 EOF"; waiters ("->") hold nothing.
            std::istringstream in(line);
            std::string number, kind, mode, access, pid, file;
            in >> number >> kind >> mode >> access >> pid >> file;
            // Locks owned by an open file description are listed with the id -1, which the digit
            // test drops because it names no process.
            if (kind == "->" || file != id || !AllDigits(pid.c_str())) continue;
            if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
        }
    }

    // Programs that mark the port with a lock file (and may not hold it open this moment).
    for (const auto& lock : FindLockFiles(device)) {
        // Only a lock file in state Held adds a process; StuckLockFiles reports the stale and
        // unreadable ones.
        const std::string pid = std::to_string(lock.Pid);
        if (lock.What == LockFileFacts::State::Held &&
            std::find(pids.begin(), pids.end(), pid) == pids.end())
            pids.push_back(pid);
    }

    for (const auto& pid : pids) {
        std::string name = FirstLine(ProcRoot + "/" + pid + "/comm");
        if (name.empty()) name = "a program";
        found.push_back(name + " (process " + pid + ")");
    }
    std::sort(found.begin(), found.end());
    return found;
}

// When the port is missing, the ModemManager note is left out, since that program keeps a port
// busy but does not make it vanish. The brltty note applies either way. Each note starts with a
// line break to stand apart from the text before it.
std::string PortDoctor::GrabberNotes(bool missing) const {
    bool modemManager = false, brltty = false;
    if (DIR* proc = ::opendir(ProcRoot.c_str())) {
        while (const dirent* p = ::readdir(proc)) {
            if (!AllDigits(p->d_name)) continue;
            const std::string name = FirstLine(ProcRoot + "/" + p->d_name + "/comm");
            modemManager = modemManager || name == "ModemManager";
            brltty = brltty || name == "brltty";
        }
        ::closedir(proc);
    }
    std::string notes;
    if (modemManager && !missing) {
        notes +=
            "\nModemManager is running. It probes every newly plugged serial adapter for a modem "
            "and holds the port for up to half a minute while it does: wait a little and try "
            "again. If you use no modem, stop it for good with:\n"
            "    sudo systemctl disable --now ModemManager\n";
    }
    if (brltty) {
        notes +=
            "\nbrltty (a braille display driver) is running. It claims some USB-serial chips "
            "(CH340/CH341, CP210x, FT232) as braille displays, and their port then vanishes. If "
            "you use no braille display, remove it with:\n"
            "    sudo apt remove brltty\n"
            "then unplug the adapter and plug it in again.\n";
    }
    return notes;
}

// Returns an empty string when no lock file is stale or unreadable. Examine uses that to choose
// between this text and the general advice about another program.
std::string PortDoctor::StuckLockFiles(const std::string& device) const {
    std::string text;
    for (const auto& lock : FindLockFiles(device)) {
        if (lock.What == LockFileFacts::State::Unreadable) {
            text += "The lock file " + lock.Path + " marks " + device +
                    " as in use, and it cannot be read (" + std::strerror(lock.Error) +
                    "), so the port is left alone. If no other program uses the port, remove "
                    "the file with:\n    sudo rm " +
                    lock.Path + "\n";
        } else if (lock.What == LockFileFacts::State::Stale) {
            text += "The lock file " + lock.Path + " marks " + device + " as in use by " +
                    (lock.Pid > 0 ? "process " + std::to_string(lock.Pid) + ", which has ended"
                                  : "no process") +
                    ", and it cannot be removed here. Remove it with:\n    sudo rm " + lock.Path +
                    "\n";
        }
    }
    return text;
}

// Looks at nothing on the system: the text comes from the arguments alone, with error being the
// errno the driver gave.
std::string PortDoctor::RateRefused(const std::string& device, int32_t baud, int error) {
    return "The driver of " + device + " does not run at " + std::to_string(baud) +
           " baud; it said: " + std::strerror(error) +
           ".\nChoose a rate the adapter can run (the standard ones, such as 115200, always "
           "work).\n";
}

std::string PortDoctor::PortsNow() const {
    const auto ports = Ports.ListSerialPorts();
    // ListSerialPorts never returns an empty list; finding nothing is signalled by this single
    // placeholder, which must not be printed as a port.
    if (ports.size() == 1 && ports[0] == NoPortsFound) return "No serial ports are present now.\n";
    std::string s = "The serial ports present now:\n";
    for (const auto& p : ports) {
        s += "    " + p;
        const std::string what = Ports.Describe(p);
        if (!what.empty()) s += "  (" + what + ")";
        s += "\n";
    }
    return s;
}

// The order of the cases matters: those after the first rely on st, which is filled only if stat
// succeeded, and permissions are judged only once the file is known to be a character device.
PortDoctor::Diagnosis PortDoctor::Examine(const std::string& device, int error) const {
    Diagnosis d;
    struct stat st {};
    const bool exists = ::stat(device.c_str(), &st) == 0;

    if (!exists || error == ENOENT) {
        d.What = Finding::Missing;
        struct stat link {};
        // stat follows links and lstat does not, so a link whose target is gone is still seen here
        // and its target can be named.
        if (::lstat(device.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(device.c_str(), target, sizeof target - 1);
            d.Text = device + " is a link to " +
                     std::string(target, size_t(std::max<ssize_t>(n, 0))) +
                     ", which does not exist now.\n";
        } else {
            d.Text = "There is no device " + device + " now.\n";
        }
        d.Text +=
            "Is the adapter plugged in? A USB adapter that was unplugged, or plugged into "
            "another socket, can come back under another name.\n\n" +
            PortsNow() + GrabberNotes(true);
        return d;
    }

    if (!S_ISCHR(st.st_mode) || error == ENOTTY || error == EISDIR) {
        d.What = Finding::NotSerial;
        d.Text =
            device + " is " +
            (S_ISCHR(st.st_mode) ? std::string("a device that is not a terminal") : KindOf(st)) +
            ", not a serial port. Choose one of the serial ports.\n\n" + PortsNow();
        return d;
    }

    if (error == EACCES || error == EPERM) {
        const std::string group = GroupName(st.st_gid);
        static PortDoctorHost system;
        const auto groups = (host_ ? host_ : &system)->ProcessGroups();
        const bool inGroupNow = std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
        // A port needs both reading and writing. With mode 0640 joining the group would not help,
        // so the advice becomes to ask the administrator.
        const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        const std::string who = UserName.empty() ? std::string("$USER") : UserName;
        // This must come before the usermod advice; otherwise a user already added to the group
        // would be told to add themselves again.
        if (!inGroupNow && groupMayUse && GroupListsUser(st.st_gid)) {
            d.What = Finding::NeedsNewLogin;
            d.Text = "You were added to the group " + group + ", which may use " + device +
                     ", but this login started before that. Log out and in again (or restart "
                     "the computer); then the port opens.\n";
            return d;
        }
        d.What = Finding::NoPermission;
        if (!inGroupNow && groupMayUse) {
            d.Text = device + " belongs to the group " + group +
                     ", and you are not in it. Add yourself once with:\n"
                     "    sudo usermod -aG " +
                     group + " " + who +
                     "\nthen log out and in again: the change takes effect at your next login.\n";
        } else {
            d.Text = "You may not open " + device + " (its permissions are " +
                     ModeText(st.st_mode) + ", group " + group +
                     "). Ask the machine's administrator to let you use it.\n";
        }
        return d;
    }

    if (error == EBUSY) {
        d.What = Finding::Busy;
        const auto holders = Holders(device);
        const std::string stuck = StuckLockFiles(device);
        // A live holder takes precedence: leftover lock files are reported only when no running
        // program was found.
        if (holders.empty() && !stuck.empty()) {
            d.Text = stuck;
        } else if (holders.empty()) {
            d.Text = "Another program is using " + device +
                     " and holds it for itself. Close the other program (another terminal, an "
                     "upload tool, a plotter) or end its connection, then try again.\n";
        } else {
            d.Text = device + " is in use by ";
            for (size_t i = 0; i < holders.size(); ++i) d.Text += (i ? ", " : "") + holders[i];
            d.Text += ". Close that program or end its connection, then try again.\n";
        }
        d.Text += GrabberNotes(false);
        return d;
    }

    // The device file exists at this point, but nothing works behind it, so the other ports are
    // listed as alternatives.
    if (error == EIO || error == ENXIO || error == ENODEV) {
        d.What = Finding::NotSerial;
        d.Text = "No serial port answers behind " + device +
                 ". An on-board port that is listed by the system but not fitted looks like "
                 "this, as does an adapter that is being unplugged.\n\n" +
                 PortsNow() + GrabberNotes(false);
        return d;
    }

    // Errors without a case above are passed on in the system's own words.
    d.What = Finding::Other;
    d.Text = std::string("The system said: ") + std::strerror(error) + ".\n" + GrabberNotes(false);
    if (d.Text.empty()) d.What = Finding::None;
    return d;
}

}  // namespace plotwyn
