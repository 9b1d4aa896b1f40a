#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "link/ByteRing.h"

namespace plotwyn {

/// Where the serial thread hands every received chunk, as read and before anything looks at
/// it, while a raw capture runs; the capture's writer thread takes the bytes out and writes
/// them. The serial thread never waits here: a chunk that finds no room marks the capture
/// overrun, and the writer ends it as a failure. While no capture runs, the serial thread
/// pays one relaxed load per chunk (On).
class CaptureTap {
  public:
    /// Room for 20 seconds of the fastest line (400,000 bytes a second) while the disk stalls.
    static constexpr int32_t Size = 1 << 23;
    using Ring = ByteRing<Size>;

    CaptureTap();
    ~CaptureTap();
    CaptureTap(const CaptureTap&) = delete;
    CaptureTap& operator=(const CaptureTap&) = delete;

    /// A capture takes received bytes. Serial thread, before Put.
    bool On() const { return on_.load(std::memory_order_relaxed); }
    /// Serial thread: hands over `n` received bytes. Nothing is taken once a chunk did not fit.
    void Put(const uint8_t* data, int32_t n);

    /// Empties the ring and starts taking bytes. The capture's owner, while it is off.
    void Open();
    /// Stops taking bytes; once it returns no Put is under way, so the ring holds all there
    /// will be. Any thread but the serial one.
    void Close();

    /// A chunk found no room: the capture lacks bytes from there on.
    bool Overrun() const { return overrun_.load(std::memory_order_acquire); }
    /// Writer side: the waiting bytes in one piece, and consuming them.
    int32_t PeekSpan(const uint8_t*& data) const { return ring_->PeekSpan(data); }
    void Advance(int32_t n) { ring_->Advance(n); }
    /// Readable when Put added bytes to an empty ring; the writer waits on it.
    int WakeFd() const { return wakeFd_; }
    /// Writer side: empties WakeFd.
    void TakeWake();
    /// Makes WakeFd readable, so the writer looks again (its owner stops it).
    void Wake();

  private:
    // Made at the first Open and kept: a Put under way never finds it gone.
    std::unique_ptr<Ring> ring_;
    std::atomic<bool> on_{false};
    // Set by the serial thread around a Put: Close waits for it to clear.
    std::atomic<bool> putting_{false};
    std::atomic<bool> overrun_{false};
    int wakeFd_ = -1;
};

}  // namespace plotwyn
