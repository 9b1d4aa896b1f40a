#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "serial/PortDiscovery.h"

namespace plotwyn {

/// What the port doctor asks of the system besides the files under its roots. The default
/// asks the process; tests stage their own.
class PortDoctorHost {
  public:
    virtual ~PortDoctorHost() = default;
    /// The groups this process runs with.
    virtual std::vector<gid_t> ProcessGroups();
};

/// Works out why a serial device could not be opened and what the user can do about it, from
/// the error of the failed call, the device file, the tty class directory and the process
/// table. Every root, and the host, can be replaced so tests can stage a fake system.
class PortDoctor {
  public:
    /// What stood in the way.
    enum class Finding {
        /// Nothing more to say.
        None,
        /// The device file does not exist (unplugged, or its name changed).
        Missing,
        /// The user may not open the device.
        NoPermission,
        /// The user has been added to the device's group but this login predates it.
        NeedsNewLogin,
        /// Another program holds the device.
        Busy,
        /// The path names something that is not a serial port.
        NotSerial,
        /// Some other failure of the device.
        Other,
    };

    struct Diagnosis {
        Finding What = Finding::None;
        /// Plain text, lines separated by LF: why, and what to do.
        std::string Text;
    };

    PortDoctor();

    /// The process table.
    std::string ProcRoot = "/proc";
    /// The group database, for the device's group name and its members.
    std::string GroupFile = "/etc/group";
    /// The login name of the user.
    std::string UserName;
    /// The groups of this process; null: the process is asked. The host must outlive the
    /// doctor and its copies.
    void SetHost(PortDoctorHost* host) { host_ = host; }
    /// Lists the ports that exist now (its roots are the tty class directory and /dev).
    PortDiscovery Ports;

    /// Why opening or setting up `device` failed with `error` (an errno value).
    Diagnosis Examine(const std::string& device, int error) const;

    /// The driver of `device` refused `baud` with `error`.
    static std::string RateRefused(const std::string& device, int32_t baud, int error);

  private:
    PortDoctorHost* host_ = nullptr;

    std::string GroupName(gid_t gid) const;
    bool GroupListsUser(gid_t gid) const;
    /// Programs that have the device open, lock it, or mark it with a live lock file, as
    /// "name (process N)".
    std::vector<std::string> Holders(const std::string& device) const;
    /// Known programs that claim new serial adapters, with advice on each that runs.
    std::string GrabberNotes(bool missing) const;
    std::string PortsNow() const;
    /// What to do about lock files that refuse the port although no live program wrote them.
    std::string StuckLockFiles(const std::string& device) const;
};

}  // namespace plotwyn
