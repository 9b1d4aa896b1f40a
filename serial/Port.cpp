#include "serial/Port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <array>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "link/Clock.h"
#include "link/Link.h"
#include "serial/LineRate.h"
#include "serial/PortLock.h"

namespace plotwyn {

static_assert(ModemDtr == TIOCM_DTR && ModemRts == TIOCM_RTS && ModemCts == TIOCM_CTS &&
              ModemDsr == TIOCM_DSR);

namespace {

struct SpeedEntry {
    int32_t Baud;
    speed_t Code;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

constexpr bool SameRates() {
    if (std::size(kSpeeds) != std::size(StandardRates)) return false;
    for (size_t i = 0; i < std::size(kSpeeds); ++i)
        if (kSpeeds[i].Baud != StandardRates[i]) return false;
    return true;
}
static_assert(SameRates(), "every standard rate has its speed constant");

int32_t EffectiveDataBits(int32_t dataBits) {
    return dataBits >= 5 && dataBits <= 8 ? dataBits : 8;
}

void ReportOpenFailure(Link& link, const std::string& name, ErrorNumber number,
                       std::array<int32_t, 4> args = {}) {
    const int error = errno;
    ClosePort(link);
    link.SetPendingError(number, name, args, error);
}

void ModemRequest(Link& link, unsigned long request, int bits) {
    if (link.LinkState(std::memory_order_acquire) != LinkOnline) return;
    ioctl(link.PortHandle(), request, &bits);
}

}  // namespace

speed_t SpeedCode(int32_t baud) {
    for (const auto& e : kSpeeds) {
        if (e.Baud == baud) return e.Code;
    }
    return 0;
}

int32_t SupportedBaud(int32_t baud) {
    return IsUsableRate(baud) ? baud : 38400;
}

termios BuildLineAttributes(int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits) {
    termios t;
    std::memset(&t, 0, sizeof t);
    // A rate without a constant of its own is set through the driver right after these
    // attributes; until then the line keeps the usual 38400.
    const speed_t code = IsStandardRate(baud) ? SpeedCode(baud) : B38400;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    t.c_cflag |= CREAD | CLOCAL;
    switch (EffectiveDataBits(dataBits)) {
        case 5:
            t.c_cflag |= CS5;
            break;
        case 6:
            t.c_cflag |= CS6;
            break;
        case 7:
            t.c_cflag |= CS7;
            break;
        default:
            t.c_cflag |= CS8;
            break;
    }
    if (parity == 1) t.c_cflag |= PARENB | PARODD;
    if (parity == 2) t.c_cflag |= PARENB;
    // Mark and space: the parity bit always 1 or always 0.
    if (parity == 3) t.c_cflag |= PARENB | CMSPAR | PARODD;
    if (parity == 4) t.c_cflag |= PARENB | CMSPAR;
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    return t;
}

std::string LineSettingsText(int32_t dataBits, int32_t parity, int32_t stopBits) {
    std::string s = "8-N-1";
    s[0] = char('0' + EffectiveDataBits(dataBits));
    s[2] = ParityLetters[parity >= 0 && parity <= 4 ? parity : 0];
    s[4] = stopBits == 2 ? '2' : '1';
    return s;
}

void SplitLineSettings(const std::string& lineText, int32_t& dataBits, int32_t& parity,
                       int32_t& stopBits) {
    // A malformed line text cannot come from the dialog's menu; read it defensively anyway.
    std::string line = lineText;
    line.resize(5, ' ');
    dataBits = line[0] - '0';
    const char* p = std::strchr(ParityLetters, line[2]);
    parity = (p && line[2] != '\0') ? int32_t(p - ParityLetters) : -1;
    stopBits = line[4] - '0';
}

bool OpenPort(Link& link, const std::string& name, int32_t baud, int32_t dataBits, int32_t parity,
              int32_t stopBits, RateRefusal refusal) {
    const int32_t oldState = link.ExchangeLinkState(LinkOffline, std::memory_order_acq_rel);
    if (oldState == LinkOnline) ClosePort(link);

    // The lock files of programs that use them instead of the advisory lock below; looked at
    // before the open, which alone can disturb the holder's line (DTR rises on open).
    ReleasePortLock(link.TakePortLockFiles());
    std::vector<std::string> lockFiles;
    if (!TakePortLock(name, lockFiles)) {
        errno = EBUSY;
        ReportOpenFailure(link, name, ErrorPortOpen);
        return false;
    }
    link.SetPortLockFiles(std::move(lockFiles));

    link.SetDeviceCall(DeviceCallOpen);
    const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK, 0666);
    link.SetDeviceCall(DeviceCallNone);
    link.SetPortHandle(fd);
    if (fd < 0) {
        ReportOpenFailure(link, name, ErrorPortOpen);
        return false;
    }

    // The advisory lock other serial programs take and honour; held until the descriptor
    // closes. A port another program holds is busy, as one held for exclusive use is. A
    // device that cannot be locked at all is used without.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        errno = EBUSY;
        ReportOpenFailure(link, name, ErrorPortOpen);
        return false;
    }

    link.SetDeviceCall(DeviceCallExclusive);
    ioctl(fd, TIOCEXCL);
    link.SetDeviceCall(DeviceCallNone);

    int32_t rate = SupportedBaud(baud);
    const termios attrs = BuildLineAttributes(rate, dataBits, parity, stopBits);

