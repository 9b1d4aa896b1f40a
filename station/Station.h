#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/Clock.h"
#include "link/Link.h"
#include "serial/DialogSelection.h"
#include "serial/Line.h"
#include "serial/PortDiscovery.h"
#include "session/CommandLine.h"
#include "session/Session.h"
#include "station/ErrorReports.h"

namespace plotwyn {

/// The facts the status row shows, gathered in one go: plain values, no references into the
/// running terminal (its own facts, last byte to lamp test, come from SessionFacts).
struct StationStatus : SessionFacts {
    /// The port is open.
    bool Online = false;
    /// The serial thread runs but has not come round for 300 ms.
    bool Stalled = false;
    /// Milliseconds since data was last received and sent; while the thread is stalled, since
    /// its last pass.
    int64_t RxAgeMs = 0;
    int64_t TxAgeMs = 0;
    /// The serial thread is inside a read or a write call.
    bool InRead = false;
    bool InWrite = false;
    /// RxRing fill level in percent.
    int RxFill = 0;
    /// The modem-line bits (ModemBit values); ModemRead is false while offline or when the
    /// device has no modem lines.
    bool ModemRead = false;
    int32_t ModemBits = 0;
};

/// Milliseconds since data was last received and sent; while the serial thread is stalled,
/// since its last pass.
struct LineAges {
    int64_t RxMs = 0;
    int64_t TxMs = 0;
};

/// The one object a front end talks to: built on a line (the link, its serial thread and the
/// port operations), it owns the terminal session on that line, the bell player and the error
/// reports, and offers what a front end does with the line (connect, disconnect, modem lines,
/// break, transfers) and a plain record of status facts. A transfer from the command line
/// needs no station: it builds a Line.
///
/// No thread runs until asked for: StartSerialThread and StartBell. User-interface thread
/// only.
class Station {
    /// The reconnect watch's host: the station's open, the rest from the front end's host.
    class ReconnectLine final : public ReconnectHost {
      public:
        explicit ReconnectLine(Station& station) : station_(station) {}
        bool Open(const std::string& path, int32_t baud, const std::string& line) override;
        bool Exists(const std::string& path) override { return front_->Exists(path); }
        void Say(const std::string& text) override { front_->Say(text); }
        void SetFront(ReconnectHost* front) { front_ = front ? front : &noFront_; }

      private:
        Station& station_;
        ReconnectHost noFront_;
        ReconnectHost* front_ = &noFront_;
    };
    // Before the session, whose reconnect watch uses it.
    ReconnectLine reconnectLine_{*this};
    /// The error reports' host: the session's log file name, the rest from the front end's
    /// host.
    class ReportsLine final : public ErrorReportsHost {
      public:
        explicit ReportsLine(Station& station) : station_(station) {}
        void Show(const std::string& text, const std::string& advice) override {
            front_->Show(text, advice);
        }
        std::string Advise(const PendingErrorRecord& error) override {
            return front_->Advise(error);
        }
        std::string LogFileName() override;
        bool DeviceExists(const std::string& path) override { return front_->DeviceExists(path); }
        void SetFront(ErrorReportsHost* front) { front_ = front ? front : &noFront_; }
        ErrorReportsHost* Front() const { return front_; }

      private:
        Station& station_;
        ErrorReportsHost noFront_;
        ErrorReportsHost* front_ = &noFront_;
    };
    // Before the reports, which use it.
    ReportsLine reportsLine_{*this};
    // First, so it is made before the parts that use its link and goes after them.
    plotwyn::Line line_;
    Link& link_;
    Session session_;

  public:
    /// A station with a terminal session on its own line; everything in it reads time from
    /// `clock`, which must outlive it.
    explicit Station(const plotwyn::Clock& clock = SystemClock());
    /// Closes the port, then ends the threads.
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    /// The terminal session.
    Session& Sess() { return session_; }
    const Session& Sess() const { return session_; }
    /// The line the session runs on.
    plotwyn::Line& Line() { return line_; }

    // --- Threads.

    /// Starts the thread that serves the open device. Returns false if it could not start.
    bool StartSerialThread() { return line_.StartSerialThread(); }
    /// Ends the serial thread after its current pass (nothing when none runs).
    void StopSerialThread() { line_.StopSerialThread(); }
    /// The serial thread runs.
    bool SerialThreadRunning() const { return line_.SerialThreadRunning(); }
    /// Gives the session's bell the sound card and starts its thread.
    void StartBell();

    // --- The line.

    /// The link state: LinkOffline or LinkOnline.
    int32_t LinkState() const { return line_.LinkState(); }
    bool Online() const { return line_.Online(); }
    /// Name and rate of the open port.
    PortFacts OpenPortFacts() { return line_.OpenPortFacts(); }

