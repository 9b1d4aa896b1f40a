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

/// Writes one received chunk to standard output in readable form (diagnostics mode 1), stamped
/// with the time of day `wallMs` (milliseconds since the epoch).
void DumpRxChunk(const uint8_t* data, int32_t n, int64_t wallMs);

/// The thread that serves the open serial device: reads into RxRing, writes from TxRing,
/// keeps the time stamps and busy markers, and closes the device itself when a read or write
/// fails. Between passes it waits on the port and on the link's wake-up descriptor, so a byte
/// from the board is read, and a queued byte written, as soon as it is there. The program
/// starts one and never stops it; Stop exists for tests and teardown.
class TSerialThread {
  public:
    static constexpr int32_t ChunkSize = 250;
    /// Reading and writing each get this long per pass.
    static constexpr int64_t PhaseBudgetMs = 10;
    /// The longest wait while a port is open, so ThreadPassTime never looks stalled (offline
    /// the thread waits until it is woken).
    static constexpr int64_t LongestWaitMs = 100;

    /// What ended a wait between passes; one wait may count under several.
    enum class Wake : int {
        Port,      // the port had bytes for us, took bytes again, or hung up
        TxQueued,  // bytes were queued in TxRing
        Pause,     // the pause flag or the handshake count-down changed
        PortOpen,  // a port was opened or is being closed
        Stop,      // Stop was called
        Timeout,   // nothing happened for the longest wait
        Count
    };

    explicit TSerialThread(Link& link);
    ~TSerialThread();
    TSerialThread(const TSerialThread&) = delete;
    TSerialThread& operator=(const TSerialThread&) = delete;

    /// Starts the thread with a 4 MiB stack. Returns false if it could not be created.
    bool Start();
    /// Ends the thread after its current pass and waits for it.
    void Stop();

    /// One pass: pause check, read phase, write phase, wait, handshake count-down.
    void Pass();

    /// Waits between passes that ended for `cause` so far (counted by the serial thread).
    int64_t Wakeups(Wake cause) const {
        return wakeups_[size_t(cause)].load(std::memory_order_relaxed);
    }

    /// Writes the device refused for now (full output queue or interrupted); counted for tests
    /// and benchmarks.
    int64_t DeferredWrites() const { return deferredWrites_.load(std::memory_order_relaxed); }

  private:
    static void* Body(void* self);
    // Each returns whether it ran until its budget was spent.
    bool ReadPhase(int32_t fd, int64_t& lastNow, int64_t deadline);
    bool WritePhase(int32_t fd, int64_t& lastNow, int64_t deadline);
    // Waits up to `ms` for the wake-up descriptor and, when `fd` is not negative, for the port
    // (input, or room to write when `wantOut`). Returns whether the port was ready.
    bool WaitForWork(int32_t fd, bool wantOut, int64_t ms);
    // The rest after a phase that spent its budget: only a stop, a pause, a handshake or the
    // port closing cut it short.
    void Rest(int64_t ms);
    void Count(Wake cause) { wakeups_[size_t(cause)].fetch_add(1, std::memory_order_relaxed); }
    void CountCauses(uint32_t causes);
    bool HandshakeWaiting() const;
    void Fail(int32_t fd, int32_t number);
    void CountDownPause();

    Link& link_;
    pthread_t thread_{};
    bool started_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> deferredWrites_{0};
    std::atomic<int64_t> wakeups_[size_t(Wake::Count)] = {};
    // Set after a write the device refused: the next wait also watches for room to write.
    bool writeRefused_ = false;
    // The port ended the last wait. If the pass then found nothing to move, the next wait
    // leaves the port out for a while: a device that keeps saying "ready" with nothing to read
    // must not spin the core.
    bool portWoke_ = false;
    // The pass read or wrote at least one byte.
    bool moved_ = false;
    uint8_t chunk_[ChunkSize] = {};
};

}  // namespace plotwyn
