#pragma once
#include <filesystem>
#include <string>

#include <unistd.h>

namespace plotwyn::test {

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
        namespace fs = std::filesystem;
        const std::string device = root + "/sys/devices/" + name;
        fs::create_directories(device);
        fs::create_directories(root + "/sys/drivers/" + driver);
        fs::create_symlink(root + "/sys/drivers/" + driver, device + "/driver");
        fs::create_directories(sys + "/" + name);
        fs::create_symlink(device, sys + "/" + name + "/device");
    }
    /// A tty entry without a device (virtual consoles and the like).
    void AddVirtual(const std::string& name) {
        std::filesystem::create_directories(sys + "/" + name);
    }

    std::string root, sys, dev;
};

}  // namespace plotwyn::test
