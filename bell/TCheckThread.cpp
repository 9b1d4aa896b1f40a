#include "bell/TCheckThread.h"

#include <ctime>
#include <mutex>

#include "link/Clock.h"

namespace plotwyn {

namespace {

struct BodyArgs {
    TCheckThread* self;
    std::shared_ptr<void> run;
};

}  // namespace

bool BellHost::PlayTone(int32_t frequency, int32_t durationMs, int32_t volume, bool vibrato) {
    (void)frequency;
    (void)durationMs;
    (void)volume;
    (void)vibrato;
    return false;
}

void BellHost::Sleep(TCheckThread& bell, int64_t ms) {
    bell.Pause(ms);
}

void BellHost::Idle(TCheckThread& bell) {
    bell.AwaitRequest();
}

TCheckThread::TCheckThread(BellCounter& bellQueue, const std::atomic<uint8_t>& bellVolume,
                           const Clock& clock, BellHost* host)
    : queue_(bellQueue), volume_(bellVolume), clock_(clock), host_(host ? host : &noHost_) {}

void TCheckThread::Pause(int64_t ms) {
    queue_.WaitUntil([this] { return stop_.load(); }, ms);
}

void TCheckThread::AwaitRequest() {
    queue_.WaitUntil([this] { return stop_.load() || queue_.load() > 0; }, -1);
}

TCheckThread::~TCheckThread() {
    Stop();
}

bool TCheckThread::Start() {
    if (started_) return true;
    stop_.store(false);
    leftBehind_ = false;
    run_ = std::make_shared<Run>();
    current_ = run_.get();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 4 * 1024 * 1024);
    auto* args = new BodyArgs{this, run_};
    started_ = pthread_create(&thread_, &attr, &TCheckThread::Body, args) == 0;
    pthread_attr_destroy(&attr);
    if (started_) pthread_setname_np(thread_, "bell");
    if (!started_) {
        delete args;
        current_ = nullptr;
    }
    return started_;
}

void TCheckThread::Stop() {
    if (!started_) return;
    started_ = false;
    stop_.store(true);
    queue_.Wake();
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += long(StopWaitMs) * 1000000L;
    deadline.tv_sec += deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    if (pthread_timedjoin_np(thread_, nullptr, &deadline) == 0) {
        current_ = nullptr;
        return;
    }
    // The thread is inside the player (nowhere else does it stay this long once stopped): the
    // sound library waits on a device that takes no samples. Closing the program must not wait
    // for it, and the thread must not come back to this object.
    {
        std::lock_guard<std::mutex> hold(run_->lock);
        run_->abandoned = true;
    }
    pthread_detach(thread_);
    leftBehind_ = true;
}

void* TCheckThread::Body(void* argsPtr) {
    std::unique_ptr<BodyArgs> args(static_cast<BodyArgs*>(argsPtr));
    const std::shared_ptr<Run> run = std::static_pointer_cast<Run>(args->run);
    TCheckThread* t = args->self;
    // Held whenever the thread touches the object; let go only while a tone plays.
    std::unique_lock<std::mutex> hold(run->lock);
    while (!run->abandoned && !t->stop_.load()) t->Execute();
    return nullptr;
}

bool TCheckThread::Execute() {
    const int64_t start = clock_.Now();
    if (!queue_.TakeOne(BacklogLimit)) {
        host_->Idle(*this);
        idleWakeups_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }

    const int32_t volume = volume_.load();
    if (volume == 0) {
        host_->Sleep(*this, 10);
        return true;
    }
    // The thread's own copy: a thread left behind by Stop does not come back to this object
    // for its host.
    BellHost* const host = host_;
    if (Run* run = current_) {
        run->lock.unlock();
        host->PlayTone(BellFrequency, ToneMs, volume, true);
        run->lock.lock();
        if (run->abandoned) return false;  // this object may be gone: touch nothing
    } else {
        host->PlayTone(BellFrequency, ToneMs, volume, true);
    }
    const int64_t left = TonePeriodMs - (clock_.Now() - start);
    if (left > 0 && !stop_.load()) host_->Sleep(*this, left);
    return true;
}

}  // namespace plotwyn
