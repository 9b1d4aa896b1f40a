/*
 * Moves bytes over the non-blocking master descriptor, with poll doing the waiting. Send and
 * ReadByte wait in slices of at most 100 ms and come back to the stop flag between them, so a stop
 * request is noticed soon.
 */
#include "tools/fakeboard/Wire.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace fakeboard {

volatile std::sig_atomic_t stopRequested = 0;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool Wire::Send(std::string_view s) {
    while (!s.empty()) {
        if (stopRequested) return false;
        const ssize_t n = ::write(master_, s.data(), s.size());
        if (n > 0) {
            s.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        return false;  // EIO: nobody holds the terminal side
    }
    return true;
}

int Wire::Receive(uint8_t& b, int timeoutMs) {
    if (stopRequested) return -1;
    pollfd p{master_, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    // A poll interrupted by a signal also counts as nothing yet; the next call then sees the stop
    // flag.
    if (r <= 0) return 1;
    const ssize_t n = ::read(master_, &b, 1);
    if (n == 1) return 0;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 1;
    return -1;
}

bool Wire::ReadByte(uint8_t& b, int ms) {
    const int64_t t0 = NowMs();
    for (;;) {
        const int64_t left = ms - (NowMs() - t0);
        // Zero milliseconds left still allows one poll, so a byte already waiting is picked up.
        if (left < 0) return false;
        const int r = Receive(b, int(std::min<int64_t>(left, 100)));
        if (r == 0) return true;
        if (r < 0) return false;
    }
}

}  // namespace fakeboard
