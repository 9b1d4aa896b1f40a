/*
 * Runs Examine on a path and an errno value, and checks the finding and phrases of the advice
 * text. The cases stage their evidence first: tty tree, process folders, lock table and group file
 * are written under a temporary root, then Examine is called. One doctor serves a whole test, so
 * later steps change the staged files between calls and expect the next answer to follow them. The
 * path's own type and ownership come from the real file system, which is why /dev/null appears
 * beside the staged files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "serial/PortDoctor.h"
#include "tests/serial/FakeTtyTree.h"

using namespace plotwyn;
using plotwyn::test::FakeTtyTree;

namespace {

using Finding = PortDoctor::Finding;

// A staged system: the tty tree and /dev, a process table and a group file. Device files of
// the tree are plain files; the cases that need a real character device use /dev/null, whose
// group the group file names as the serial group. The fixture is the doctor's host.
class PortDoctorTest : public ::testing::Test, protected PortDoctorHost {
  protected:
    // The order matters at the end: Groups writes to doctor.GroupFile, so that path has to be set
    // before the first call. The port listing inside the doctor has roots and a host of its own,
    // set apart from the doctor's.
    PortDoctorTest() {
        proc = tree.root + "/proc";
        std::filesystem::create_directories(proc);
        struct stat st {};
        ::stat("/dev/null", &st);
        nullGid = st.st_gid;
        doctor.ProcRoot = proc;
        doctor.GroupFile = tree.root + "/group";
        doctor.UserName = "alice";
        doctor.SetHost(this);
        doctor.Ports.SysRoot = tree.sys;
        doctor.Ports.DevRoot = tree.dev;
        doctor.Ports.SetHost(&noUarts);
        Groups("");
    }

    void Groups(const std::string& serialMembers) {
        // The root entry carries 99999 instead of its usual 0. If /dev/null belongs to group 0,
        // the line "dialout:x:0:bob" is then the one entry with that number, and a lookup by
        // number can't stop at root.
        FakeTtyTree::WriteFile(doctor.GroupFile, "root:x:99999:\nusers:x:100:alice\ndialout:x:" +
                                                     std::to_string(nullGid) + ":" + serialMembers +
                                                     "\n");
    }
    // Without `open` the process still gets an fd folder, but an empty one: it is running and has
    // a name, yet nothing ties it to a device.
    void Process(int pid, const std::string& name, const std::vector<std::string>& open = {}) {
        const std::string dir = proc + "/" + std::to_string(pid);
        FakeTtyTree::WriteFile(dir + "/comm", name + "\n");
        std::filesystem::create_directories(dir + "/fd");
        // Links are numbered from 3 in the order given, so {"/dev/tty", "/dev/null"} becomes fd/3
        // and fd/4.
        int fd = 3;
        for (const auto& target : open)
            std::filesystem::create_symlink(target, dir + "/fd/" + std::to_string(fd++));
    }

    FakeTtyTree tree;
    std::string proc;
    gid_t nullGid = 0;
    // 100 is the users group of the staged file. Adding nullGid here plays a login that already
    // carries the serial group.
    std::vector<gid_t> groups{100};
    std::vector<gid_t> ProcessGroups() override { return groups; }
    plotwyn::test::NoUarts noUarts;
    // Declared last, so destroyed first: the doctor holds pointers to noUarts and to the fixture
    // itself, and both outlive it.
    PortDoctor doctor;
};

// Checks each part on its own, so one failure doesn't hide the next; the order of the parts in the
// text is not checked.
void ExpectHas(const std::string& text, const std::vector<std::string>& parts) {
    for (const auto& part : parts)
        EXPECT_NE(text.find(part), std::string::npos) << "missing \"" << part << "\" in:\n" << text;
}

TEST_F(PortDoctorTest, MissingDeviceListsThePortsThatExistNow) {
    const std::string usb = tree.AddPortAt("ttyUSB1", "usb1/1-1/1-1:1.0/ttyUSB1", "ftdi_sio");
    FakeTtyTree::WriteFile(usb + "/../../product", "FT232R USB UART\n");
    tree.AddPort("ttyACM0", "cdc_acm");

    auto d = doctor.Examine(tree.dev + "/ttyUSB0", ENOENT);
    EXPECT_EQ(d.What, Finding::Missing);
    // The line break right after ttyACM0 is part of the match: a port without a product text gets
    // no parentheses.
    ExpectHas(d.Text, {"There is no device " + tree.dev + "/ttyUSB0 now", "plugged in",
                       "    " + tree.dev + "/ttyACM0\n",
                       "    " + tree.dev + "/ttyUSB1  (FT232R USB UART)\n"});
    EXPECT_EQ(d.Text.find("brltty"), std::string::npos);

    // A fixed name (a link) whose device has gone; brltty, which takes such adapters away,
    // is named when it runs. ModemManager has nothing to do with a missing device.
    std::filesystem::remove_all(tree.sys);
    // Clearing the tree removes both ports added above, so the answer has to use its sentence for
    // an empty list.
    std::filesystem::create_directories(tree.sys);
    std::filesystem::create_symlink(tree.dev + "/ttyUSB7", tree.dev + "/board");
    Process(812, "brltty");
    Process(640, "ModemManager");
    d = doctor.Examine(tree.dev + "/board", ENOENT);
    EXPECT_EQ(d.What, Finding::Missing);
    ExpectHas(d.Text, {tree.dev + "/board is a link to " + tree.dev + "/ttyUSB7",
                       "No serial ports are present now.", "brltty", "sudo apt remove brltty"});
    EXPECT_EQ(d.Text.find("ModemManager"), std::string::npos);
}

TEST_F(PortDoctorTest, PermissionDeniedNamesTheDevicesGroup) {
    struct Case {
        const char* name;
        std::string members;
        std::vector<gid_t> processGroups;
        Finding what;
        std::vector<std::string> says;
    };
    // Two facts vary: whether the group file lists alice, and whether the process carries nullGid.
    // Listed but not carried means the login predates the change, giving NeedsNewLogin. When both
    // hold, joining the group can't help, so the text shows the mode bits instead.
    const Case cases[] = {
        {"not in the group",
         "bob",
         {100},
         Finding::NoPermission,
         {"/dev/null belongs to the group dialout", "sudo usermod -aG dialout alice",
          "next login"}},
        {"added, but this login is older",
         "bob,alice",
         {100},
         Finding::NeedsNewLogin,
         {"You were added to the group dialout", "Log out and in again"}},
        {"in the group and still refused",
         "alice",
         {100, nullGid},
         Finding::NoPermission,
         {"You may not open /dev/null", "rw-rw-rw-", "group dialout"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Groups(c.members);
        groups = c.processGroups;
        for (int error : {EACCES, EPERM}) {
            const auto d = doctor.Examine("/dev/null", error);
            EXPECT_EQ(d.What, c.what);
            ExpectHas(d.Text, c.says);
        }
    }
    // A group the database does not know is given by number.
    FakeTtyTree::WriteFile(doctor.GroupFile, "users:x:100:alice\n");
    // The last row left nullGid in the process groups; without this reset alice would count as a
    // member already.
    groups = {100};
    ExpectHas(doctor.Examine("/dev/null", EACCES).Text,
              {"sudo usermod -aG " + std::to_string(nullGid) + " alice"});
}

TEST_F(PortDoctorTest, BusyNamesTheProgramHoldingThePort) {
    Process(1, "init");
    // The port is the second descriptor, so a search that looked only at the first would miss it.
    Process(4321, "sercat", {"/dev/tty", "/dev/null"});
    Process(77, "shell", {"/dev/zero"});
    FakeTtyTree::WriteFile(proc + "/self/comm", "test\n");  // not a process number

    auto d = doctor.Examine("/dev/null", EBUSY);
    EXPECT_EQ(d.What, Finding::Busy);
    ExpectHas(d.Text, {"/dev/null is in use by sercat (process 4321)", "Close that program"});
    EXPECT_EQ(d.Text.find("ModemManager"), std::string::npos);

    // Held by a program whose descriptors are hidden from us, while ModemManager runs.
    std::filesystem::remove_all(proc + "/4321");
    // This process has no descriptors on the port, so it may be mentioned as running but not named
    // as the holder.
    Process(640, "ModemManager");
    d = doctor.Examine("/dev/null", EBUSY);
    EXPECT_EQ(d.What, Finding::Busy);
    ExpectHas(d.Text, {"Another program is using /dev/null", "ModemManager is running",
                       "sudo systemctl disable --now ModemManager"});
}

TEST_F(PortDoctorTest, BusyNamesTheLockHolderFromTheLockTable) {
    // A program whose descriptors are hidden from us but whose lock on the device is listed;
    // a waiter for the same lock and a lock on another file are not holders.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    char id[64];
    // Builds the file id as the kernel's lock table writes it: device numbers in hex, inode in
    // decimal, such as 00:05:4. It takes st_dev, the file system holding the node, not st_rdev,
    // the device the node stands for.
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    Process(812, "minicom");
    Process(813, "waiter");
    Process(814, "other");
    FakeTtyTree::WriteFile(proc + "/locks", std::string("1: FLOCK  ADVISORY  WRITE 812 ") + id +
                                                " 0 EOF\n" + "1: -> FLOCK  ADVISORY  WRITE 813 " +
                                                id + " 0 EOF\n" +
                                                "2: FLOCK  ADVISORY  WRITE 814 fe:01:42 0 EOF\n");
    const auto d = doctor.Examine("/dev/null", EBUSY);
    EXPECT_EQ(d.What, Finding::Busy);
    // The full stop belongs to the match: a text that went on to list the waiter after minicom
    // would fail.
    ExpectHas(d.Text, {"/dev/null is in use by minicom (process 812)."});
}

TEST_F(PortDoctorTest, NotASerialDevice) {
    const std::string file = tree.AddDevice("capture.bin");
    const std::string folder = tree.dev + "/folder";
    std::filesystem::create_directories(folder);
    tree.AddPort("ttyUSB0", "ftdi_sio");
    struct Case {
        std::string path;
        int error;
        std::string says;
    };
    const Case cases[] = {
        {file, ENOTTY, file + " is an ordinary file, not a serial port"},
        {folder, EISDIR, folder + " is a folder, not a serial port"},
        {"/dev/null", ENOTTY, "/dev/null is a device that is not a terminal"},
        {"/dev/null", EIO, "No serial port answers behind /dev/null"},
        {"/dev/null", ENXIO, "No serial port answers behind /dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.error));
        const auto d = doctor.Examine(c.path, c.error);
        EXPECT_EQ(d.What, Finding::NotSerial);
        ExpectHas(d.Text, {c.says, tree.dev + "/ttyUSB0"});
    }

    // The same path as in the table, so the error number alone moves the finding from NotSerial to
    // Other, where the system's own wording is passed on.
    const auto d = doctor.Examine("/dev/null", EINVAL);
    EXPECT_EQ(d.What, Finding::Other);
    ExpectHas(d.Text, {"The system said: Invalid argument."});
}

}  // namespace
