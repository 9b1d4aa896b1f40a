#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/PortDiscovery.h"
#include "tests/serial/FakeTtyTree.h"

using namespace plotwyn;
using plotwyn::test::FakeTtyTree;

namespace {

TEST(PortDiscoveryTest, AdaptersFirstThenPresentUartsInNumericOrder) {
    FakeTtyTree tree;
    tree.AddPort("ttyUSB1", "ftdi_sio");
    tree.AddPort("ttyUSB0", "ftdi_sio");
    tree.AddPort("ttyACM0", "cdc_acm");
    for (int i = 0; i < 32; ++i) tree.AddPort("ttyS" + std::to_string(i), "serial8250");
    tree.AddVirtual("tty0");
    tree.AddVirtual("console");

    PortDiscovery discovery;
    discovery.SysRoot = tree.sys;
    discovery.DevRoot = tree.dev;
    std::vector<std::string> probed;
    discovery.ProbeUart = [&](const std::string& path) {
        probed.push_back(path);
        return path == tree.dev + "/ttyS0" || path == tree.dev + "/ttyS10" ||
               path == tree.dev + "/ttyS2";
    };
    const std::vector<std::string> expected = {tree.dev + "/ttyACM0", tree.dev + "/ttyUSB0",
                                               tree.dev + "/ttyUSB1", tree.dev + "/ttyS0",
                                               tree.dev + "/ttyS2",   tree.dev + "/ttyS10"};
    EXPECT_EQ(discovery.ListSerialPorts(), expected);
    EXPECT_EQ(probed.size(), 32u);  // only the on-board UARTs are asked

    EXPECT_FALSE(discovery.IsSerialPort("."));
    EXPECT_FALSE(discovery.IsSerialPort("tty0"));
    EXPECT_FALSE(discovery.IsSerialPort("ttyS5"));
    EXPECT_TRUE(discovery.IsSerialPort("ttyUSB0"));
}

TEST(PortDiscoveryTest, DeviceMustBeALinkAndItsDriverMustExist) {
    FakeTtyTree tree;
    tree.AddPort("ttyUSB0", "ftdi_sio");
    // A device directory that is not a link.
    std::filesystem::create_directories(tree.sys + "/ttyX/device/driver");
    // A device link whose driver link dangles.
    tree.AddPort("ttyACM0", "cdc_acm");
    std::filesystem::remove_all(tree.root + "/sys/drivers/cdc_acm");

    PortDiscovery discovery;
    discovery.SysRoot = tree.sys;
    discovery.DevRoot = tree.dev;
    EXPECT_EQ(discovery.ListSerialPorts(), std::vector<std::string>{tree.dev + "/ttyUSB0"});

    std::filesystem::remove_all(tree.sys + "/ttyUSB0");
    EXPECT_EQ(discovery.ListSerialPorts(), std::vector<std::string>{NoPortsFound});
    discovery.SysRoot = tree.root + "/nowhere";
    EXPECT_EQ(discovery.ListSerialPorts(), std::vector<std::string>{NoPortsFound});
}

TEST(PortDiscoveryTest, SortOrder) {
    struct Case {
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        {{"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB1", "/dev/ttyUSB0"},
         {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS2", "/dev/ttyS10"}},
        {{"/dev/ttyUSB10", "/dev/ttyACM1", "/dev/ttyUSB9", "/dev/ttyS0", "/dev/ttyACM0"},
         {"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB9", "/dev/ttyUSB10", "/dev/ttyS0"}},
        {{"/dev/ttyS1", "/dev/ttyS1"}, {"/dev/ttyS1", "/dev/ttyS1"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> v = c.in;
        SortPortNames(v);
        EXPECT_EQ(v, c.out);
    }
    // Names on which the exchange rule is no consistent order still end.
    std::vector<std::string> odd = {"b", "a1", "ttyS", "xttyS", "a", "ttyS9", "1", ""};
    SortPortNames(odd);
    EXPECT_EQ(odd.size(), 8u);
}

}  // namespace
