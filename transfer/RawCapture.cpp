#include "transfer/RawCapture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "link/Link.h"
#include "settings/SafeSave.h"

namespace plotwyn {

namespace {
// The writer looks at the ring at least this often, whatever wakes it.
constexpr int WriterWaitMs = 100;
}  // namespace

RawCapture::RawCapture(Link& link) : link_(link) {}

RawCapture::~RawCapture() {
    Stop();
}

bool RawCapture::Start(const std::string& path) {
    Stop();
    path_ = path;
    target_ = FinalTarget(path);
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && !NotAFileKind(st).empty()) {
        link_.SetPendingError(ErrorCaptureCreate, path_, {}, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return false;
    }
    // Beside the target, so the rename at the end stays within one file system; the mode
    // asked for here, less the umask, is what a new file gets.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = target_ + ".capture-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
            link_.SetPendingError(ErrorCaptureCreate, path_, {}, errno);
            return false;
        }
    }
    // A file replaced keeps its permissions.
    if (::stat(target_.c_str(), &st) == 0) (void)::fchmod(fd_, st.st_mode & 07777);
    stop_.store(false);
    failed_.store(false);
    link_.Capture().Open();
    started_ = true;
    writer_ = std::thread([this] { Writer(); });
    return true;
}

bool RawCapture::Stop() {
    if (!started_) return false;
    started_ = false;
    CaptureTap& tap = link_.Capture();
    tap.Close();
    stop_.store(true);
    tap.Wake();
    writer_.join();
    if (failed_.load()) return false;
    if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0 ||
        ::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        Discard();
        link_.SetPendingError(ErrorCaptureWrite, path_, {}, err);
        return false;
    }
    return true;
}

void RawCapture::Writer() {
    CaptureTap& tap = link_.Capture();
    for (;;) {
        // Whatever was handed over before the stop was asked for is written first.
        const bool stopping = stop_.load();
        const uint8_t* data = nullptr;
        while (int32_t n = tap.PeekSpan(data)) {
            const ssize_t done = ::write(fd_, data, size_t(n));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) return Fail(done < 0 ? errno : ENOSPC);
            tap.Advance(int32_t(done));
        }
        if (tap.Overrun()) return Fail(ENOBUFS);
        if (stopping) return;
        pollfd p{tap.WakeFd(), POLLIN, 0};
        (void)::poll(&p, 1, WriterWaitMs);
        tap.TakeWake();
    }
}

void RawCapture::Fail(int err) {
    // The serial thread stops handing bytes over before anything is dropped.
    link_.Capture().Close();
    Discard();
    failed_.store(true, std::memory_order_release);
    link_.SetPendingError(ErrorCaptureWrite, path_, {}, err);
}

void RawCapture::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
}

}  // namespace plotwyn
