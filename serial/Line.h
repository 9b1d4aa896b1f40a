#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/Link.h"
#include "link/LinkHost.h"

namespace plotwyn {

class TSerialThread;

/// The line to the board: the link (rings, link state, pending error), the serial thread that
/// serves it and the port operations. Everything a transfer from the command line needs, and
/// what a station builds its terminal session on. The one owner of the link.
///
/// No thread runs until StartSerialThread. User-interface thread only.
class Line {
  public:
    /// A line whose link goes by `clock`, which must outlive it.
    explicit Line(const Clock& clock = SystemClock());
    /// Closes the port, then ends the thread.
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    /// The link the serial thread serves, for the engines built on it.
    Link& SerialLink() { return link_; }
    const Link& SerialLink() const { return link_; }

    // --- The serial thread.

    /// Starts the thread that serves the open device. Returns false if it could not start.
    bool StartSerialThread();
    /// Ends the serial thread after its current pass (nothing when none runs).
    void StopSerialThread();
    /// The serial thread runs.
    bool SerialThreadRunning() const;

    // --- The port.

    /// The link state: LinkOffline or LinkOnline.
    int32_t LinkState() const { return link_.LinkState(std::memory_order_acquire); }
    bool Online() const { return LinkState() == LinkOnline; }
    /// Name and rate of the open port.
    PortFacts OpenPortFacts() { return link_.Port(); }
    /// Opens a port with explicit line settings. Returns whether it opened; on failure the
    /// pending error tells why.
    bool Open(const std::string& name, int32_t baud, int32_t dataBits, int32_t parity,
              int32_t stopBits);
    /// Closes the port whatever the state.
    void ClosePort();
    /// Closes the port while online (DISCONNECT).
    void Disconnect();
    /// Modem lines and break on the open device; ignored while offline.
    void SetDtr(bool on);
    void SetRts(bool on);
    void SendBreak();
    /// The modem-line bits; false while offline or when the device has none.
    bool ModemBits(int32_t& bits);
    /// The number of the pending error report (ErrorNone when there is none).
    int32_t PendingErrorNumber() { return link_.PendingErrorNumber(); }

    /// Runs while the user-interface thread waits for the board (a transfer, a paste, a full
    /// send queue), so a front end keeps its window, or a tool its signals, alive.
    void SetWaitPump(std::function<void()> pump) {
        waitHost_.pump = std::move(pump);
        link_.SetHost(&waitHost_);
    }

  private:
    Link link_;
    /// The link's host once a front end sets a wait pump.
    struct WaitPumpHost final : LinkHost {
        std::function<void()> pump;
        void ProcessMessages() override {
            if (pump) pump();
        }
    } waitHost_;
    // Declared last so it goes first: the thread must not outlive the link it serves.
    std::unique_ptr<TSerialThread> serial_;
};

}  // namespace plotwyn
