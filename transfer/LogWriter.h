#pragma once
#include <cstdint>
#include <string>

namespace plotwyn {

class Link;

/// Records what the terminal prints in a text file: printable characters, TAB, LF and CR as
/// character output hands them over. Buffered; flushed after every CR so the file on disk is
/// complete up to the last line end. A failed write or flush stops logging without a word.
/// User-interface thread only.
class LogWriter {
  public:
    /// Errors 12 and 13 are reported through the link's pending error, the reason as its text.
    /// The time stamps are the time of day of the link's clock.
    explicit LogWriter(Link& link);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    /// Logging is on.
    bool LogActive = false;
    /// The name last chosen for a new log; empty until one was. Resuming appends to it.
    std::string LogFileName;
    /// Each logged line starts with the local time, "[2026-12-15 20:41:03.123] ": the first
    /// line of a log and each line after an LF (a bare CR starts none). Off: the bytes alone.
    bool TimeStamps = false;

    /// Starts a new log in `name`, replacing an existing file. On failure logging stays off
    /// and error 13 is reported with the reason as its text. Only a regular file is taken: a
    /// FIFO, a device or a folder is refused without being opened in a way that could block.
    /// Returns whether logging is on.
    bool StartLogging(const std::string& name);
    /// Appends to the last log file again; nothing when none was chosen. On failure logging
    /// stays off and error 12 is reported with the reason, as for StartLogging. Returns
    /// whether logging is on.
    bool ResumeLogging();
    /// Ends logging: flushes and closes the file, ignoring failures.
    void StopLogging();
    /// Writes one byte; a CR also flushes.
    void LogChar(uint8_t c) {
        if (!LogActive) return;
        if (lineStart_ && TimeStamps) PutTimeStamp();
        lineStart_ = c == 10;
        buffer_.push_back(char(c));
        if (c == 13 || buffer_.size() >= BufferSize) Flush();
    }

    /// The time stamp put before a line logged at `msSinceEpoch`, in local time.
    static std::string TimeStampText(int64_t msSinceEpoch);

  private:
    static constexpr size_t BufferSize = 1 << 16;
    bool Open(int flags, std::string& why);
    void Flush();
    void Close();
    void PutTimeStamp();

    Link& link_;
    int fd_ = -1;
    std::string buffer_;
    /// The next byte logged begins a line.
    bool lineStart_ = true;
};

}  // namespace plotwyn
