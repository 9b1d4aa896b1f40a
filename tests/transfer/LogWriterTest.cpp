// The log file: what reaches it from the terminal's character output, when it is on disk,
// and what happens when the file cannot be made, reopened or written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "link/Link.h"
#include "terminal/Terminal.h"
#include "transfer/LogWriter.h"
#include "tests/FileText.h"

using namespace plotwyn;
using plotwyn::test::ReadFile;
namespace fs = std::filesystem;

namespace {

/// The terminal's hooks wired to a real log writer.
class LogHooks : public TerminalHooks {
  public:
    LogHooks(Link& link, LogWriter& log) : TerminalHooks(link), log_(log) {}
    bool LogActive() const override { return log_.LogActive; }
    void LogChar(uint8_t c) override { log_.LogChar(c); }
    void StopLogging() override { log_.StopLogging(); }

  private:
    LogWriter& log_;
};

/// The time of day moves on a second each time it is read; the monotonic reading is real.
struct SteppingClock final : Clock {
    int64_t WallMs() const override { return (wall += 1000) - 1000; }
    mutable std::atomic<int64_t> wall{1797367263123};
};

class LogWriterTest : public ::testing::Test {
  protected:
    LogWriterTest() : log(link), hooks(link, log), term(hooks) {
        dir = fs::temp_directory_path() /
              ("log-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        file = (dir / "session.txt").string();
    }
    ~LogWriterTest() override {
        log.StopLogging();
        fs::remove_all(dir);
    }
    void Feed(std::string_view s) {
        for (char c : s) term.FeedByte(uint8_t(c));
    }
    int32_t PendingError() { return link.TakePendingError().Number; }

    SteppingClock clock;
    Link link{clock};
    LogWriter log;
    LogHooks hooks;
    Terminal term;
    fs::path dir;
    std::string file;
};

TEST_F(LogWriterTest, LogsWhatThePrinterPrints) {
    const struct {
        const char* name;
        std::string board;
        std::string logged;
    } cases[] = {
        {"a line", "OK\r\n", "OK\r\n"},
        {"a coloured prompt", "\x1b[1;32m> \x1b[0mRUN\r\n", "> RUN\r\n"},
        {"a TAB", "A\tB", "A\tB"},
        {"bell, backspace and other controls", "A\a\b\x0b\x0c\x01Z", "AZ"},
        {"a graphics command", "X\x10PLOT 1,2\rY", "XY"},
        {"bytes above 126",
         "a\xe9\x7f"
         "b",
         "ab"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(log.StartLogging(file));
        Feed(c.board);
        log.StopLogging();
        EXPECT_EQ(ReadFile(file), c.logged) << c.name;
    }
}

// With time stamps on, each line the printer starts carries the time its first byte was
// logged; a CR alone (a transfer's progress count) stays on its line. Off, nothing is added.
TEST_F(LogWriterTest, TimeStampsStartEachLine) {
    // The clock moves on a second each time it is read.
    const std::string at0 = LogWriter::TimeStampText(1797367263123);
    const std::string at1 = LogWriter::TimeStampText(1797367264123);
    const struct {
        const char* name;
        std::string board;
        std::string logged;
    } cases[] = {
        {"a line", "OK\r\n", at0 + "OK\r\n"},
        {"two lines and a started one", "OK\r\nA", at0 + "OK\r\n" + at1 + "A"},
        {"a TAB", "A\tB\r\n", at0 + "A\tB\r\n"},
        {"a coloured prompt", "\x1b[1;32m> \x1b[0mRUN\r\n", at0 + "> RUN\r\n"},
        {"progress with bare CRs", "12\r24\r36\r\nOK", at0 + "12\r24\r36\r\n" + at1 + "OK"},
        {"an empty line", "\r\n\r\n", at0 + "\r\n" + at1 + "\r\n"},
    };
    for (const auto& c : cases) {
        clock.wall = 1797367263123;
        log.TimeStamps = true;
        ASSERT_TRUE(log.StartLogging(file));
        Feed(c.board);
        log.StopLogging();
        EXPECT_EQ(ReadFile(file), c.logged) << c.name;

        log.TimeStamps = false;
        ASSERT_TRUE(log.StartLogging(file));
        Feed(c.board);
        log.StopLogging();
        std::string plain = c.logged;
        for (const auto& stamp : {at0, at1})
            if (const size_t at = plain.find(stamp); at != std::string::npos)
                plain.erase(at, stamp.size());
        EXPECT_EQ(ReadFile(file), plain) << c.name << ", without stamps";
    }
}

TEST(LogTimeStampTest, LocalTimeToTheMillisecond) {
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(LogWriter::TimeStampText(1797367263123), "[2026-12-15 20:41:03.123] ");
    EXPECT_EQ(LogWriter::TimeStampText(1797367263005), "[2026-12-15 20:41:03.005] ");
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(LogWriter::TimeStampText(1797367263123), "[2026-12-15 21:41:03.123] ");
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(LogWriterTest, OnDiskUpToTheLastCr) {
    ASSERT_TRUE(log.StartLogging(file));
    Feed("OK\r");
    EXPECT_EQ(ReadFile(file), "OK\r");
    Feed("\nMORE");
    EXPECT_EQ(ReadFile(file), "OK\r") << "the rest waits for the next CR";
    Feed("\r");
    EXPECT_EQ(ReadFile(file), "OK\r\nMORE\r");
    // Shutdown turns logging off before it closes the file: the tail still reaches the disk.
    Feed("\nTAIL");
    log.LogActive = false;
    log.StopLogging();
    EXPECT_EQ(ReadFile(file), "OK\r\nMORE\r\nTAIL");
}

TEST_F(LogWriterTest, ResumeAppendsAndANewLogReplaces) {
    EXPECT_FALSE(log.ResumeLogging()) << "no file chosen yet";
    EXPECT_EQ(PendingError(), 0);

    ASSERT_TRUE(log.StartLogging(file));
    Feed("ONE\r\n");
    log.StopLogging();
    ASSERT_TRUE(log.ResumeLogging());
    Feed("TWO\r\n");
    log.StopLogging();
    EXPECT_EQ(ReadFile(file), "ONE\r\nTWO\r\n");

    ASSERT_TRUE(log.StartLogging(file));
    Feed("THREE\r\n");
    log.StopLogging();
    EXPECT_EQ(ReadFile(file), "THREE\r\n");

    // A reset stops logging too; the name stays for the hot key.
    ASSERT_TRUE(log.ResumeLogging());
    term.ResetTerminal();
    EXPECT_FALSE(log.LogActive);
    EXPECT_EQ(log.LogFileName, file);
}

TEST_F(LogWriterTest, FilesThatCannotBeOpenedAreReported) {
    ASSERT_TRUE(log.StartLogging(file));
    log.StopLogging();
    fs::remove(file);
    EXPECT_FALSE(log.ResumeLogging());
    EXPECT_FALSE(log.LogActive);
    EXPECT_EQ(PendingError(), 12);
    EXPECT_FALSE(fs::exists(file)) << "a vanished log is not made anew";

    EXPECT_FALSE(log.StartLogging((dir / "no-such-folder" / "x.txt").string()));
    EXPECT_FALSE(log.LogActive);
    EXPECT_EQ(PendingError(), 13);
}

// A full disk, stood for by a file-size limit (a device such as /dev/full is no log).
TEST_F(LogWriterTest, AFullDiskStopsLoggingQuietly) {
    ASSERT_TRUE(log.StartLogging(file));
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const rlimit small{8, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Feed("OK\r\nMORE THAN EIGHT BYTES\r\n");
    const bool stopped = !log.LogActive;
    Feed("MORE\r\n");  // and nothing more is tried
    const bool stillStopped = !log.LogActive;
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(stillStopped);
    EXPECT_EQ(PendingError(), 0);
    EXPECT_EQ(ReadFile(file), "OK\r\nMORE");
}

// Only a regular file is a log: a FIFO (read or not), a device or a folder is refused with
// the report and the reason, for a new log and for the hot key that appends to the last one.
// Each try runs in a child that may take 5 s: an open that blocks would hang the test.
TEST_F(LogWriterTest, SpecialFilesAreRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "read-fifo").c_str(), 0600), 0);
    const int reader = ::open((dir / "read-fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fs::create_directories(dir / "folder");
    fs::create_symlink("/dev/null", dir / "device");
    const struct {
        const char* name;
        fs::path path;
        const char* reason;
    } cases[] = {
        {"a FIFO nothing reads", dir / "fifo", "It is a named pipe (FIFO), not a regular file."},
        {"a FIFO something reads", dir / "read-fifo",
         "It is a named pipe (FIFO), not a regular file."},
        {"a device", dir / "device", "It is a device, not a regular file."},
        {"a folder", dir / "folder", "It is a folder, not a regular file."},
    };
    for (const auto& c : cases) {
        for (const bool resume : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (resume ? ", resumed" : ", new"));
            int out[2];
            ASSERT_EQ(::pipe(out), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(out[0]);
                ::alarm(5);
                bool on = false;
                if (resume) {
                    log.LogFileName = c.path.string();
                    on = log.ResumeLogging();
                } else {
                    on = log.StartLogging(c.path.string());
                }
                Feed("LOGGED\r\n");
                const PendingErrorRecord e = link.TakePendingError();
                const std::string said = std::to_string(on) + std::to_string(log.LogActive) + " " +
                                         std::to_string(e.Number) + " " + e.Text;
                [[maybe_unused]] const ssize_t n = ::write(out[1], said.data(), said.size());
                ::_exit(0);
            }
            ::close(out[1]);
            std::string said;
            char buf[256];
            for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
            ::close(out[0]);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status)) << "hung";
            EXPECT_EQ(said, std::string("00 ") + (resume ? "12 " : "13 ") + c.reason);
        }
    }
    char buf[16];
    EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "nothing was written into the FIFO";
    ::close(reader);
    EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

}  // namespace
