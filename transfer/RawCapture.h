#pragma once
#include <atomic>
#include <string>
#include <thread>

namespace plotwyn {

class Link;

/// Writes every byte the serial thread receives to a file, exactly as it came and before
/// anything interprets it (an XMODEM transfer's bytes too), for replaying a session. The
/// serial thread hands the bytes over through the link's CaptureTap; a writer thread of its
/// own writes them, so the reads never wait on the disk. The file is written as a temporary
/// file beside the chosen one and renamed over it when the capture stops, so the chosen file
/// is never half-written. A file that cannot be written (a full disk) or a disk that falls
/// 20 seconds behind ends the capture: error 15 is reported and its temporary file removed;
/// nothing else stops. User-interface thread, but for the writer.
class RawCapture {
  public:
    /// Errors 14 and 15 go to the link's pending error report.
    explicit RawCapture(Link& link);
    /// Stops a running capture, keeping its file.
    ~RawCapture();
    RawCapture(const RawCapture&) = delete;
    RawCapture& operator=(const RawCapture&) = delete;

    /// Starts capturing into `path` (a capture running already is stopped first and kept).
    /// Only a regular file is replaced. On failure error 14 is reported; returns whether the
    /// capture runs.
    bool Start(const std::string& path);
    /// Stops the capture and puts its file in place. Returns whether a file was kept: false
    /// when none ran, when the writer had failed (reported then), or when the file could not be
    /// finished (error 15).
    bool Stop();
    /// A capture runs: started, and neither stopped nor failed.
    bool Running() const { return started_ && !failed_.load(std::memory_order_acquire); }
    /// The file of the last capture started.
    const std::string& FileName() const { return path_; }

  private:
    void Writer();
    /// Writer thread: ends the capture for `err`, reported as error 15.
    void Fail(int err);
    /// Drops the temporary file.
    void Discard();

    Link& link_;
    std::string path_;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool started_ = false;
    std::thread writer_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
};

}  // namespace plotwyn
