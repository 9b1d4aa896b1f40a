/*
 * Follows a serial connection through repeated Step calls and reopens a lost device once its name
 * exists again. Step compares the link state it is given with the one it saw last: going online
 * records the device's names, speed and line settings, and going offline starts a wait if the
 * watch is armed and enabled. UserClosed disarms it, so it must run before the Step that first
 * sees the link offline, or the closed port would be waited for.
 */
#include "session/Reconnect.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include "link/Clock.h"

namespace plotwyn {

namespace {

std::string RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

}  // namespace

bool ReconnectHost::Open(const std::string& path, int32_t baud, const std::string& line) {
    (void)path;
    (void)baud;
    (void)line;
    return false;
}

bool ReconnectHost::Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

ReconnectWatch::ReconnectWatch(const Clock& clock, ReconnectHost* host)
    : clock_(clock), host_(host ? host : &noHost_) {}

// Compares resolved device files, so a match does not depend on how `path` was written. Step calls
// this at connect, while the link still leads to the device.
std::string ReconnectWatch::ByIdNameOf(const std::string& path) const {
    const std::string device = RealPath(path);
    if (device.empty()) return {};
    if (path.rfind(ByIdDir + "/", 0) == 0) return path;
    DIR* dir = ::opendir(ByIdDir.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string link = ByIdDir + "/" + name;
        if (RealPath(link) == device) {
            found = link;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string ReconnectWatch::GoneAgainText(const std::string& name) {
    return "\r      " + name +
           "      \r      went away again just after it was reconnected.      " +
           "\r\r      Stopped waiting for it: press Ctrl+Space to connect again.      \r";
}

void ReconnectWatch::Step(bool online, const std::string& portName, int32_t baud,
                          const std::string& line) {
    if (online) {
        if (!wasOnline_) {
            // A new connection, by hand or by this watch: this is the device to wait for.
            wasOnline_ = true;
            armed_ = true;
            waiting_ = false;
            reopenedAt_ = reopening_ ? clock_.Now() : -1;
            reopening_ = false;
            path_ = portName;
            baud_ = baud;
            line_ = line;
            byId_ = ByIdNameOf(portName);
        }
        return;
    }
    if (wasOnline_) {
        wasOnline_ = false;
        if (armed_ && Enabled) {
            // Reopened at 10000 ms and lost at 14999 gives 4999, which disarms the watch until the
            // next connection; lost at 15000, it waits again.
            if (reopenedAt_ >= 0 && clock_.Now() - reopenedAt_ < BounceMs) {
                armed_ = false;
                host_->Say(GoneAgainText(WaitingFor()));
                return;
            }
            waiting_ = true;
        }
    }
    if (!waiting_) return;
    if (!Enabled) {
        waiting_ = false;
        return;
    }
    const std::string wanted = WaitingFor();
    if (!host_->Exists(wanted)) return;
    // Back under its stable name: open what that name leads to now, unless it was opened by it.
    std::string open = path_;
    if (!byId_.empty() && byId_ != path_) {
        // Opened as ttyUSB0 and back as ttyUSB1, the by-id link now resolves to ttyUSB1. A link
        // that vanished since the Exists check gives an empty name, and the next step tries again.
        open = RealPath(byId_);
        if (open.empty()) return;
    }
    // Set before Open so that the online step below, or one run inside Open, stamps reopenedAt_.
    reopening_ = true;
    if (host_->Open(open, baud_, line_)) {
        ++reconnects_;
        Step(true, open, baud_, line_);
    } else {
        reopening_ = false;  // still waiting; an open that fails shows nothing
    }
}

void ReconnectWatch::UserClosed() {
    armed_ = false;
    waiting_ = false;
}

void ReconnectWatch::StopWaiting() {
    armed_ = false;
    waiting_ = false;
}

}  // namespace plotwyn
