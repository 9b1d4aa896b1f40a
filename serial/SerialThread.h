#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace plotwyn {

class Link;

/// Clock time of day used in the received-data dump header.
struct DumpClock {
    int32_t Hours = 0, Minutes = 0, Seconds = 0, Millis = 0;
};

/// The received-data dump of one chunk, exactly as written to standard output.
std::string RxChunkDumpText(const uint8_t* data, int32_t n, const DumpClock& clock);

/// Writes one received chunk to standard output in readable form (diagnostics mode 1).
void DumpRxChunk(const uint8_t* data, int32_t n);

/// The thread that serves the open serial device: reads into RxRing, writes from TxRing,
/// keeps the time stamps and busy markers, and closes the device itself when a read or write
/// fails. The program starts one and never stops it; Stop exists for tests and teardown.
class TSerialThread {
  public:
    static constexpr int32_t ChunkSize = 250;

    explicit TSerialThread(Link& link);
    ~TSerialThread();
    TSerialThread(const TSerialThread&) = delete;
    TSerialThread& operator=(const TSerialThread&) = delete;

    /// Starts the thread with a 4 MiB stack. Returns false if it could not be created.
    bool Start();
    /// Ends the thread after its current pass and waits for it.
    void Stop();

    /// One pass: pause check, read phase, write phase, sleep, handshake count-down.
    void Pass();

    /// Writes the device refused for now (full output queue or interrupted); counted for tests
    /// and benchmarks.
    int64_t DeferredWrites() const { return deferredWrites_.load(std::memory_order_relaxed); }

  private:
    static void* Body(void* self);
    void ReadPhase(int32_t fd, int64_t& lastNow, int64_t deadline);
    void WritePhase(int32_t fd, int64_t& lastNow, int64_t deadline);
    void Fail(int32_t fd, int32_t number);
    void CountDownPause();

    Link& link_;
    pthread_t thread_{};
    bool started_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> deferredWrites_{0};
    uint8_t chunk_[ChunkSize] = {};
};

}  // namespace plotwyn
