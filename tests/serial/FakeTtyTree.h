#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "serial/PortDiscovery.h"

namespace plotwyn::test {

/// A machine whose on-board UART placeholders have no UART behind them.
struct NoUarts : PortDiscoveryHost {
    bool ProbeUart(const std::string&) override { return false; }
};

/// A stand-in for the tty class directory and /dev in a fresh temporary directory.
class FakeTtyTree {
  public:
    FakeTtyTree() {
        char templ[] = "/tmp/plotwyn-tty-XXXXXX";
        root = mkdtemp(templ);
        sys = root + "/sys/class/tty";
        dev = root + "/dev";
        std::filesystem::create_directories(sys);
        std::filesystem::create_directories(dev);
        std::filesystem::create_directories(root + "/sys/devices");
        std::filesystem::create_directories(root + "/sys/drivers");
    }
    ~FakeTtyTree() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    /// A tty entry whose device link leads to a device bound to `driver`.
    void AddPort(const std::string& name, const std::string& driver) {
        AddPortAt(name, name, driver);
    }
    /// The same with the device at `devicePath` below sys/devices; returns its directory.
    std::string AddPortAt(const std::string& name, const std::string& devicePath,
                          const std::string& driver) {
        namespace fs = std::filesystem;
        const std::string device = root + "/sys/devices/" + devicePath;
        fs::create_directories(device);
        fs::create_directories(root + "/sys/drivers/" + driver);
        fs::create_symlink(root + "/sys/drivers/" + driver, device + "/driver");
        fs::create_directories(sys + "/" + name);
        fs::create_symlink(device, sys + "/" + name + "/device");
        return device;
    }
    /// A file standing in for a device node.
    std::string AddDevice(const std::string& name) {
        const std::string path = dev + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (f) std::fclose(f);
        return path;
    }
    /// Writes a small text file (creating its folder).
    static void WriteFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (!f) return;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    /// A tty entry without a device (virtual consoles and the like).
    void AddVirtual(const std::string& name) {
        std::filesystem::create_directories(sys + "/" + name);
    }

    std::string root, sys, dev;
};

}  // namespace plotwyn::test
