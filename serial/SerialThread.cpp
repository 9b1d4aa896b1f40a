#include "serial/SerialThread.h"

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "link/ByteNames.h"
#include "link/Clock.h"
#include "link/Link.h"
#include "serial/PortLock.h"

namespace plotwyn {

namespace {

// A non-blocking device that has nothing for us, or a call cut short by a signal, is not a
// broken device: the bytes simply move on a later call.
bool IsTransient(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

// An empty read cannot tell an idle line from a hung-up device (an unplugged adapter, or the
// far end of a pseudo-terminal gone): both read 0. Only the hang-up raises POLLHUP.
bool HungUp(int32_t fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void AppendToken(std::string& out, const char* token, int32_t len, int32_t& column,
                 int32_t& colour) {
    column += len;
    if (column > 72) {
        out += "\x1b[0m\n";
        column = len;
    }
    out += "\x1b[";
    out += std::to_string(colour);
    out += 'm';
    out += token;
    colour = colour == 44 ? 46 : 44;
}

}  // namespace

std::string RxChunkDumpText(const uint8_t* data, int32_t n, const DumpClock& clock) {
    char header[96];
    std::snprintf(header, sizeof header, "%.2d:%.2d:%.2d.%.3dms   %d bytes", clock.Hours,
                  clock.Minutes, clock.Seconds, clock.Millis, n);
    std::string out = "\x1b[1;33m";
    out += header;
    out += "\x1b[0m\n";
    int32_t column = 0;
    int32_t colour = 44;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t b = data[i];
        if (b >= 32 && b <= 126) {
            if (++column > 72) {
                out += "\x1b[0m\n";
                column = 1;
            }
            out += "\x1b[0m";
            out += char(b);
            continue;
        }
        const std::string name = ByteName(b);
        AppendToken(out, name.c_str(), int32_t(name.size()), column, colour);
    }
    out += "\x1b[0m\n\n";
    return out;
}

void DumpRxChunk(const uint8_t* data, int32_t n, int64_t wallMs) {
    const time_t seconds = time_t(wallMs / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    const DumpClock clock{local.tm_hour, local.tm_min, local.tm_sec, int32_t(wallMs % 1000)};
    const std::string text = RxChunkDumpText(data, n, clock);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

TSerialThread::TSerialThread(Link& link) : link_(link) {}

TSerialThread::~TSerialThread() {
    Stop();
}

bool TSerialThread::Start() {
    if (started_) return true;
    stop_.store(false);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 4 * 1024 * 1024);
    link_.SetThreadPassTime(link_.Now());
    link_.SetSerialThreadRunning(true);
    started_ = pthread_create(&thread_, &attr, &TSerialThread::Body, this) == 0;
    pthread_attr_destroy(&attr);
    // Named, so a look at the process's threads tells them apart.
    if (started_) pthread_setname_np(thread_, "serial");
    if (!started_) link_.SetSerialThreadRunning(false);
    return started_;
}

void TSerialThread::Stop() {
    if (!started_) return;
    stop_.store(true);
    link_.WakeSerial(WakeStop);
    pthread_join(thread_, nullptr);
    started_ = false;
    link_.SetSerialThreadRunning(false);
}

void* TSerialThread::Body(void* self) {
    auto* t = static_cast<TSerialThread*>(self);
    while (!t->stop_.load(std::memory_order_relaxed)) t->Pass();
    return nullptr;
}

void TSerialThread::CountDownPause() {
    link_.CountDownPause();
}

bool TSerialThread::HandshakeWaiting() const {
    return link_.PauseCountdown() > 0;
}

void TSerialThread::CountCauses(uint32_t causes) {
    if (causes & WakeTxQueued) Count(Wake::TxQueued);
    if (causes & WakePause) Count(Wake::Pause);
    if (causes & WakePort) Count(Wake::PortOpen);
    if (causes & WakeStop) Count(Wake::Stop);
}

void TSerialThread::Pass() {
    while (link_.SerialPause() != 0) {
        if (stop_.load(std::memory_order_relaxed)) return;
        // Someone waiting for the count-down is not kept waiting: a paused thread is out of
        // the device already.
        WaitForWork(-1, false, HandshakeWaiting() ? 0 : LongestWaitMs);
        CountDownPause();
    }

    // The phases' budgets go by real time; the stamps others compare with go by the clock.
    const int64_t passStart = TickCount();
    link_.SetThreadPassTime(link_.Now(), std::memory_order_relaxed);
    int64_t lastNow = passStart;
    moved_ = false;

    bool spent = false;
    if (link_.LinkState(std::memory_order_acquire) == LinkOnline) {
        spent = ReadPhase(link_.PortHandle(std::memory_order_relaxed), lastNow,
                          passStart + PhaseBudgetMs);
    }
    if (link_.LinkState(std::memory_order_acquire) == LinkOnline) {
        spent = WritePhase(link_.PortHandle(std::memory_order_relaxed), lastNow,
                           lastNow + PhaseBudgetMs) ||
                spent;
    }

    const bool online = link_.LinkState(std::memory_order_acquire) == LinkOnline;
    const int64_t longest = HandshakeWaiting() ? 0 : LongestWaitMs;
    if (online && spent) {
        // A flood gets passes of at most 10 + 10 ms, each followed by at least 10 ms of rest,
        // so the reads stay in chunks of the same size however fast the bytes come.
        Rest(std::max<int64_t>(10, 20 - (lastNow - passStart)));
        portWoke_ = false;
    } else if (online && !(portWoke_ && !moved_)) {
        portWoke_ =
            WaitForWork(link_.PortHandle(std::memory_order_relaxed), writeRefused_, longest);
    } else if (online) {
        // The port woke us and then had nothing to move: a device that keeps saying "ready"
        // with nothing to read is looked at again after 10 ms, not spun on.
        WaitForWork(-1, false, std::min<int64_t>(10, longest));
        portWoke_ = false;
    } else {
        // Offline there is nothing to look after until a port opens, a pause or a stop wakes
        // us: no pass time to keep fresh (only a thread inside a device call can stall).
        WaitForWork(-1, false, HandshakeWaiting() ? 0 : -1);
        portWoke_ = false;
    }
    CountDownPause();
}

bool TSerialThread::WaitForWork(int32_t fd, bool wantOut, int64_t ms) {
    pollfd fds[2] = {{link_.SerialWakeFd(), POLLIN, 0},
                     {fd, short(POLLIN | (wantOut ? POLLOUT : 0)), 0}};
    const nfds_t n = fd >= 0 ? 2 : 1;
    const int r = poll(fds, n, int(ms));
    if (r < 0) return false;
    const bool portReady = n == 2 && fds[1].revents != 0;
    if (portReady) Count(Wake::Port);
    if (fds[0].revents & POLLIN) CountCauses(link_.TakeSerialWake());
    if (r == 0 && ms > 0) Count(Wake::Timeout);
    return portReady;
}

void TSerialThread::Rest(int64_t ms) {
    const int64_t end = TickCount() + ms;
    for (;;) {
        if (stop_.load(std::memory_order_relaxed) || link_.SerialPause() != 0 ||
            HandshakeWaiting() || link_.LinkState(std::memory_order_acquire) != LinkOnline)
            return;
        const int64_t left = end - TickCount();
        if (left <= 0) return;
        // Queued bytes wait for the next pass like the rest of the flood; only the wake-ups
        // that someone waits on end the rest early.
        pollfd p{link_.SerialWakeFd(), POLLIN, 0};
        if (poll(&p, 1, int(left)) > 0 && (p.revents & POLLIN)) CountCauses(link_.TakeSerialWake());
    }
}

bool TSerialThread::ReadPhase(int32_t fd, int64_t& lastNow, int64_t deadline) {
    for (;;) {
        link_.SetInRead(1, std::memory_order_relaxed);
        link_.SetDeviceCall(DeviceCallRead, std::memory_order_relaxed);
        ssize_t n = read(fd, chunk_, ChunkSize);
        const int err = errno;
        link_.SetDeviceCall(DeviceCallNone, std::memory_order_relaxed);

        if (n > 0) {
            moved_ = true;
            // A raw capture takes the bytes as they came, before anything else sees them.
            CaptureTap& capture = link_.Capture();
            if (capture.On()) capture.Put(chunk_, int32_t(n));
            link_.SetLastRxTime(link_.Now(), std::memory_order_relaxed);
            if (link_.DiagMode(std::memory_order_relaxed) == Diagnostics::ReceivedData) {
                DumpRxChunk(chunk_, int32_t(n), link_.Clock().WallMs());
            }
            // Each echoed line feed settles one pasted line, never below zero.
            if (link_.PasteLinesPending(std::memory_order_relaxed) > 0) {
                for (ssize_t i = 0; i < n; ++i) {
                    if (chunk_[i] != 10) continue;
                    link_.PasteLineEchoed();
                }
            }
            // Whatever does not fit is dropped; the consumer sees a full ring at 99 %.
            link_.RxRing().PushSome(chunk_, int32_t(n));
            link_.RxArrived();
        } else if ((n < 0 && !IsTransient(err)) || (n == 0 && HungUp(fd))) {
            Fail(fd, ErrorPortRead);
        }
        if (n < 0) n = 0;

        lastNow = TickCount();
        link_.SetInRead(0, std::memory_order_relaxed);
        if (link_.LinkState(std::memory_order_acquire) != LinkOnline || n == 0) return false;
        if (lastNow > deadline) return true;
    }
}

bool TSerialThread::WritePhase(int32_t fd, int64_t& lastNow, int64_t deadline) {
    auto& ring = link_.TxRing();
    writeRefused_ = false;
    while (link_.LinkState(std::memory_order_acquire) == LinkOnline && !ring.Empty()) {
        if (lastNow >= deadline) return true;
        link_.SetInWrite(1, std::memory_order_relaxed);
        const int32_t k = ring.Peek(chunk_, ChunkSize);
        link_.SetDeviceCall(DeviceCallWrite, std::memory_order_relaxed);
        const ssize_t n = write(fd, chunk_, size_t(k));
        const int err = errno;
        link_.SetDeviceCall(DeviceCallNone, std::memory_order_relaxed);

        if (n > 0) {
            moved_ = true;
            link_.SetLastTxTime(link_.Now(), std::memory_order_relaxed);
            ring.Advance(int32_t(n));
        } else if (n < 0 && IsTransient(err)) {
            // The device's output queue is full: nothing was written, the bytes stay queued.
            // Spinning on it until the deadline would only burn the core, so the wait that
            // follows watches for room instead.
            deferredWrites_.fetch_add(1, std::memory_order_relaxed);
            writeRefused_ = true;
        } else if (n < 0) {
            Fail(fd, ErrorPortWrite);
        }

        lastNow = TickCount();
        link_.SetInWrite(0, std::memory_order_relaxed);
        if (writeRefused_) return false;
    }
    return false;
}

void TSerialThread::Fail(int32_t fd, int32_t number) {
    link_.SetLinkState(LinkOffline, std::memory_order_release);
    link_.SetPendingError(number, link_.ForgetPort());
    link_.SetDeviceCall(DeviceCallClose, std::memory_order_relaxed);
    // Whoever takes the handle closes it, so a late ClosePort cannot close it a second time.
    if (link_.TakePortHandleIf(fd)) {
        const auto lockFiles = link_.TakePortLockFiles();
        close(fd);
        ReleasePortLock(lockFiles);
    }
    link_.SetDeviceCall(DeviceCallNone, std::memory_order_relaxed);
}

}  // namespace plotwyn
