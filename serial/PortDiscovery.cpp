#include "serial/PortDiscovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

namespace plotwyn {

namespace {

bool PathExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool IsSymlink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string LinkTarget(const std::string& path) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Pads the trailing run of digits with leading zeros so that numbers compare by value.
std::string PadTo(std::string s, size_t length) {
    size_t digits = s.size();
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') --digits;
    if (s.size() < length) s.insert(digits, length - s.size(), '0');
    return s;
}

std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

bool ShouldExchange(const std::string& a, const std::string& b) {
    const size_t length = std::max(a.size(), b.size());
    const std::string pa = PadTo(a, length);
    const std::string pb = PadTo(b, length);
    const size_t sa = pa.find("ttyS");
    const size_t sb = pb.find("ttyS");
    if (sa != std::string::npos && sb == std::string::npos) return true;
    return sa == sb && pa > pb;
}

}  // namespace

bool ProbeUartDevice(const std::string& devPath) {
    const int fd = open(devPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd <= 0) {
        if (fd == 0) close(fd);
        return false;
    }
    serial_struct info{};
    const bool present = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != 0;
    close(fd);
    return present;
}

bool PortDiscoveryHost::ProbeUart(const std::string& devPath) {
    return ProbeUartDevice(devPath);
}

bool PortDiscovery::IsSerialPort(const std::string& name) const {
    if (name == "." || name == "..") return false;
    const std::string entry = SysRoot + "/" + name;
    if (!PathExists(entry + "/device/driver")) return false;
    if (!IsSymlink(entry + "/device")) return false;
    const std::string target = LinkTarget(entry + "/device/driver");
    const std::string driver = target.substr(target.find_last_of('/') + 1);
    // The 8250 driver registers placeholders (ttyS0 to ttyS31 by default) whether or not a
    // UART sits behind them, so those are asked. Before Linux 6.5 their device is bound to
    // "serial8250"; since then to the serial core's "port" driver, which only serial-core
    // UARTs use, and a real one of those answers the probe too.
    if (driver != "serial8250" && driver != "port") return true;
    static PortDiscoveryHost system;
    return (host_ ? host_ : &system)->ProbeUart(DevRoot + "/" + name);
}

std::string PortDiscovery::Describe(const std::string& devPath) const {
    namespace fs = std::filesystem;
    const std::string name = devPath.substr(devPath.find_last_of('/') + 1);
    std::string product;
    std::error_code ec;
    // The USB device holding the port lies a level or two above the tty's device (above the
    // interface for ttyACM, above interface and port for ttyUSB).
    fs::path dir = fs::canonical(SysRoot + "/" + name + "/device", ec);
    for (int up = 0; !ec && up < 4 && dir.has_relative_path(); ++up, dir = dir.parent_path()) {
        if (!fs::exists(dir / "product", ec)) continue;
        product = FirstLine(dir / "product");
        const std::string maker = FirstLine(dir / "manufacturer");
        if (!maker.empty() && product.find(maker) == std::string::npos)
            product = maker + " " + product;
        break;
    }

    std::string byId;
    const fs::path device = fs::canonical(devPath, ec);
    if (!ec) {
        fs::directory_iterator it(DevRoot + "/serial/by-id", ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code linkEc;
            if (fs::canonical(it->path(), linkEc) == device && !linkEc) {
                byId = it->path().string();
                break;
            }
        }
    }
    if (product.empty()) return byId;
    return byId.empty() ? product : product + "\n" + byId;
}

std::vector<std::string> PortDiscovery::ListSerialPorts() const {
    std::vector<std::string> list;
    if (DIR* dir = opendir(SysRoot.c_str())) {
        while (const dirent* e = readdir(dir)) {
            if (IsSerialPort(e->d_name)) list.push_back(DevRoot + "/" + e->d_name);
        }
        closedir(dir);
    }
    if (list.empty()) {
        list.emplace_back(NoPortsFound);
        return list;
    }
    SortPortNames(list);
    return list;
}

void SortPortNames(std::vector<std::string>& names) {
    // Neighbour exchanges until a pass changes nothing. The pass limit only matters for
    // pathological names on which the exchange rule is not a consistent order.
    for (size_t pass = 0; pass <= names.size(); ++pass) {
        bool exchanged = false;
        for (size_t i = 0; i + 1 < names.size(); ++i) {
            if (ShouldExchange(names[i], names[i + 1])) {
                std::swap(names[i], names[i + 1]);
                exchanged = true;
            }
        }
        if (!exchanged) return;
    }
}

}  // namespace plotwyn
