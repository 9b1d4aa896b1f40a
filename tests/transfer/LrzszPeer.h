#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "link/Clock.h"

namespace plotwyn::test {

/// lrzsz's sx and rx on the board's side of a pseudo-terminal, behind a shim that plays the
/// board's start lines first.
class LrzszPeer {
  public:
    explicit LrzszPeer(int master) : master_(master) {}
    ~LrzszPeer() { Stop(); }
    LrzszPeer(const LrzszPeer&) = delete;
    LrzszPeer& operator=(const LrzszPeer&) = delete;

    static bool Available() {
        return ::access("/usr/bin/rx", X_OK) == 0 && ::access("/usr/bin/sx", X_OK) == 0;
    }

    /// As the board's loader: answers CAN with ACK until the "XMODEM RECEIVE" CR line has
    /// come, then hands the line to `rx -X file`. False when the line never came.
    bool LoadInto(const std::string& file, int64_t timeoutMs = 10000) {
        if (!AwaitLine("XMODEM RECEIVE\r", timeoutMs)) return false;
        // rx writes only below its working folder.
        const size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
        return Spawn({"rx", "-X", "-q", "-y", file.substr(slash + 1)}, folder);
    }
    /// As the board's sender, started straight away: `sx -X file` waits for the NAK.
    bool SendFrom(const std::string& file) { return Spawn({"sx", "-X", "-q", file}); }
    /// As the board's SEND command: waits for "XMODEM SEND" CR, answers with the start line,
    /// then runs `sx -X file`.
    bool SendOnCommand(const std::string& file, int64_t timeoutMs = 10000) {
        if (!AwaitLine("XMODEM SEND\r", timeoutMs)) return false;
        const std::string line = "XMODEM SEND\r\n";
        if (::write(master_, line.data(), line.size()) != ssize_t(line.size())) return false;
        return SendFrom(file);
    }
    /// Runs `args` (an lrzsz program and its options) on the line in `folder`, straight away.
    bool Run(std::vector<std::string> args, const std::string& folder = ".") {
        return Spawn(std::move(args), folder);
    }
    /// Waits for the peer to finish; its exit status, or -1 when it had to be stopped.
    int Wait(int64_t timeoutMs = 20000) {
        if (pid_ <= 0) return -1;
        const int64_t t0 = TickCount();
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (ElapsedMs(t0) > timeoutMs) {
                Stop();
                return -1;
            }
            SleepMs(10);
        }
    }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    bool AwaitLine(const std::string& want, int64_t timeoutMs) {
        std::string seen;
        const int64_t t0 = TickCount();
        while (ElapsedMs(t0) < timeoutMs) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char c = 0;
            // One byte at a time: nothing after the line may be taken from the peer.
            if (::read(master_, &c, 1) != 1) continue;
            if (c == '\x18') {
                if (::write(master_, "\x06", 1) != 1) return false;
                continue;
            }
            seen.push_back(c);
            if (seen.size() >= want.size() && seen.ends_with(want)) return true;
        }
        return false;
    }
    bool Spawn(std::vector<std::string> args, const std::string& folder = ".") {
        const pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            // The peer reads and writes the line as its standard input and output, blocking.
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) & ~O_NONBLOCK);
            ::dup2(master_, 0);
            ::dup2(master_, 1);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(("/usr/bin/" + args[0]).c_str(), argv.data());
            ::_exit(127);
        }
        pid_ = pid;
        return true;
    }

    int master_;
    pid_t pid_ = -1;
};

}  // namespace plotwyn::test
