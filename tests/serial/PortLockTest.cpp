// Port locks: the advisory lock and the lock files other serial programs leave in the lock
// folder, as the port open of both the window and the transfer tool sees them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "link/Link.h"
#include "serial/Port.h"
#include "serial/PortLock.h"
#include "serial/SerialThread.h"
#include "station/ErrorReports.h"
#include "tests/serial/PtyBoard.h"

using namespace plotwyn;
using plotwyn::test::PtyBoard;
using plotwyn::test::WaitFor;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string PidText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", int(pid));
    return text;
}

/// Another program that holds the port one way or another while it lives: "holder" in the
/// process table, sleeping until killed.
class OtherProgram {
  public:
    /// `flockPath`: opens it and takes the advisory lock; empty: only lives.
    explicit OtherProgram(const std::string& flockPath = {}) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_NAME, "holder");
            char ok = 'y';
            if (!flockPath.empty()) {
                const int fd = open(flockPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            }
            (void)!write(ready[1], &ok, 1);
            for (;;) pause();
        }
        close(ready[1]);
        char ok = 'n';
        ready_ = read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
    }
    ~OtherProgram() { End(); }
    void End() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    bool Ready() const { return ready_; }
    pid_t pid = -1;

  private:
    bool ready_ = false;
};

/// A process id that belongs to no process: a child that has ended and been reaped.
pid_t EndedPid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

/// A lock folder of the test's own, used by the port open while the fixture lives.
class PortLockTest : public ::testing::Test {
  protected:
    PortLockTest() {
        char dir[] = "/tmp/plotwyn-locks-XXXXXX";
        folder = mkdtemp(dir) ? dir : "";
        chmod(folder.c_str(), 0755);
        saved = LockFolders();
        LockFolders() = {folder};
    }
    ~PortLockTest() override {
        LockFolders() = saved;
        chmod(folder.c_str(), 0755);
        fs::remove_all(folder);
    }
    std::string LockOf(const std::string& device) const {
        return folder + "/" + LockFileName(device);
    }
    void Write(const std::string& path, const std::string& content) const {
        std::ofstream(path, std::ios::binary) << content;
    }

    std::string folder;
    std::vector<std::string> saved;
};

