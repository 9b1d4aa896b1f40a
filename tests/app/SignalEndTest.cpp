#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "tests/app/TestDialogs.h"
#include "app/SignalEnd.h"
#include "link/Clock.h"
#include "serial/PortLock.h"
#include "settings/Config.h"
#include "tests/FileText.h"
#include "tests/serial/PtyBoard.h"

using namespace plotwyn;
using plotwyn::test::ReadFile;
using plotwyn::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// A second in an ordinary build; a sanitizer's build is several times slower at everything,
// its exit's own checks included, so there the bound only says "soon".
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int64_t ExitLimitMs = 8000;
#else
constexpr int64_t ExitLimitMs = 1000;
#endif

}  // namespace

namespace {

/// Whether the process's main thread waits in its event loop (the main loop or a box's).
bool WaitsForEvents(pid_t pid) {
    const std::string wchan = ReadFile("/proc/" + std::to_string(pid) + "/wchan");
    return wchan.find("poll") != std::string::npos || wchan.find("select") != std::string::npos;
}

/// The terminal as a program of its own on the offscreen platform, its settings in `config`.
struct TerminalProcess {
    TerminalProcess(const fs::path& config, const fs::path& errPath) {
        pid = ::fork();
        if (pid == 0) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(err, 2);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            ::setenv("HOME", config.c_str(), 1);
            ::execl(PLOTWYN_TERMINAL, PLOTWYN_TERMINAL, nullptr);
            ::_exit(127);
        }
    }
    ~TerminalProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    /// Waits until it has been waiting for events a while: up and idle, or at a box.
    bool Settled() {
        int calm = 0;
        for (const int64_t t0 = TickCount(); ElapsedMs(t0) < 20000; SleepMs(50)) {
            calm = WaitsForEvents(pid) ? calm + 1 : 0;
            if (calm >= 6) return true;
        }
        return false;
    }
    /// Its exit status after a signal, and how long it took to end; -1 when it had to be
    /// killed after 10 s.
    int EndAfter(int number, int64_t& ms) {
        ::kill(pid, number);
        const int64_t t0 = TickCount();
        for (;;) {
            int st = 0;
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                ms = ElapsedMs(t0);
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            if (ElapsedMs(t0) > 10000) {
                ms = ElapsedMs(t0);
                return -1;
            }
            SleepMs(5);
        }
    }
    pid_t pid = -1;
};

}  // namespace

// Each stop signal ends the program the way closing the window does: the settings are written.
TEST(SignalEnd, StopSignalsCloseTheWindowAndSaveTheSettings) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        fs::remove(ConfigFile());
        {
            test::TestDialogs quiet{[](const std::string&) {}};
            TForm1 form(&quiet);
            SignalEnd end(&form);
            form.Station().Sess().SetBellVolume(35);
            form.show();
            ASSERT_TRUE(form.isVisible());
            raise(number);
            const int64_t start = TickCount();
            while (form.isVisible() && ElapsedMs(start) < 5000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(end.Received(), 1);
        }
        ASSERT_TRUE(fs::exists(ConfigFile()));
        Settings saved;
        ASSERT_TRUE(LoadConfig(saved, ConfigFile()));
        EXPECT_EQ(saved.BellVolume, 35);
    }
    fs::remove(ConfigFile());
}

// A stop signal closes the port as closing the window does, and the port's lock file goes
// with it.
TEST(SignalEnd, StopSignalsRemoveThePortsLockFile) {
    const fs::path locks =
        fs::temp_directory_path() / ("signal-locks-" + std::to_string(::getpid()));
    fs::create_directories(locks);
    const std::vector<std::string> saved = LockFolders();
    LockFolders() = {locks.string()};
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        test::PtyBoard board;
        const fs::path lock = locks / LockFileName(board.path);
        test::TestDialogs quiet{[](const std::string&) {}};
        TForm1 form(&quiet);
        SignalEnd end(&form);
        form.show();
        ASSERT_TRUE(form.Station().Open(board.path, 115200, 8, 0, 1));
        EXPECT_TRUE(fs::exists(lock));
        raise(number);
        const int64_t start = TickCount();
        while (form.isVisible() && ElapsedMs(start) < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(fs::exists(lock));
    }
    LockFolders() = saved;
    fs::remove_all(locks);
    fs::remove(ConfigFile());
}