    /// The selection exchanged with the connect dialog.
    DialogSelection Selection;
    /// Where the connect dialog looks for ports.
    PortDiscovery Ports;
    /// CONNECT: reopens the last port, or asks with `askDialog` (always when `fromMenu`), and
    /// opens it. Received data shows again once it is open. Returns whether it opened.
    bool Connect(bool fromMenu, const std::function<bool(DialogSelection&)>& askDialog);
    /// Opens a port with explicit line settings. Returns whether it opened; on failure the
    /// pending error tells why.
    bool Open(const std::string& name, int32_t baud, int32_t dataBits, int32_t parity,
              int32_t stopBits);
    /// DISCONNECT: closes the port while online; the reconnect watch has nothing to wait for.
    void Disconnect();
    /// The user closes the port whatever the state (the Ctrl+Space hot key); the reconnect
    /// watch has nothing to wait for.
    void CloseByUser();
    /// Closes the port whatever the state (shutdown).
    void ClosePort() { line_.ClosePort(); }
    /// Modem lines and break on the open device; ignored while offline.
    void SetDtr(bool on) { line_.SetDtr(on); }
    void SetRts(bool on) { line_.SetRts(on); }
    void SendBreak() { line_.SendBreak(); }
    /// The number of the pending error report (ErrorNone when there is none).
    int32_t PendingErrorNumber() { return line_.PendingErrorNumber(); }

    /// Takes what the program was started with: the port, speed and line settings become the
    /// remembered ones (a port without them gets the remembered ones, else 38400 and 8-N-1)
    /// and --reconnect switches the reconnect watch on. True when a port was given, to be
    /// connected as Ctrl+Space connects a known one.
    bool UseCommandLine(const CommandLine& line);
    /// The front end's part of the reconnect watch: the message, and the device check when
    /// it is not the system's (null: the defaults). The open is the
    /// station's, as Ctrl+Space opens a known port. The host must outlive the station.
    void SetReconnectHost(ReconnectHost* host) { reconnectLine_.SetFront(host); }
    /// The reconnect watch's step (every 300 ms and after a connect): tells it what the link
    /// is doing, and it reopens a lost board once it is back.
    void ReconnectStep();

    /// Drops every received byte not yet shown.
    void FlushReceived() { link_.RxFlush(); }
    /// Received bytes wait in RxRing.
    bool RxPending() const { return !link_.RxRing().Empty(); }
    /// RxRing fill level in percent.
    int RxFillPercent() const { return link_.RxFillPercent(); }
    /// A descriptor that becomes readable when bytes arrive after ArmRxNotice; TakeRxNotice
    /// empties it and withdraws the request.
    int RxNoticeFd() const { return link_.RxNoticeFd(); }
    void ArmRxNotice() { link_.ArmRxNotice(); }
    void TakeRxNotice() { link_.TakeRxNotice(); }
    /// The ages the status row shows; `stalled` as the main tick worked it out.
    LineAges Ages(bool stalled) const;
    /// What goes to standard output for diagnosis.
    Diagnostics DiagMode() const { return link_.DiagMode(); }
    void SetDiagMode(Diagnostics mode) { link_.SetDiagMode(mode); }
    /// Runs while the user-interface thread waits for the board (a transfer, a paste, a full
    /// send queue), so a front end keeps its window alive.
    void SetWaitPump(std::function<void()> pump) { line_.SetWaitPump(std::move(pump)); }

    // --- Transfers.

    /// Timer3: the requested XMODEM transfer, run to its end inside this call, or else one
    /// paste pump event. `interval` is Timer3's interval; returns the one it should have.
    int TransferStep(int interval) { return session_.TransferStep(interval); }
    /// A transfer was asked for and is about to run (the caller holds its timer meanwhile).
    bool TransferDue() const { return session_.Watch().XmodemReq(); }

    // --- Reports and status.

    /// Pending error reports and the missing-device check, one step per Timer4 tick.
    ErrorReports Reports;
    /// The front end's part of the error reports: the shown box, the advice and the device
    /// check (null: the defaults). The log file name is the session's. The host must outlive
    /// the station.
    void SetReportsHost(ErrorReportsHost* host) { reportsLine_.SetFront(host); }
    /// The front end's host of the error reports as set (the defaults when none was).
    ErrorReportsHost* ReportsHost() const { return reportsLine_.Front(); }
    /// The status facts; `stalled` and `rxFill` as the main tick worked them out.
    StationStatus Status(bool stalled, int rxFill);
    /// The status facts after a main tick: the terminal's facts as they stood before its
    /// receive, with its fill level.
    StationStatus Status(bool stalled, const TickReport& tick);

    /// The line's link.
    Link& SerialLink() { return link_; }
    /// The clock everything in the station reads time from.
    const plotwyn::Clock& Clock() const { return link_.Clock(); }

  private:
    /// The reconnect watch's open: as Ctrl+Space opens a known port, but a failure reports
    /// nothing.
    bool Reopen(const std::string& path, int32_t baud, const std::string& line);
};

}  // namespace plotwyn