TEST(LockFileNameTest, NamesBelowDevWithSlashesAsUnderscores) {
    EXPECT_EQ(LockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
    EXPECT_EQ(LockFileName("/dev/pts/3"), "LCK..pts_3");
    EXPECT_EQ(LockFileName("/dev/serial/by-id/usb-FTDI_X-if00-port0"),
              "LCK..serial_by-id_usb-FTDI_X-if00-port0");
    EXPECT_EQ(LockFileName("/tmp/board"), "LCK..board");

    const int binary = 4242;
    const struct {
        std::string content;
        pid_t pid;
    } contents[] = {{"      1234\n", 1234},
                    {"1234\n", 1234},
                    {"  77", 77},
                    {std::string(reinterpret_cast<const char*>(&binary), sizeof binary), 4242},
                    {"", 0},
                    {"garbage\n", 0},
                    {"-5\n", 0},
                    {"99999999999\n", 0}};
    for (const auto& c : contents) EXPECT_EQ(LockFilePid(c.content), c.pid) << c.content;
}

// Each way another program can hold the port, and what the open makes of it: refused with
// the holder or the lock file named (the window's advice, the tool's message), or opened
// under our own lock file.
TEST_F(PortLockTest, HoldersOfThePort) {
    struct Case {
        const char* what;
        // Sets up the holder for the device; returns the text the advice must hold ("" when the
        // port opens).
        std::function<std::string(const std::string& device, std::unique_ptr<OtherProgram>&)> hold;
    };
    const Case cases[] = {
        {"no lock", [](const std::string&, auto&) { return std::string(); }},
        {"advisory lock of another program",
         [](const std::string& device, auto& other) {
             other = std::make_unique<OtherProgram>(device);
             return other->Ready() ? "in use by holder (process " + std::to_string(other->pid) + ")"
                                   : std::string("holder failed");
         }},
        {"live lock file, ten digits",
         [this](const std::string& device, auto& other) {
             other = std::make_unique<OtherProgram>();
             Write(LockOf(device), PidText(other->pid));
             return "in use by holder (process " + std::to_string(other->pid) + ")";
         }},
        {"live lock file, a binary int",
         [this](const std::string& device, auto& other) {
             other = std::make_unique<OtherProgram>();
             const int pid = other->pid;
             Write(LockOf(device), std::string(reinterpret_cast<const char*>(&pid), sizeof pid));
             return "in use by holder (process " + std::to_string(other->pid) + ")";
         }},
        {"stale lock file",
         [this](const std::string& device, auto&) {
             Write(LockOf(device), PidText(EndedPid()));
             return std::string();
         }},
        {"lock file that names no process",
         [this](const std::string& device, auto&) {
             Write(LockOf(device), "\n");
             return std::string();
         }},
        {"unreadable lock file",
         [this](const std::string& device, auto&) {
             // (A folder by the lock's name: unreadable even for root.)
             fs::create_directory(LockOf(device));
             return "The lock file " + LockOf(device) + " marks " + device +
                    " as in use, and it cannot be read";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyBoard board;
        std::unique_ptr<OtherProgram> other;
        const std::string expected = c.hold(board.path, other);
        Link link;
        const bool opened = OpenPort(link, board.path, 115200, 8, 0, 1);
        EXPECT_EQ(opened, expected.empty());
        if (!opened) {
            const PendingErrorRecord e = link.TakePendingError();
            EXPECT_EQ(e.Number, ErrorPortOpen);
            EXPECT_EQ(e.Text, board.path);
            EXPECT_EQ(e.SystemError, EBUSY);
            const std::string advice = PortAdvice(e);
            EXPECT_NE(advice.find(expected), std::string::npos) << advice;
            EXPECT_EQ(link.PortHandle(), -1);
            // Whatever stood there is left as it was.
            if (other && fs::is_regular_file(LockOf(board.path))) {
                EXPECT_EQ(LockFilePid(ReadAll(LockOf(board.path))), other->pid);
            }
        } else {
            // Ours replaces a stale one and goes with the port.
            EXPECT_EQ(ReadAll(LockOf(board.path)), PidText(getpid()));
            ClosePort(link);
            EXPECT_FALSE(fs::exists(LockOf(board.path)));
        }
        fs::remove_all(LockOf(board.path));
    }
}

// A port named by a link (as /dev/serial/by-id names an adapter) is locked under both names:
// another program's lock under either refuses it, and ours goes under the real device's.
TEST_F(PortLockTest, ALinkedPortIsLockedUnderBothNames) {
    PtyBoard board;
    const std::string named = folder + "/board";
    ASSERT_EQ(symlink(board.path.c_str(), named.c_str()), 0);
    OtherProgram other;
    for (const std::string& lockedAs : {named, board.path}) {
        SCOPED_TRACE(lockedAs);
        Write(LockOf(lockedAs), PidText(other.pid));
        Link link;
        EXPECT_FALSE(OpenPort(link, named, 115200, 8, 0, 1));
        EXPECT_NE(PortAdvice(link.TakePendingError()).find("holder"), std::string::npos);
        fs::remove(LockOf(lockedAs));
    }
    Link link;
    ASSERT_TRUE(OpenPort(link, named, 115200, 8, 0, 1));
    EXPECT_EQ(ReadAll(LockOf(board.path)), PidText(getpid()));
    EXPECT_FALSE(fs::exists(LockOf(named)));
    ClosePort(link);
    EXPECT_FALSE(fs::exists(LockOf(board.path)));
}

// A stale lock file that cannot be removed (another user's, in a folder we may not write)
// refuses the port and names the file; without a lock folder to write in, a free port opens
// all the same.
TEST_F(PortLockTest, AStaleLockThatCannotBeRemovedRefusesThePort) {
    PtyBoard board;
    ASSERT_EQ(chmod(board.path.c_str(), 0666), 0);
    const pid_t ended = EndedPid();
    Write(LockOf(board.path), PidText(ended));
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // Root may remove anything: the open runs as nobody in a child.
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        Link link;
        const bool opened = OpenPort(link, board.path, 115200, 8, 0, 1);
        const std::string out =
            (opened ? "opened\n" : "refused\n") + PortAdvice(link.TakePendingError());
        (void)!write(pipefd[1], out.data(), out.size());
        _exit(0);
    }
    close(pipefd[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(out.rfind("refused\n", 0), 0u) << out;
    EXPECT_NE(out.find("The lock file " + LockOf(board.path) + " marks " + board.path +
                       " as in use by process " + std::to_string(ended) + ", which has ended"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("sudo rm " + LockOf(board.path)), std::string::npos) << out;

    if (geteuid() != 0) {
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        fs::remove(LockOf(board.path));
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        Link link;
        EXPECT_TRUE(OpenPort(link, board.path, 115200, 8, 0, 1));
        EXPECT_FALSE(fs::exists(LockOf(board.path)));
        ClosePort(link);
    }
}

// The serial thread closes a port whose device failed; the lock file goes with it.
TEST_F(PortLockTest, ALostPortTakesItsLockFileAlong) {
    PtyBoard board;
    Link link;
    TSerialThread thread(link);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(OpenPort(link, board.path, 115200, 8, 0, 1));
    EXPECT_TRUE(fs::exists(LockOf(board.path)));
    board.CloseMaster();
    EXPECT_TRUE(WaitFor([&] { return link.LinkState() == LinkOffline; }));
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(LockOf(board.path)); }));
    ClosePort(link);
    thread.Stop();
}

#ifdef PLOTWYN_XMODEM_TOOL
struct ToolRun {
    int status = -1;
    std::string err;
};

/// Runs the transfer tool on a port; `whileRunning` runs once it started (given its pid).
ToolRun RunTool(const std::string& port, const std::function<void(pid_t)>& whileRunning = {}) {
    char errName[] = "/tmp/plotwyn-tool-err-XXXXXX";
    const int errFd = mkstemp(errName);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(errFd, 2);
        execl(PLOTWYN_XMODEM_TOOL, PLOTWYN_XMODEM_TOOL, "receive", port.c_str(), "/tmp/plotwyn-x",
              "--baud", "250000", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (whileRunning) whileRunning(pid);
    ToolRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadAll(errName);
    close(errFd);
    unlink(errName);
    return run;
}

/// A lock folder of the system's that this process may write in; empty when none.
std::string SystemLockFolder() {
    for (const auto& f : LockFolders())
        if (access(f.c_str(), W_OK) == 0) return f;
    return {};
}

// The tool refuses a held port with the window's words, naming the holder: one that holds the
// advisory lock, and one that left a live lock file (in the system's lock folder, which the
// tool uses).
TEST(ToolPortLockTest, AHeldPortIsRefusedNamingTheHolder) {
    for (const bool lockFile : {false, true}) {
        SCOPED_TRACE(lockFile ? "lock file" : "advisory lock");
        PtyBoard board;
        const std::string folder = SystemLockFolder();
        if (lockFile && folder.empty()) GTEST_SKIP() << "no lock folder to write in";
        OtherProgram other(lockFile ? std::string() : board.path);
        ASSERT_TRUE(other.Ready());
        const std::string lock = folder + "/" + LockFileName(board.path);
        if (lockFile) std::ofstream(lock) << PidText(other.pid);
        const ToolRun run = RunTool(board.path);
        EXPECT_EQ(run.status, 1);
        PendingErrorRecord e;
        e.Number = ErrorPortOpen;
        e.Text = board.path;
        e.SystemError = EBUSY;
        std::string advice = PortAdvice(e);
        advice.pop_back();
        EXPECT_NE(advice.find("in use by holder (process " + std::to_string(other.pid) + ")"),
                  std::string::npos)
            << advice;
        EXPECT_EQ(run.err, "plotwyn64-xmodem: cannot open the serial port " + board.path + "\n" +
                               advice + "\n");
        if (lockFile) {
            EXPECT_EQ(ReadAll(lock), PidText(other.pid));  // left as it was
            fs::remove(lock);
        }
    }
}

// The tool's own lock file goes when a hang-up ends it (it uses the system's lock folder).
TEST(ToolPortLockTest, AHangUpRemovesTheToolsLockFile) {
    const std::string folder = SystemLockFolder();
    if (folder.empty()) GTEST_SKIP() << "no lock folder to write in";
    PtyBoard board;
    const std::string lock = folder + "/" + LockFileName(board.path);
    bool appeared = false;
    const ToolRun run = RunTool(board.path, [&](pid_t pid) {
        appeared = WaitFor([&] { return ReadAll(lock) == PidText(pid); });
        kill(pid, SIGHUP);
    });
    EXPECT_TRUE(appeared);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(lock));
}
#endif

}  // namespace
