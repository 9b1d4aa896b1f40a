#include "station/Station.h"

#include <mutex>

#include "bell/AlsaTone.h"
#include "serial/Port.h"

namespace plotwyn {

Station::Station(const plotwyn::Clock& clock)
    : line_(clock), link_(line_.SerialLink()), session_(link_), Reports(link_, &reportsLine_) {
    session_.Reconnect().SetHost(&reconnectLine_);
}

std::string Station::ReportsLine::LogFileName() {
    return station_.session_.Log().LogFileName;
}

bool Station::ReconnectLine::Open(const std::string& path, int32_t baud, const std::string& line) {
    return station_.Reopen(path, baud, line);
}

Station::~Station() {
    // The serial thread ends before the session it feeds goes.
    line_.ClosePort();
    line_.StopSerialThread();
}

void Station::StartBell() {
    session_.Bell().SetHost(&SoundCardBell());
    session_.Bell().Start();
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
        if (opened) session_.Connected();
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
    session_.Connected();
    return true;
}

bool Station::Open(const std::string& name, int32_t baud, int32_t dataBits, int32_t parity,
                   int32_t stopBits) {
    const bool opened = line_.Open(name, baud, dataBits, parity, stopBits);
    if (opened) session_.Connected();
    return opened;
}

void Station::Disconnect() {
    session_.Reconnect().UserClosed();
    line_.Disconnect();
}

void Station::CloseByUser() {
    session_.Reconnect().UserClosed();
    line_.ClosePort();
}

bool Station::UseCommandLine(const CommandLine& line) {
    if (line.Reconnect) session_.Reconnect().Enabled = true;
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
    if (!session_.Reconnect().Enabled || !asked_ || asked_->DialogPort.empty() ||
        reconnectLine_.Exists(asked_->DialogPort))
        return false;
    session_.Reconnect().WaitFor(asked_->DialogPort, asked_->DialogBaud, asked_->DialogLine);
    return true;
}

void Station::ReconnectStep() {
    const PortFacts port = link_.Port();
    session_.Reconnect().Step(Online(), port.Name, port.Baud, port.Line);
}

bool Station::Reopen(const std::string& path, int32_t baud, const std::string& line) {
    int32_t dataBits = 8, parity = 0, stopBits = 1;
    SplitLineSettings(line, dataBits, parity, stopBits);
    if (!line_.Open(path, baud, dataBits, parity, stopBits)) {
        // An automatic open that fails is not reported: the wait goes on.
        link_.DropPendingErrorIf([&](const PendingErrorRecord& error) {
            return error.Number >= ErrorPortOpen && error.Number <= ErrorPortConfigure &&
                   error.Text == path;
        });
        return false;
    }
    line_.SetDtr(true);
    asked_.reset();
    session_.Connected();
    return true;
}

LineAges Station::Ages(bool stalled) const {
    const int64_t passAge = link_.Since(link_.ThreadPassTime());
    return {stalled ? passAge : link_.Since(link_.LastRxTime()),
            stalled ? passAge : link_.Since(link_.LastTxTime())};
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
    if (s.Online) s.ModemRead = line_.ModemBits(s.ModemBits);
    static_cast<SessionFacts&>(s) = session_.Facts();
    return s;
}

StationStatus Station::Status(bool stalled, const TickReport& tick) {
    StationStatus s = Status(stalled, tick.RxFill);
    static_cast<SessionFacts&>(s) = tick.Before;
    return s;
}

}  // namespace plotwyn
