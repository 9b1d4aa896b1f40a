#include "transfer/LogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "link/Link.h"
#include "settings/SafeSave.h"

namespace plotwyn {

LogWriter::LogWriter(Link& link) : link_(link) {
    buffer_.reserve(BufferSize);
}

std::string LogWriter::TimeStampText(int64_t msSinceEpoch) {
    const time_t seconds = time_t(msSinceEpoch / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  int(msSinceEpoch % 1000));
    return text;
}

void LogWriter::PutTimeStamp() {
    buffer_ += TimeStampText(link_.Clock().WallMs());
}

LogWriter::~LogWriter() {
    StopLogging();
}

bool LogWriter::Open(int flags, std::string& why) {
    Close();
    buffer_.clear();
    lineStart_ = true;
    LogActive = false;
    // Only a regular file: opening a FIFO can block until something reads it, and opening a
    // device can act on it. What stands there is looked at first; then it is opened without
    // blocking and what was opened is looked at again, in case it changed in between.
    struct stat st {};
    if (::stat(LogFileName.c_str(), &st) == 0 && !(why = NotAFileKind(st)).empty()) {
        why = "It is " + why + ", not a regular file.";
        return false;
    }
    fd_ = ::open(LogFileName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags, 0666);
    if (fd_ < 0) {
        why = std::string(std::strerror(errno)) + ".";
        return false;
    }
    if (::fstat(fd_, &st) != 0 || !(why = NotAFileKind(st)).empty()) {
        why = why.empty() ? std::string(std::strerror(errno)) + "."
                          : "It is " + why + ", not a regular file.";
        Close();
        return false;
    }
    LogActive = true;
    return true;
}

bool LogWriter::StartLogging(const std::string& name) {
    StopLogging();
    LogFileName = name;
    std::string why;
    if (Open(O_CREAT | O_TRUNC, why)) return true;
    link_.SetPendingError(ErrorLogCreate, why);
    return false;
}

bool LogWriter::ResumeLogging() {
    if (LogFileName.empty()) return false;
    StopLogging();
    // The file must still be there: a vanished log is reported, not quietly made anew.
    std::string why;
    if (Open(O_APPEND, why)) return true;
    link_.SetPendingError(ErrorLogAppend, why);
    return false;
}

void LogWriter::StopLogging() {
    // Shutdown clears LogActive first and closes later: what is buffered still goes out.
    LogActive = false;
    Flush();
    Close();
}

void LogWriter::Flush() {
    size_t done = 0;
    while (done < buffer_.size() && fd_ >= 0) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk or a vanished device: logging simply stops.
            buffer_.clear();
            LogActive = false;
            Close();
            return;
        }
        done += size_t(n);
    }
    buffer_.clear();
}

void LogWriter::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace plotwyn