    link.SetDeviceCall(DeviceCallFlush);
    const bool flushed = tcflush(fd, TCIOFLUSH) == 0;
    link.SetDeviceCall(DeviceCallNone);
    if (!flushed) {
        ReportOpenFailure(link, name, ErrorPortFlush);
        return false;
    }

    link.SetDeviceCall(DeviceCallSetAttributes);
    const bool applied = tcsetattr(fd, TCSANOW, &attrs) == 0;
    link.SetDeviceCall(DeviceCallNone);
    if (!applied) {
        ReportOpenFailure(link, name, ErrorPortConfigure);
        return false;
    }

    RateDriver& driver = CurrentRateDriver();
    if (!IsStandardRate(rate)) {
        link.SetDeviceCall(DeviceCallSetAttributes);
        const int refused = driver.SetRate(fd, rate);
        link.SetDeviceCall(DeviceCallNone);
        if (refused != 0 && refusal == RateRefusal::Report) {
            errno = refused;
            ReportOpenFailure(link, name, ErrorPortConfigure, {rate, 0, 0, 0});
            return false;
        }
        // The line stays at 38400, where the attributes put it.
        if (refused != 0) rate = 38400;
    }
    // What the driver really runs (it may round a rate to what its clock divides down to).
    int32_t running = 0;
    if (driver.ReadRate(fd, running) == 0 && running > 0) rate = running;

    const int64_t now = link.Now();
    link.SetLastRxTime(now);
    link.SetLastTxTime(now);
    link.SetConnectTime(now);
    // The serial thread waited for this without passes; it starts them now.
    link.SetThreadPassTime(now);

    const std::string line = LineSettingsText(dataBits, parity, stopBits);
    link.SetPort({name, rate, line});
    link.SetLastPort({name, rate, line});

    // Last, so the serial thread never sees a half-made connection.
    link.SetLinkState(LinkOnline, std::memory_order_release);
    link.WakeSerial(WakePort);
    return true;
}

void ClosePort(Link& link) {
    link.SetLinkState(LinkOffline, std::memory_order_release);
    if (link.SerialThreadRunning()) {
        // The serial thread counts down only after a wait, so at 0 its pass has left the device.
        link.StartHandshake();
        const int64_t t0 = TickCount();
        while (link.PauseCountdown() != 0 && ElapsedMs(t0) <= 300) SleepMs(1);
    }

    link.SetDeviceCall(DeviceCallClose);
    const int fd = link.TakePortHandle();
    if (fd >= 0) close(fd);
    link.SetDeviceCall(DeviceCallNone);
    ReleasePortLock(link.TakePortLockFiles());

    link.ForgetPort();
}

bool Connect(Link& link, DialogSelection& selection, bool fromMenu,
             const std::function<bool(DialogSelection&)>& askDialog) {
    // A serial thread that has not come round for 300 ms while inside a device call hangs
    // there (a thread waiting for a port to open has no passes to make).
    if (link.DeviceCall() != DeviceCallNone && link.Since(link.ThreadPassTime()) > 300) {
        link.SetPendingError(ErrorSerialBusy, {},
                             {link.DeviceCall(), link.InRead(), link.InWrite(), 0});
        return false;
    }

    // Read before the hot key below forgets the last port.
    const bool storedRate = link.LastBaudStored();
    if (!link.LastPortName().empty() && link.LastBaudRate() != 0) {
        selection.DialogPort = link.LastPortName();
        selection.DialogBaud = link.LastBaudRate();
        selection.DialogLine = link.LastPortLine();
    } else {
        selection = DialogSelection{};
        link.SetLastPortName({});
        link.SetLastBaudRate(0);
        link.SetLastPortLine("8-N-1");
    }

    const bool ask = fromMenu || selection.DialogPort.empty();
    if (ask) {
        if (!askDialog || !askDialog(selection)) return false;
    } else {
        // Forget the last port until this open succeeds, so a failing device is asked for next.
        link.SetLastPortName({});
        link.SetLastBaudRate(0);
        link.SetLastPortLine("8-N-1");
    }

    int32_t dataBits = 8, parity = 0, stopBits = 1;
    SplitLineSettings(selection.DialogLine, dataBits, parity, stopBits);
    OpenPort(link, selection.DialogPort, selection.DialogBaud, dataBits, parity, stopBits,
             !ask && storedRate ? RateRefusal::Substitute : RateRefusal::Report);

    if (link.LinkState(std::memory_order_acquire) != LinkOnline) return false;
    int dtr = ModemDtr;
    ioctl(link.PortHandle(), TIOCMBIS, &dtr);
    return true;
}

void Disconnect(Link& link) {
    if (link.LinkState(std::memory_order_acquire) == LinkOnline) ClosePort(link);
}

void SetDtr(Link& link, bool on) {
    ModemRequest(link, on ? TIOCMBIS : TIOCMBIC, ModemDtr);
}

void SetRts(Link& link, bool on) {
    ModemRequest(link, on ? TIOCMBIS : TIOCMBIC, ModemRts);
}

void SendBreak(Link& link) {
    if (link.LinkState(std::memory_order_acquire) != LinkOnline) return;
    ioctl(link.PortHandle(), TCSBRK, 0);
}

bool ModemBits(Link& link, int32_t& bits) {
    bits = 0;
    if (link.LinkState(std::memory_order_acquire) != LinkOnline) return false;
    int value = 0;
    if (ioctl(link.PortHandle(), TIOCMGET, &value) != 0) return false;
    bits = value;
    return true;
}

}  // namespace plotwyn
