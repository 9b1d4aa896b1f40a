/*
 * Checks how serial ports are found, described and sorted, without touching the ports of the
 * machine that runs the tests. Each discovery test builds a temporary tree of tty entries, device
 * links and driver links, points SysRoot and DevRoot into it, and then asks PortDiscovery for
 * lists or descriptions. A probe object stands in for the hardware where on-board UARTs matter,
 * and records which paths it was asked about. The sorting test needs no tree and works on plain
 * lists of names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/PortDiscovery.h"
#include "tests/serial/FakeTtyTree.h"

using namespace plotwyn;
using plotwyn::test::FakeTtyTree;

namespace {

// The 8250 placeholders ttyS0 to ttyS31 are asked whether a UART is behind them on both
// kernel layouts: bound to "serial8250" directly (before Linux 6.5), or through the serial
// core's port device bound to "port" (since).
TEST(PortDiscoveryTest, AdaptersFirstThenPresentUartsInNumericOrder) {
    struct Layout {
        const char* name;
        // Gives the device path below sys/devices for ttyS number i; in the second layout 5
        // becomes "platform/serial8250/serial8250:0/serial8250:0.5". A plain function pointer will
        // do because the lambdas capture nothing.
        std::string (*device)(int);
        const char* driver;
    };
    const Layout layouts[] = {
        {"serial8250", [](int i) { return "platform/serial8250/tty/ttyS" + std::to_string(i); },
         "serial8250"},
        {"serial core port",
         [](int i) { return "platform/serial8250/serial8250:0/serial8250:0." + std::to_string(i); },
         "port"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // A fresh tree for each layout: the port names repeat, and creating a link that already
        // exists throws.
        FakeTtyTree tree;
        tree.AddPort("ttyUSB1", "ftdi_sio");
        tree.AddPort("ttyUSB0", "ftdi_sio");
        tree.AddPort("ttyACM0", "cdc_acm");
        for (int i = 0; i < 32; ++i)
            tree.AddPortAt("ttyS" + std::to_string(i), layout.device(i), layout.driver);
        // These entries have no device link, so they must appear neither in the list nor among the
        // probed paths.
        tree.AddVirtual("tty0");
        tree.AddVirtual("console");

        PortDiscovery discovery;
        discovery.SysRoot = tree.sys;
        discovery.DevRoot = tree.dev;
        // UARTs sit behind ttyS0, ttyS2 and ttyS10 alone.
        struct Probe : PortDiscoveryHost {
            explicit Probe(const std::string& d) : dev(d) {}
            bool ProbeUart(const std::string& path) override {
                // Every question is recorded, including those answered with no, so that the test
                // can count them.
                probed.push_back(path);
                return path == dev + "/ttyS0" || path == dev + "/ttyS10" || path == dev + "/ttyS2";
            }
            std::string dev;
            std::vector<std::string> probed;
        } probe(tree.dev);
        discovery.SetHost(&probe);
        // A reference, not a copy: the paths are added only when ListSerialPorts runs.
        const std::vector<std::string>& probed = probe.probed;
        // Adapters come first, by name and number, then the UARTs by number, so ttyS2 stands
        // before ttyS10, which a plain text sort would reverse.
        const std::vector<std::string> expected = {tree.dev + "/ttyACM0", tree.dev + "/ttyUSB0",
                                                   tree.dev + "/ttyUSB1", tree.dev + "/ttyS0",
                                                   tree.dev + "/ttyS2",   tree.dev + "/ttyS10"};
        EXPECT_EQ(discovery.ListSerialPorts(), expected);
        // One question for each of the 32 ttyS entries and none for the three adapters. It is
        // counted before the IsSerialPort calls so that they cannot add to it.
        EXPECT_EQ(probed.size(), 32u);  // only the on-board UARTs are asked

        EXPECT_FALSE(discovery.IsSerialPort("."));
        EXPECT_FALSE(discovery.IsSerialPort("tty0"));
        // ttyS5 has a device and a driver like ttyS0; only the probe's answer rules it out.
        EXPECT_FALSE(discovery.IsSerialPort("ttyS5"));
        EXPECT_TRUE(discovery.IsSerialPort("ttyUSB0"));
    }
}

TEST(PortDiscoveryTest, DescribesAdaptersByProductAndById) {
    FakeTtyTree tree;
    // ttyUSB sits below the interface, below the USB device; ttyACM's device is the interface.
    const std::string usb = tree.AddPortAt("ttyUSB0", "pci0/usb1/1-1/1-1:1.0/ttyUSB0", "ftdi_sio");
    // Two steps up from 1-1/1-1:1.0/ttyUSB0 lead to 1-1, the USB device. The line end written here
    // must not show up in the description.
    FakeTtyTree::WriteFile(usb + "/../../product", "FT232R USB UART\n");
    FakeTtyTree::WriteFile(usb + "/../../manufacturer", "FTDI\n");
    const std::string acm = tree.AddPortAt("ttyACM0", "pci0/usb1/1-2/1-2:1.0", "cdc_acm");
    // One step up is enough here, since the device link already ends at the interface 1-2:1.0.
    FakeTtyTree::WriteFile(acm + "/../product", "Pico Board\n");
    FakeTtyTree::WriteFile(acm + "/../manufacturer", "Pico\n");  // already in the product
    tree.AddPort("ttyS0", "serial8250");
    tree.AddPort("ttyUSB1", "ch341-uart");  // no product file
    for (const char* d : {"ttyUSB0", "ttyACM0", "ttyS0", "ttyUSB1"}) tree.AddDevice(d);
    std::filesystem::create_directories(tree.dev + "/serial/by-id");
    const std::string byId = tree.dev + "/serial/by-id/usb-1a86_USB_Serial-if00-port0";
    // The target is relative to the folder of the link: two levels up from serial/by-id is the
    // fake /dev.
    std::filesystem::create_symlink("../../ttyUSB1", byId);

    PortDiscovery discovery;
    discovery.SysRoot = tree.sys;
    discovery.DevRoot = tree.dev;
    EXPECT_EQ(discovery.Describe(tree.dev + "/ttyUSB0"), "FTDI FT232R USB UART");
    EXPECT_EQ(discovery.Describe(tree.dev + "/ttyACM0"), "Pico Board");
    // With no product file to read, the by-id path is the whole description.
    EXPECT_EQ(discovery.Describe(tree.dev + "/ttyUSB1"), byId);
    // A port with neither a product nor a by-id link gets an empty description, and so does
    // ttyUSB7, which has no entry at all.
    EXPECT_EQ(discovery.Describe(tree.dev + "/ttyS0"), "");
    EXPECT_EQ(discovery.Describe(tree.dev + "/ttyUSB7"), "");

    // The same object described this port before the link existed, so the second answer shows that
    // the links are looked up again on each call. Product and path are joined by a line break.
    std::filesystem::create_symlink("../../ttyUSB0", tree.dev + "/serial/by-id/usb-FTDI-port0");
    EXPECT_EQ(discovery.Describe(tree.dev + "/ttyUSB0"),
              "FTDI FT232R USB UART\n" + tree.dev + "/serial/by-id/usb-FTDI-port0");
}

TEST(PortDiscoveryTest, DeviceMustBeALinkAndItsDriverMustExist) {
    FakeTtyTree tree;
    tree.AddPort("ttyUSB0", "ftdi_sio");
    // A device directory that is not a link.
    std::filesystem::create_directories(tree.sys + "/ttyX/device/driver");
    // A device link whose driver link dangles.
    tree.AddPort("ttyACM0", "cdc_acm");
    // This has to follow AddPort, which creates the driver folder; removing it afterwards leaves
    // the driver link pointing at nothing.
    std::filesystem::remove_all(tree.root + "/sys/drivers/cdc_acm");

    PortDiscovery discovery;
    discovery.SysRoot = tree.sys;
    discovery.DevRoot = tree.dev;
    EXPECT_EQ(discovery.ListSerialPorts(), std::vector<std::string>{tree.dev + "/ttyUSB0"});

    std::filesystem::remove_all(tree.sys + "/ttyUSB0");
    // When nothing qualifies the list is not empty but holds the single entry NoPortsFound, so a
    // caller cannot use its size to tell whether there are ports.
    EXPECT_EQ(discovery.ListSerialPorts(), std::vector<std::string>{NoPortsFound});
    // A missing class directory gives the same entry instead of an error.
    discovery.SysRoot = tree.root + "/nowhere";
    EXPECT_EQ(discovery.ListSerialPorts(), std::vector<std::string>{NoPortsFound});
}

TEST(PortDiscoveryTest, SortOrder) {
    struct Case {
        std::vector<std::string> in, out;
    };
    // Numbers compare by value, so ttyUSB9 comes before ttyUSB10; ttyS names go last, although "S"
    // sorts before "U"; duplicates are both kept, and an empty list stays empty.
    const Case cases[] = {
        {{"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB1", "/dev/ttyUSB0"},
         {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS2", "/dev/ttyS10"}},
        {{"/dev/ttyUSB10", "/dev/ttyACM1", "/dev/ttyUSB9", "/dev/ttyS0", "/dev/ttyACM0"},
         {"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB9", "/dev/ttyUSB10", "/dev/ttyS0"}},
        {{"/dev/ttyS1", "/dev/ttyS1"}, {"/dev/ttyS1", "/dev/ttyS1"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // The sort works in place, so it is given a copy of the constant input.
        std::vector<std::string> v = c.in;
        SortPortNames(v);
        EXPECT_EQ(v, c.out);
    }
    // Names on which the exchange rule is no consistent order still end.
    std::vector<std::string> odd = {"b", "a1", "ttyS", "xttyS", "a", "ttyS9", "1", ""};
    SortPortNames(odd);
    // Only the count is checked, since no particular order is promised for such names: the sort
    // must return and lose none of the eight, the empty one included.
    EXPECT_EQ(odd.size(), 8u);
}

}  // namespace
