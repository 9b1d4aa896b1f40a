#pragma once
#include <cstdint>

namespace plotwyn {

/// The driver's side of the line's rate, through the kernel's arbitrary-rate requests
/// (termios2 with BOTHER), which take any rate and report the one the driver really runs.
/// Tests stand in for a driver that refuses or rounds.
class RateDriver {
  public:
    virtual ~RateDriver() = default;
    /// Sets `baud` as the input and output rate of the open device, keeping its other
    /// attributes. 0, or the errno of the driver's refusal.
    virtual int SetRate(int fd, int32_t baud);
    /// The output rate the device runs at now. 0, or the errno.
    virtual int ReadRate(int fd, int32_t& baud);
};

/// The driver OpenPort asks; null gives back the kernel's. The driver must outlive its use.
void SetRateDriver(RateDriver* driver);
RateDriver& CurrentRateDriver();

}  // namespace plotwyn
