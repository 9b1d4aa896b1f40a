// The kernel's own termios structures, which carry a rate of any value; they clash with the C
// library's <termios.h>, so nothing else of the port code lives in this file.
#include "serial/LineRate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <atomic>
#include <cerrno>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace plotwyn {

namespace {

RateDriver kernelDriver;
std::atomic<RateDriver*> current{&kernelDriver};

}  // namespace

int RateDriver::SetRate(int fd, int32_t baud) {
    if (baud <= 0) return EINVAL;
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ospeed = speed_t(baud);
    t.c_ispeed = speed_t(baud);
    if (ioctl(fd, TCSETS2, &t) != 0) return errno;
    return 0;
}

int RateDriver::ReadRate(int fd, int32_t& baud) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    baud = int32_t(t.c_ospeed);
    return 0;
}

void SetRateDriver(RateDriver* driver) {
    current.store(driver ? driver : &kernelDriver);
}

RateDriver& CurrentRateDriver() {
    return *current.load();
}

}  // namespace plotwyn
