/*
 * Owns the serial thread and forwards port operations to Port.cpp's free functions, all on the
 * same link.
 */
#include "serial/Line.h"

#include "serial/Port.h"
#include "serial/SerialThread.h"

namespace plotwyn {

Line::Line(const Clock& clock) : link_(clock) {}

Line::~Line() {
    // Closed while the thread still runs, so ClosePort's handshake can wait for its pass to leave
    // the device.
    if (link_.PortHandle() >= 0) ClosePort();
    StopSerialThread();
    // waitHost_ is destroyed before link_, which must not keep pointing at it.
    link_.SetHost(nullptr);
}

bool Line::StartSerialThread() {
    if (serial_) return true;
    auto thread = std::make_unique<TSerialThread>(link_);
    if (!thread->Start()) return false;
    serial_ = std::move(thread);
    return true;
}

void Line::StopSerialThread() {
    if (!serial_) return;
    serial_->Stop();
    serial_.reset();
}

bool Line::SerialThreadRunning() const {
    return link_.SerialThreadRunning();
}

bool Line::Open(const std::string& name, int32_t baud, int32_t dataBits, int32_t parity,
                int32_t stopBits) {
    return OpenPort(link_, name, baud, dataBits, parity, stopBits);
}

void Line::ClosePort() {
    // Unqualified, the name would find this member, not the free function.
    plotwyn::ClosePort(link_);
}

void Line::Disconnect() {
    plotwyn::Disconnect(link_);
}

void Line::SetDtr(bool on) {
    plotwyn::SetDtr(link_, on);
}

void Line::SetRts(bool on) {
    plotwyn::SetRts(link_, on);
}

void Line::SendBreak() {
    plotwyn::SendBreak(link_);
}

bool Line::ModemBits(int32_t& bits) {
    return plotwyn::ModemBits(link_, bits);
}

}  // namespace plotwyn
