#pragma once
#include <string>
#include <vector>

namespace plotwyn {

/// The single list item shown when no serial device was found.
inline constexpr const char* NoPortsFound = "  - no ports found -  ";

/// What port discovery asks of the system besides the tty class directory. The default asks
/// the driver; tests stage a machine with their own.
class PortDiscoveryHost {
  public:
    virtual ~PortDiscoveryHost() = default;
    /// Whether the on-board UART behind a device file really exists (ProbeUartDevice).
    virtual bool ProbeUart(const std::string& devPath);
};

/// Finds the machine's real serial ports through the kernel's tty class directory. The roots
/// and the on-board UART probe (the host) can be replaced so tests can stage a fake tree.
class PortDiscovery {
  public:
    /// Directory of tty class entries.
    std::string SysRoot = "/sys/class/tty";
    /// Directory of the device files.
    std::string DevRoot = "/dev";
    /// The on-board UART probe; null: the driver is asked. The host must outlive the
    /// discovery and its copies.
    void SetHost(PortDiscoveryHost* host) { host_ = host; }

    /// Decides for one entry of the tty class directory.
    bool IsSerialPort(const std::string& name) const;
    /// What the system knows about a port, for telling adapters apart: the USB product
    /// (with its maker) and the port's name under /dev/serial/by-id, one per line; empty
    /// when nothing is known.
    std::string Describe(const std::string& devPath) const;
    /// The discovered ports as device paths, adapters first and numbers by value; the single
    /// item NoPortsFound when there are none.
    std::vector<std::string> ListSerialPorts() const;

  private:
    PortDiscoveryHost* host_ = nullptr;
};

/// Sorts port paths: names without "ttyS" first, trailing numbers compared by value.
void SortPortNames(std::vector<std::string>& names);

/// Asks the driver of a classic on-board UART whether the port is present.
bool ProbeUartDevice(const std::string& devPath);

}  // namespace plotwyn
