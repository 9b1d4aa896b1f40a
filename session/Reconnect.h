#pragma once
#include <cstdint>
#include <string>

#include "link/Clock.h"

namespace plotwyn {

/// What the reconnect watch needs from outside. The defaults open nothing and say nothing; the
/// device check is the system's.
class ReconnectHost {
  public:
    virtual ~ReconnectHost() = default;
    /// Opens the port without reporting a failure; true when it opened.
    virtual bool Open(const std::string& path, int32_t baud, const std::string& line);
    /// Whether a path names an existing file, links followed.
    virtual bool Exists(const std::string& path);
    /// Tells the user something once (the device that keeps going away).
    virtual void Say(const std::string& text) { (void)text; }
};

/// Waits for a board that went away (unplugged, reset, a failed read or write) to come back
/// and reopens it with the same speed and line settings. The same device is the same name in
/// /dev/serial/by-id when it has one (a USB adapter may come back as another ttyUSB), else
/// the same path. A device that goes away again within 5 s of being reopened by the watch (a
/// board that resets whenever it is opened) ends the waiting, with one message.
///
/// The window calls Step every 300 ms (and after a connect) and UserClosed wherever the user
/// closes the port. User-interface thread only.
class ReconnectWatch {
  public:
    /// The watch's 5-second guard goes by `clock`, which must outlive it. Until a host is set,
    /// the defaults of ReconnectHost apply.
    explicit ReconnectWatch(const Clock& clock = SystemClock(), ReconnectHost* host = nullptr);
    ReconnectWatch(const ReconnectWatch&) = delete;
    ReconnectWatch& operator=(const ReconnectWatch&) = delete;
    /// The open, the device check and the message; null: the defaults. The host
    /// must outlive the watch.
    void SetHost(ReconnectHost* host) { host_ = host ? host : &noHost_; }

    /// The option: wait and reconnect. Switching it off ends a wait at the next step.
    bool Enabled = false;
    /// Where the stable names of serial devices are; replaceable for tests.
    std::string ByIdDir = "/dev/serial/by-id";

    /// What the link is doing now, on every tick: `online`, and the open port's name, speed
    /// and line settings while it is. Notices a new connection and a lost one, and while
    /// waiting reopens the device once it is there.
    void Step(bool online, const std::string& portName, int32_t baud, const std::string& line);
    /// The user closed the port, or connects by hand: nothing to wait for.
    void UserClosed();
    /// Stops a wait (Ctrl+Space while waiting); the next connection arms the watch again.
    void StopWaiting();

    /// Waiting for the device to come back.
    bool Waiting() const { return waiting_; }
    /// The name waited for (the by-id name when there is one).
    std::string WaitingFor() const { return byId_.empty() ? path_ : byId_; }
    /// Times the watch reopened a device.
    int Reconnects() const { return reconnects_; }

    /// The name in ByIdDir that leads to the same device as `path`; empty when none does.
    std::string ByIdNameOf(const std::string& path) const;

    /// The message when the device went away again just after it was reopened.
    static std::string GoneAgainText(const std::string& name);

  private:
    static constexpr int64_t BounceMs = 5000;

    const Clock& clock_;
    ReconnectHost noHost_;
    ReconnectHost* host_;

    bool wasOnline_ = false;
    /// A connection is open or was lost, not closed by the user.
    bool armed_ = false;
    bool waiting_ = false;
    /// When the watch last reopened the device; -1: the connection was made by hand.
    int64_t reopenedAt_ = -1;
    bool reopening_ = false;
    std::string path_;
    std::string byId_;
    int32_t baud_ = 0;
    std::string line_;
    int reconnects_ = 0;
};

}  // namespace plotwyn
