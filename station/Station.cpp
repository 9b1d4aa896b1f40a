#include "station/Station.h"

#include <mutex>

#include "bell/AlsaTone.h"
#include "serial/Port.h"
#include "serial/SerialThread.h"

namespace plotwyn {

Station::Station()
    : session_(std::make_unique<Session>()),
      link_(session_->SerialLink),
      Reports(link_, &reportsLine_) {
    session_->Reconnect.SetHost(&reconnectLine_);
}

std::string Station::ReportsLine::LogFileName() {
    return station_.session_ ? station_.session_->Log.LogFileName : front_->LogFileName();
}

bool Station::ReconnectLine::Open(const std::string& path, int32_t baud, const std::string& line) {
    return station_.Reopen(path, baud, line);
}

Station::Station(LinkOnly)
    : bareLink_(std::make_unique<Link>()), link_(*bareLink_), Reports(link_, &reportsLine_) {}

Station::~Station() {
    if (link_.PortHandle() >= 0) ClosePort();
    StopSerialThread();
    link_.SetHost(nullptr);
}

bool Station::StartSerialThread() {
    if (serial_) return true;
    auto thread = std::make_unique<TSerialThread>(link_);
    if (!thread->Start()) return false;
    serial_ = std::move(thread);
    return true;
}

void Station::StopSerialThread() {
    if (!serial_) return;
    serial_->Stop();
    serial_.reset();
}

bool Station::SerialThreadRunning() const {
    return link_.SerialThreadRunning();
}

void Station::StartBell() {
    session_->Bell.SetHost(&SoundCardBell());
    session_->Bell.Start();
}

PortFacts Station::OpenPortFacts() {
    return link_.Port();
}

void Station::ReconnectLine::Say(const std::string& text) {
    // The device went away again: that says all the pending read or write failure would.
    station_.link_.DropPendingErrorIf([](const PendingErrorRecord& error) {
        return error.Number == ErrorPortRead || error.Number == ErrorPortWrite;
    });
    front_->Say(text);
}

bool Station::Connect(bool fromMenu, const std::function<bool(DialogSelection&)>& askDialog) {
    if (!asked_) {
        const bool opened = plotwyn::Connect(link_, Selection, fromMenu, askDialog);
        if (opened && session_) session_->Connected();
        return opened;
    }
    // The command line's choice stands in for the remembered port until a port opens; the
    // remembered one is put back when none does.
    const PortFacts remembered = link_.LastPort();
    link_.SetLastPort({askedFailed_ ? std::string() : asked_->DialogPort, asked_->DialogBaud,
                       asked_->DialogLine});
    const bool opened =
        plotwyn::Connect(link_, Selection, fromMenu, [&](DialogSelection& selection) {
            selection = *asked_;
            selection.KeepLine = true;
            return askDialog && askDialog(selection);
        });
    if (!opened) {
        askedFailed_ = askedFailed_ || link_.PendingErrorNumber() != ErrorNone;
        link_.SetLastPort(remembered);
        return false;
    }
    asked_.reset();
    if (session_) session_->Connected();
    return true;
}

bool Station::Open(const std::string& name, int32_t baud, int32_t dataBits, int32_t parity,
                   int32_t stopBits) {
    const bool opened = OpenPort(link_, name, baud, dataBits, parity, stopBits);
    if (opened && session_) session_->Connected();
    return opened;
}

void Station::Disconnect() {
    if (session_) session_->Reconnect.UserClosed();
    plotwyn::Disconnect(link_);
}

void Station::CloseByUser() {
    if (session_) session_->Reconnect.UserClosed();
    plotwyn::ClosePort(link_);
}

void Station::ClosePort() {
    plotwyn::ClosePort(link_);
}

void Station::SetDtr(bool on) {
    plotwyn::SetDtr(link_, on);
}

void Station::SetRts(bool on) {
    plotwyn::SetRts(link_, on);
}

void Station::SendBreak() {
    plotwyn::SendBreak(link_);
}

int32_t Station::PendingErrorNumber() {
    return link_.PendingErrorNumber();
}

bool Station::UseCommandLine(const CommandLine& line) {
    if (line.Reconnect && session_) session_->Reconnect.Enabled = true;
    if (line.Port.empty() && line.Baud == 0 && line.Line.empty()) return false;
    const PortFacts remembered = link_.LastPort();
    DialogSelection asked;
    asked.DialogPort = line.Port.empty() ? remembered.Name : line.Port;
    asked.DialogBaud = line.Baud != 0 ? line.Baud : remembered.Baud;
    asked.DialogLine = !line.Line.empty() ? line.Line : remembered.Line;
    if (!line.Port.empty() && asked.DialogBaud == 0) asked.DialogBaud = 38400;
    if (asked.DialogLine.empty()) asked.DialogLine = "8-N-1";
    asked_ = asked;
    askedFailed_ = false;
    return !line.Port.empty();
}

bool Station::WaitForAskedPort() {
    if (!session_ || !session_->Reconnect.Enabled || !asked_ || asked_->DialogPort.empty() ||
        reconnectLine_.Exists(asked_->DialogPort))
        return false;
    session_->Reconnect.WaitFor(asked_->DialogPort, asked_->DialogBaud, asked_->DialogLine);
    return true;
}

void Station::ReconnectStep() {
    if (!session_) return;
    const PortFacts port = link_.Port();
    session_->Reconnect.Step(Online(), port.Name, port.Baud, port.Line);
}

bool Station::Reopen(const std::string& path, int32_t baud, const std::string& line) {
    int32_t dataBits = 8, parity = 0, stopBits = 1;
    SplitLineSettings(line, dataBits, parity, stopBits);
    if (!OpenPort(link_, path, baud, dataBits, parity, stopBits)) {
        // An automatic open that fails is not reported: the wait goes on.
        link_.DropPendingErrorIf([&](const PendingErrorRecord& error) {
            return error.Number >= ErrorPortOpen && error.Number <= ErrorPortConfigure &&
                   error.Text == path;
        });
        return false;
    }
    plotwyn::SetDtr(link_, true);
    asked_.reset();
    session_->Connected();
    return true;
}

LineAges Station::Ages(bool stalled) const {
    const int64_t passAge = ElapsedMs(link_.ThreadPassTime());
    return {stalled ? passAge : ElapsedMs(link_.LastRxTime()),
            stalled ? passAge : ElapsedMs(link_.LastTxTime())};
}

StationStatus Station::Status(bool stalled, int rxFill) {
    StationStatus s;
    s.Online = Online();
    s.Stalled = stalled;
    const LineAges ages = Ages(stalled);
    s.RxAgeMs = ages.RxMs;
    s.TxAgeMs = ages.TxMs;
    s.InRead = link_.InRead() != 0;
    s.InWrite = link_.InWrite() != 0;
    s.RxFill = rxFill;
    if (s.Online) s.ModemRead = ModemBits(link_, s.ModemBits);
    if (session_) static_cast<SessionFacts&>(s) = session_->Facts();
    return s;
}

StationStatus Station::Status(bool stalled, const TickReport& tick) {
    StationStatus s = Status(stalled, tick.RxFill);
    static_cast<SessionFacts&>(s) = tick.Before;
    return s;
}

}  // namespace plotwyn
