#include "station/Station.h"

#include <mutex>

#include "bell/AlsaTone.h"
#include "serial/Port.h"
#include "serial/SerialThread.h"

namespace plotwyn {

Station::Station()
    : session_(std::make_unique<Session>()), link_(session_->SerialLink), Reports(link_) {
    Reports.LogFileName = [this] { return session_->Log.LogFileName; };
}

Station::Station(LinkOnly)
    : bareLink_(std::make_unique<Link>()), link_(*bareLink_), Reports(link_) {}

Station::~Station() {
    if (link_.PortHandle.load() >= 0) ClosePort();
    StopSerialThread();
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
    return link_.SerialThreadRunning.load();
}

void Station::StartBell() {
    session_->Bell.Player = &PlayTone;
    session_->Bell.Start();
}

PortFacts Station::OpenPortFacts() {
    std::lock_guard<std::mutex> lock(link_.LinkLock);
    return {link_.PortName, link_.BaudRate};
}

bool Station::Connect(bool fromMenu, const std::function<bool(DialogSelection&)>& askDialog) {
    const bool opened = plotwyn::Connect(link_, Selection, fromMenu, askDialog);
    if (opened && session_) session_->Connected();
    return opened;
}

bool Station::Open(const std::string& name, int32_t baud, int32_t dataBits, int32_t parity,
                   int32_t stopBits) {
    const bool opened = OpenPort(link_, name, baud, dataBits, parity, stopBits);
    if (opened && session_) session_->Connected();
    return opened;
}

void Station::Disconnect() {
    plotwyn::Disconnect(link_);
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
    std::lock_guard<std::mutex> lock(link_.LinkLock);
    return link_.PendingError.Number;
}

StationStatus Station::Status(bool stalled, int rxFill) {
    StationStatus s;
    s.Online = Online();
    s.Stalled = stalled;
    const int64_t passAge = ElapsedMs(link_.ThreadPassTime.load());
    s.RxAgeMs = stalled ? passAge : ElapsedMs(link_.LastRxTime.load());
    s.TxAgeMs = stalled ? passAge : ElapsedMs(link_.LastTxTime.load());
    s.InRead = link_.InRead.load() != 0;
    s.InWrite = link_.InWrite.load() != 0;
    s.RxFill = rxFill;
    if (s.Online) s.ModemRead = ModemBits(link_, s.ModemBits);
    if (session_) {
        const Screen& scr = session_->Term.screen;
        s.LastChar = scr.LastChar;
        s.CursorRow = scr.CursorRow;
        s.CursorCol = scr.CursorCol;
        s.LastKey = session_->Keys.LastKey;
        s.PastePos = session_->Paste.PastePos;
        s.PasteLength = session_->Paste.PasteLength;
        s.EscAgeMs = ElapsedMs(session_->Term.esc.LastEscTime);
        s.LogActive = session_->Log.LogActive;
        s.LampTest = session_->LampTest;
    }
    return s;
}

}  // namespace plotwyn
