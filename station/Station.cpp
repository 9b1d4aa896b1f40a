/*
 * Joins one serial line to one terminal session and turns front-end requests into calls on both.
 * Each open made through this class reports success to the session with Connected, and a close the
 * user asks for is told to the reconnect watch before the port goes down. The watch calls back
 * through ReconnectLine into Reopen, which tries the port without leaving an error report. Status
 * copies link, modem and session facts into one plain record.
 */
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
    // line_ is declared before session_ and so is destroyed after it; leaving the stop to the
    // line's own destructor would come too late.
    line_.StopSerialThread();
}

void Station::StartBell() {
    // The host goes in before the start, so the bell thread has the sound card from its first
    // moment.
    session_.Bell().SetHost(&SoundCardBell());
    session_.Bell().Start();
}

bool Station::Connect(bool fromMenu, const std::function<bool(DialogSelection&)>& askDialog) {
    const bool opened = plotwyn::Connect(link_, Selection, fromMenu, askDialog);
    if (opened) session_.Connected();
    return opened;
}

bool Station::Open(const std::string& name, int32_t baud, int32_t dataBits, int32_t parity,
                   int32_t stopBits) {
    const bool opened = line_.Open(name, baud, dataBits, parity, stopBits);
    if (opened) session_.Connected();
    return opened;
}

void Station::Disconnect() {
    // Told first, so that a later ReconnectStep does not take the closed port for a lost board.
    session_.Reconnect().UserClosed();
    line_.Disconnect();
}

void Station::CloseByUser() {
    session_.Reconnect().UserClosed();
    line_.ClosePort();
}

bool Station::UseCommandLine(const CommandLine& line) {
    if (line.Baud != 0) link_.SetLastBaudRate(line.Baud);
    if (!line.Line.empty()) link_.SetLastPortLine(line.Line);
    if (line.Reconnect) session_.Reconnect().Enabled = true;
    // Speed, line settings and the reconnect switch are already stored here, so they count even
    // when no port was given.
    if (line.Port.empty()) return false;
    link_.SetLastPortName(line.Port);
    if (link_.LastBaudRate() == 0) link_.SetLastBaudRate(38400);
    if (link_.LastPortLine().empty()) link_.SetLastPortLine("8-N-1");
    return true;
}

void Station::ReconnectStep() {
    const PortFacts port = link_.Port();
    session_.Reconnect().Step(Online(), port.Name, port.Baud, port.Line);
}

bool Station::Reopen(const std::string& path, int32_t baud, const std::string& line) {
    // Set beforehand, so the open gets defined values whatever the split leaves untouched.
    int32_t dataBits = 8, parity = 0, stopBits = 1;
    SplitLineSettings(line, dataBits, parity, stopBits);
    if (!line_.Open(path, baud, dataBits, parity, stopBits)) {
        // An automatic open that fails is not reported: the wait goes on.
        link_.DropPendingErrorIf([&](const PendingErrorRecord& error) {
            // Number and path must both match, so a pending error of another kind or about another
            // port stays to be shown.
            return error.Number >= ErrorPortOpen && error.Number <= ErrorPortConfigure &&
                   error.Text == path;
        });
        return false;
    }
    // Only after the open, since modem-line calls are ignored while offline.
    line_.SetDtr(true);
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
    // Assigns only the SessionFacts base part; the link fields filled above keep their values.
    static_cast<SessionFacts&>(s) = session_.Facts();
    return s;
}

StationStatus Station::Status(bool stalled, const TickReport& tick) {
    StationStatus s = Status(stalled, tick.RxFill);
    // Overwrites the session facts just read with those from before the tick's receive; the link
    // facts stay current.
    static_cast<SessionFacts&>(s) = tick.Before;
    return s;
}

}  // namespace plotwyn
