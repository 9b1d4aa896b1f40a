#include "link/CaptureTap.h"

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace plotwyn {

CaptureTap::CaptureTap() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CaptureTap::~CaptureTap() {
    if (wakeFd_ >= 0) close(wakeFd_);
}

void CaptureTap::Put(const uint8_t* data, int32_t n) {
    // Close stores on_ and then reads putting_; this stores putting_ and then reads on_. Both
    // sequentially consistent, so either Close sees this Put under way and waits for it, or
    // this Put sees the capture off.
    putting_.store(true);
    if (on_.load() && !overrun_.load(std::memory_order_relaxed)) {
        const bool wasEmpty = ring_->Empty();
        if (ring_->Used() + n > Size - 1) {
            overrun_.store(true, std::memory_order_release);
        } else {
            ring_->PushSome(data, n);
        }
        // The writer sleeps only on an empty ring; a failure must wake it too.
        if (wasEmpty || Overrun()) Wake();
    }
    putting_.store(false);
}

void CaptureTap::Open() {
    if (!ring_) ring_ = std::make_unique<Ring>();
    ring_->ReadIndex.store(ring_->WriteIndex.load());
    overrun_.store(false);
    TakeWake();
    on_.store(true);
}

void CaptureTap::Close() {
    on_.store(false);
    while (putting_.load()) sched_yield();
}

void CaptureTap::Wake() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
}

void CaptureTap::TakeWake() {
    uint64_t count = 0;
    if (wakeFd_ >= 0) (void)!read(wakeFd_, &count, sizeof count);
}

}  // namespace plotwyn
