#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "link/Clock.h"

namespace plotwyn::test {

/// A pseudo-terminal pair standing in for the board: the test plays the board on the master
/// side, the program opens the slave path as its serial device.
class PtyBoard {
  public:
    PtyBoard() {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
            // Only the program keeps the device side open.
            close(slave);
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyBoard() { CloseMaster(); }
    PtyBoard(const PtyBoard&) = delete;
    PtyBoard& operator=(const PtyBoard&) = delete;

    void CloseMaster() {
        if (master >= 0) close(master);
        master = -1;
    }

    /// Sends bytes to the program, all of them.
    void Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += size_t(n);
            else
                SleepMs(1);
        }
    }

    /// Reads what the program sent until `count` bytes are there or `timeoutMs` passed.
    std::string Receive(size_t count, int64_t timeoutMs = 3000) {
        std::string out;
        const int64_t t0 = TickCount();
        char buf[4096];
        while (out.size() < count && ElapsedMs(t0) < timeoutMs) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) out.append(buf, size_t(n));
        }
        return out;
    }

    int master = -1;
    std::string path;
};

/// A board on a raw pseudo-terminal: every byte passes both ways unchanged, even before the
/// program sets its own line attributes.
class RawPtyBoard : public PtyBoard {
  public:
    RawPtyBoard() {
        termios t{};
        if (tcgetattr(master, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(master, TCSANOW, &t);
        }
    }
};

/// Polls `done` until it holds or `timeoutMs` passed.
inline bool WaitFor(const std::function<bool()>& done, int64_t timeoutMs = 3000) {
    const int64_t t0 = TickCount();
    while (!done()) {
        if (ElapsedMs(t0) > timeoutMs) return false;
        SleepMs(1);
    }
    return true;
}

}  // namespace plotwyn::test