// A signal while a message box waits for an answer nobody will give: the box at start-up about
// a damaged settings file, or the ones its shutdown brings up (a read-only settings file, a
// folder in its place). Each signal ends the program within a second, with status 0, its
// message on standard error, and the settings saved where they could be: a file the user was
// told is left as it was stays untouched.
TEST(SignalEnd, EndsTheProgramWhileABoxWaitsAndSavesWhatItCan) {
    const fs::path dir = fs::temp_directory_path() / ("signal-box-" + std::to_string(::getpid()));
    // A grid that fits the offscreen screen, so no start-up box about its size comes first.
    Settings plain;
    plain.Columns = 40;
    plain.Rows = 16;
    plain.BellVolume = 35;
    std::string good;
    {
        fs::create_directories(dir);
        ASSERT_TRUE(SaveConfig(plain, (dir / "good.cfg").string(), {}));
        good = ReadFile(dir / "good.cfg");
        fs::remove_all(dir);
    }
    std::string damaged = good;
    damaged.replace(damaged.find("\n35\n"), 4, "\nloud\n");  // the bell volume's line
    const struct {
        const char* name;
        std::function<void(const fs::path& cfg)> setUp;
        std::string said;  // on standard error
        std::function<void(const fs::path& cfg)> check;
    } boxes[] = {
        {"read-only settings file",
         [&](const fs::path& cfg) {
             WriteFile(cfg, good);
             ::chmod(cfg.c_str(), 0444);
         },
         "The settings file is read-only, so it was left as it is",
         [&](const fs::path& cfg) {
             EXPECT_TRUE(ReadFile(cfg) == good);
             struct stat st {};
             ::stat(cfg.c_str(), &st);
             EXPECT_EQ(st.st_mode & 0777, 0444u);
         }},
        // With no settings read, the default grid is too wide for the offscreen screen: the
        // start-up box about that waits first, then the save's at shutdown comes up.
        {"a folder in the settings file's place",
         [&](const fs::path& cfg) { fs::create_directories(cfg); },
         "Failed to write to config file:",
         [&](const fs::path& cfg) {
             EXPECT_TRUE(fs::is_directory(cfg));
             EXPECT_TRUE(fs::is_empty(cfg));
         }},
        {"damaged settings file at start", [&](const fs::path& cfg) { WriteFile(cfg, damaged); },
         "The settings file is damaged at line 19:",
         [&](const fs::path& cfg) {
             // Kept aside as it was, and replaced by the settings of this run.
             Settings back;
             EXPECT_TRUE(LoadConfig(back, cfg.string()));
             int kept = 0;
             for (const auto& e : fs::directory_iterator(cfg.parent_path())) {
                 if (e.path().filename().string().rfind("Plotwyn64.cfg.rejected-", 0) != 0)
                     continue;
                 ++kept;
                 EXPECT_TRUE(ReadFile(e.path()) == damaged);
             }
             EXPECT_EQ(kept, 1);
         }},
    };
    for (const auto& box : boxes) {
        for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(box.name) + ", signal " + std::to_string(number));
            fs::remove_all(dir);
            fs::create_directories(dir / "config");
            const fs::path cfg = dir / "config" / "Plotwyn64.cfg";
            box.setUp(cfg);
            TerminalProcess terminal(dir / "config", dir / "err");
            ASSERT_TRUE(terminal.Settled()) << "never waited for events";
            int64_t ms = 0;
            EXPECT_EQ(terminal.EndAfter(number, ms), 0);
            EXPECT_LE(ms, ExitLimitMs);
            const std::string err = ReadFile(dir / "err");
            EXPECT_NE(err.find("plotwyn64: "), std::string::npos) << err;
            EXPECT_NE(err.find(box.said), std::string::npos) << err;
            box.check(cfg);
        }
    }
    fs::remove_all(dir);
}

// Under a file-size limit a write past it fails with EFBIG, which the log and the save handle
// as they handle a full disk, instead of the signal ending the program with the settings unsaved.
TEST(SignalEnd, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
    QWidget window;
    SignalEnd end(&window);
    const fs::path file = fs::temp_directory_path() / ("fsize-" + std::to_string(::getpid()));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const rlimit small{4096, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string data(8192, 'x');
    const ssize_t first = ::write(fd, data.data(), data.size());
    const ssize_t second = ::write(fd, data.data(), data.size());
    const int error = errno;
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::close(fd);
    fs::remove(file);
    EXPECT_EQ(first, 4096);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(error, EFBIG);
}
