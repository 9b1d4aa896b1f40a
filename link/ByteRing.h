#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>

namespace plotwyn {

/// Fixed-size single-producer/single-consumer byte ring. Each index has one writer; the
/// producer stores data before publishing WriteIndex (release), the consumer reads data
/// before publishing ReadIndex (release). Holds at most N - 1 bytes.
template <int32_t N>
struct ByteRing {
    static_assert((N & (N - 1)) == 0, "ring size must be a power of two");
    static constexpr int32_t Size = N;

    uint8_t Buffer[N] = {};
    std::atomic<int32_t> WriteIndex{0};
    std::atomic<int32_t> ReadIndex{0};

    static constexpr int32_t Wrap(int32_t i) { return i & (N - 1); }

    /// Bytes held, as seen from either side.
    int32_t Used() const {
        int32_t d =
            WriteIndex.load(std::memory_order_acquire) - ReadIndex.load(std::memory_order_acquire);
        return d < 0 ? d + N : d;
    }
    bool Empty() const { return Used() == 0; }

    /// Producer side: stores one byte, or drops it when the ring is full.
    bool Push(uint8_t b) {
        int32_t w = WriteIndex.load(std::memory_order_relaxed);
        int32_t next = Wrap(w + 1);
        if (next == ReadIndex.load(std::memory_order_acquire)) return false;
        Buffer[w] = b;
        WriteIndex.store(next, std::memory_order_release);
        return true;
    }

    /// Producer side: stores as many bytes as fit, publishing the index once. Returns the count.
    int32_t PushSome(const uint8_t* data, int32_t n) {
        int32_t w = WriteIndex.load(std::memory_order_relaxed);
        int32_t r = ReadIndex.load(std::memory_order_acquire);
        int32_t free = r - w - 1;
        if (free < 0) free += N;
        if (n > free) n = free;
        int32_t first = n < N - w ? n : N - w;
        std::memcpy(Buffer + w, data, size_t(first));
        std::memcpy(Buffer, data + first, size_t(n - first));
        WriteIndex.store(Wrap(w + n), std::memory_order_release);
        return n;
    }

    /// Consumer side: takes one byte if there is one.
    bool Pop(uint8_t& b) {
        int32_t r = ReadIndex.load(std::memory_order_relaxed);
        if (r == WriteIndex.load(std::memory_order_acquire)) return false;
        b = Buffer[r];
        ReadIndex.store(Wrap(r + 1), std::memory_order_release);
        return true;
    }

    /// Consumer side: copies up to `max` bytes from ReadIndex on without consuming them.
    int32_t Peek(uint8_t* out, int32_t max) const {
        int32_t r = ReadIndex.load(std::memory_order_relaxed);
        int32_t w = WriteIndex.load(std::memory_order_acquire);
        int32_t n = w - r;
        if (n < 0) n += N;
        if (n > max) n = max;
        int32_t first = n < N - r ? n : N - r;
        std::memcpy(out, Buffer + r, size_t(first));
        std::memcpy(out + first, Buffer, size_t(n - first));
        return n;
    }

    /// Consumer side: where the bytes from ReadIndex on lie in one piece (up to the end of the
    /// buffer), and how many there are, without consuming them.
    int32_t PeekSpan(const uint8_t*& data) const {
        int32_t r = ReadIndex.load(std::memory_order_relaxed);
        int32_t w = WriteIndex.load(std::memory_order_acquire);
        data = Buffer + r;
        return (w >= r ? w : N) - r;
    }

    /// Consumer side: consumes `n` bytes already looked at with Peek or PeekSpan.
    void Advance(int32_t n) {
        int32_t r = ReadIndex.load(std::memory_order_relaxed);
        ReadIndex.store(Wrap(r + n), std::memory_order_release);
    }
};

constexpr int32_t RxRingSize = 262144;
constexpr int32_t TxRingSize = 16384;
using RxRingType = ByteRing<RxRingSize>;
using TxRingType = ByteRing<TxRingSize>;

}  // namespace plotwyn
