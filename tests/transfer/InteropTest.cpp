// Transfers against an independent peer: lrzsz's sx and rx on the board's side of a
// pseudo-terminal, with the terminal's engine over the real serial thread, and with the
// command-line tool. Also the tool's failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "link/Link.h"
#include "serial/Port.h"
#include "serial/SerialThread.h"
#include "tests/serial/PtyBoard.h"
#include "tests/transfer/FakeXmodemHost.h"
#include "tests/transfer/LrzszPeer.h"
#include "tests/transfer/XmodemBytes.h"
#include "transfer/TextPrep.h"
#include "transfer/Xmodem.h"
#include "tests/FakeBoardProcess.h"
#include "tests/FileText.h"

using namespace plotwyn;
using plotwyn::test::LrzszPeer;
using plotwyn::test::PtyBoard;
using plotwyn::test::ReadFile;
using plotwyn::test::WriteFile;
namespace fs = std::filesystem;

namespace {

/// A text of `n` bytes in lines of up to 40 with LF ends (what a user keeps on disk).
std::string ProgramText(size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) {
        std::string line =
            std::to_string(10 * (i + 1)) + " PRINT \"" + std::string(i % 25, 'A' + i % 26) + "\"";
        s += line.substr(0, 39) + "\n";
    }
    s.resize(n);
    return s;
}

/// What the board keeps: CR LF line ends, `n` bytes.
std::string BoardText(size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i)
        s += std::to_string(i) + " REM " + std::string(i % 30, '#') + "\r\n";
    s.resize(n);
    return s;
}

/// Sizes of the files moved: around one block, and 300 blocks so the numbers wrap.
const size_t Sizes[] = {1, 127, 128, 129, 200, 300 * 128};

using RawPty = plotwyn::test::RawPtyBoard;

std::string SafeName(std::string s) {
    for (char& c : s)
        if (c == '/') c = '_';
    return s;
}

/// The terminal's side: the link, the serial thread and the engine, on the pty's device.
class EngineOverPty : public ::testing::TestWithParam<size_t> {
  protected:
    EngineOverPty() : serial(link), engine(link, &host) {
        dir = fs::temp_directory_path() /
              SafeName("xmodem-interop-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        serial.Start();
        online = OpenPort(link, board.path, 115200, 8, 0, 1);
    }
    ~EngineOverPty() override {
        ClosePort(link);
        serial.Stop();
        fs::remove_all(dir);
    }
    void DrainTx() {
        plotwyn::test::WaitFor([&] { return link.TxRing().Empty(); }, 2000);
    }

    RawPty board;
    Link link;
    TSerialThread serial;
    plotwyn::test::FakeXmodemHost host;
    XmodemEngine engine;
    fs::path dir;
    bool online = false;
};

TEST_P(EngineOverPty, SendsToRx) {
    if (!LrzszPeer::Available()) GTEST_SKIP() << "lrzsz is not installed";
    ASSERT_TRUE(online);
    const size_t n = GetParam();
    // 300 blocks exactly: lines of 127 characters become 128 bytes with their CR.
    std::string ours;
    if (n == 300 * 128) {
        for (int i = 0; i < 300; ++i) ours += std::string(127, char('A' + i % 26)) + "\n";
    } else {
        ours = ProgramText(n);
    }
    WriteFile(dir / "ours.bas", ours);
    host.loadFile = (dir / "ours.bas").string();

    LrzszPeer peer(board.master);
    bool loaded = false;
    std::thread shim([&] { loaded = peer.LoadInto((dir / "peer.bas").string()); });
    engine.BeginTransfer();
    const XmodemResult result = engine.SendFile();
    DrainTx();
    shim.join();
    ASSERT_EQ(result, XmodemResult::Done) << host.screen;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(peer.Wait(), 0);

    std::string expected = JoinTextLines(ours);
    PrepareText(expected, false, true);
    if (n == 300 * 128) {
        EXPECT_EQ(expected.size(), 300u * 128);
    }
    EXPECT_TRUE(ReadFile(dir / "peer.bas") == expected)
        << "peer has " << ReadFile(dir / "peer.bas").size() << " bytes, expected "
        << expected.size();
}

TEST_P(EngineOverPty, ReceivesFromSx) {
    if (!LrzszPeer::Available()) GTEST_SKIP() << "lrzsz is not installed";
    ASSERT_TRUE(online);
    const std::string theirs = BoardText(GetParam());
    WriteFile(dir / "peer.bas", theirs);
    host.saveFile = (dir / "ours.bas").string();

    LrzszPeer peer(board.master);
    ASSERT_TRUE(peer.SendFrom((dir / "peer.bas").string()));
    engine.BeginTransfer();
    EXPECT_EQ(engine.ReceiveFile(), XmodemResult::Done);
    DrainTx();
    EXPECT_EQ(peer.Wait(), 0);

    std::string expected = theirs;
    StripXmodemPadding(expected);
    if (!expected.ends_with("\r\n")) expected += "\r\n";
    EXPECT_TRUE(ReadFile(dir / "ours.bas") == expected)
        << "saved " << ReadFile(dir / "ours.bas").size() << " bytes, expected " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(Sizes, EngineOverPty, ::testing::ValuesIn(Sizes));

TEST(EngineOverPtyQuiet, AnEmptiedFileIsNotSentAfterTheFirstCan) {
    if (!LrzszPeer::Available()) GTEST_SKIP() << "lrzsz is not installed";
    RawPty board;
    Link link;
    TSerialThread serial(link);
    serial.Start();
    ASSERT_TRUE(OpenPort(link, board.path, 115200, 8, 0, 1));
    const fs::path file =
        fs::temp_directory_path() / ("blank-" + std::to_string(::getpid()) + ".bas");
    WriteFile(file, "  \n\n\x01\x02 \r\n");
    plotwyn::test::FakeXmodemHost host;
    host.loadFile = file.string();
    XmodemEngine engine(link, &host);

    LrzszPeer peer(board.master);
    bool loaded = true;
    std::thread shim([&] { loaded = peer.LoadInto("/dev/null", 1500); });
    engine.BeginTransfer();
    EXPECT_EQ(engine.SendFile(), XmodemResult::NothingToSend);
    shim.join();
    EXPECT_FALSE(loaded) << "the board's receiver was started";
    ClosePort(link);
    serial.Stop();
    fs::remove(file);
}

// ---- the command-line tool ---------------------------------------------------------------

struct ToolRun {
    pid_t pid = -1;
    fs::path errFile;
    int status = -1;
    std::string err;

    /// Runs the tool; `fileSizeLimit` bytes, when given, as `ulimit -f` would set it.
    void Start(const std::vector<std::string>& args, const fs::path& errPath,
               rlim_t fileSizeLimit = RLIM_INFINITY) {
        errFile = errPath;
        pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) ::dup2(fd, 2);
            if (fileSizeLimit != RLIM_INFINITY) {
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
            }
            std::vector<char*> argv;
            std::string tool = PLOTWYN_XMODEM_TOOL;
            argv.push_back(tool.data());
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(tool.c_str(), argv.data());
            ::_exit(127);
        }
    }
    /// Waits for the tool; its exit status, or -1 after it had to be killed.
    int Finish(int64_t timeoutMs = 30000) {
        const int64_t t0 = TickCount();
        for (;;) {
            int st = 0;
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            if (ElapsedMs(t0) > timeoutMs) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                status = -1;
                break;
            }
            SleepMs(10);
        }
        err = ReadFile(errFile);
        return status;
    }
};

class ToolOverPty : public ::testing::TestWithParam<size_t> {
  protected:
    ToolOverPty() {
        dir = fs::temp_directory_path() /
              SafeName("xmodem-tool-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    ~ToolOverPty() override { fs::remove_all(dir); }

    RawPty board;
    fs::path dir;
};

TEST_P(ToolOverPty, SendsToRx) {
    if (!LrzszPeer::Available()) GTEST_SKIP() << "lrzsz is not installed";
    const std::string ours = ProgramText(GetParam());
    WriteFile(dir / "ours.bas", ours);
    LrzszPeer peer(board.master);
    ToolRun tool;
    tool.Start({"send", board.path, (dir / "ours.bas").string(), "--baud", "4000000"}, dir / "err");
    EXPECT_TRUE(peer.LoadInto((dir / "peer.bas").string()));
    EXPECT_EQ(tool.Finish(), 0) << tool.err;
    EXPECT_EQ(peer.Wait(), 0);
    std::string expected = JoinTextLines(ours);
    PrepareText(expected, false, true);
    EXPECT_TRUE(ReadFile(dir / "peer.bas") == expected);
}

TEST_P(ToolOverPty, ReceivesFromSx) {
    if (!LrzszPeer::Available()) GTEST_SKIP() << "lrzsz is not installed";
    const std::string theirs = BoardText(GetParam());
    WriteFile(dir / "peer.bas", theirs);
    LrzszPeer peer(board.master);
    ToolRun tool;
    tool.Start({"receive", board.path, (dir / "ours.bas").string()}, dir / "err");
    EXPECT_TRUE(peer.SendOnCommand((dir / "peer.bas").string()));
    EXPECT_EQ(tool.Finish(), 0) << tool.err;
    EXPECT_EQ(peer.Wait(), 0);
    std::string expected = theirs;
    StripXmodemPadding(expected);
    if (!expected.ends_with("\r\n")) expected += "\r\n";
    EXPECT_TRUE(ReadFile(dir / "ours.bas") == expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ToolOverPty,
                         ::testing::Values(size_t(1), size_t(200), size_t(300 * 128)));

TEST(ToolFailures, ExitNonZeroWithAClearMessage) {
    RawPty silent;  // a board that never answers
    const fs::path dir =
        fs::temp_directory_path() / ("xmodem-tool-fail-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteFile(dir / "p.bas", "10 PRINT 1\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"no such port",
         {"send", (dir / "no-tty").string(), (dir / "p.bas").string()},
         1,
         "cannot open the serial port"},
        {"unreadable file", {"send", silent.path, (dir / "gone.bas").string()}, 1, "cannot read"},
        {"a folder to send", {"send", silent.path, dir.string()}, 1, "cannot read"},
        {"unwritable place",
         {"receive", silent.path, (dir / "no" / "x.bas").string()},
         1,
         "cannot write"},
        {"no answer to receive",
         {"receive", silent.path, (dir / "x.bas").string()},
         1,
         "no answer from the board"},
        {"no answer to send", {"send", silent.path, (dir / "p.bas").string()}, 1, "timed out"},
        {"misuse", {"fetch", silent.path, (dir / "x.bas").string()}, 2, "usage:"},
        {"a rate no adapter runs",
         {"send", silent.path, (dir / "p.bas").string(), "--baud", "49"},
         2,
         "--baud needs a rate of 50 to 16000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun tool;
        tool.Start(c.args, dir / "err");
        EXPECT_EQ(tool.Finish(), c.status);
        EXPECT_NE(tool.err.find(c.message), std::string::npos) << tool.err;
        (void)silent.Receive(size_t(-1), 10);  // forget what the tool said to the silent board
    }
    EXPECT_FALSE(fs::exists(dir / "x.bas"));
    fs::remove_all(dir);
}

// The board refuses or garbles something: each failure exits 1 with a message of its own.
TEST(ToolFailures, EachRefusalOfTheBoardHasItsOwnMessage) {
    const fs::path dir =
        fs::temp_directory_path() / ("xmodem-tool-refused-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteFile(dir / "p.bas", "10 PRINT 1\n");
    std::string bad = {'\x01', '\x01', '\xfe'};
    bad += std::string(128, 'A');
    bad.push_back(char(uint8_t(128 * 'A' + 1)));  // a wrong checksum
    // The board's loader up to the block: CAN answered, the start command answered.
    const auto loaderUpToTheBlock = [](RawPty& b) {
        EXPECT_EQ(b.Receive(1, 5000), "\x18");
        b.Send("\x06");
        EXPECT_EQ(b.Receive(15, 5000), "XMODEM RECEIVE\r");
        b.Send("\x15");
        EXPECT_EQ(b.Receive(132, 5000).size(), 132u);
    };
    const struct {
        const char* name;
        std::string mode;
        std::function<void(RawPty&)> play;
        std::string message;
    } cases[] = {
        {"a block answered with NAK", "send",
         [&](RawPty& b) {
             loaderUpToTheBlock(b);
             b.Send("\x15");
         },
         "the board refused a block (NAK)"},
        {"the end of the file answered with NAK", "send",
         [&](RawPty& b) {
             loaderUpToTheBlock(b);
             b.Send("\x06");
             EXPECT_EQ(b.Receive(1, 5000), "\x04");
             b.Send("\x15");
         },
         "the board did not accept the end of the file"},
        {"ten bad blocks", "receive",
         [&](RawPty& b) {
             EXPECT_EQ(b.Receive(12, 5000), "XMODEM SEND\r");
             b.Send("XMODEM SEND\r\n");
             for (int i = 0; i < 10; ++i) {
                 EXPECT_EQ(b.Receive(1, 5000), "\x15") << i;
                 b.Send(bad);
             }
             EXPECT_EQ(b.Receive(1, 5000), "\x18");
         },
         "the board sent 10 bad blocks in a row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPty board;
        ToolRun tool;
        tool.Start({c.mode, board.path, (dir / (c.mode == "send" ? "p.bas" : "x.bas")).string()},
                   dir / "err");
        c.play(board);
        EXPECT_EQ(tool.Finish(), 1);
        EXPECT_NE(tool.err.find("plotwyn64-xmodem: " + c.message), std::string::npos) << tool.err;
    }
    EXPECT_FALSE(fs::exists(dir / "x.bas"));
    fs::remove_all(dir);
}

// Saving over a program under a file-size limit (ulimit -f 4): the save fails with a message,
// the program that was there stays whole and nothing is left beside it.
TEST(ToolFailures, ASaveBeyondAFileSizeLimitKeepsTheOldFile) {
    if (!LrzszPeer::Available()) GTEST_SKIP() << "lrzsz is not installed";
    RawPty board;
    const fs::path dir =
        fs::temp_directory_path() / ("xmodem-tool-fsize-" + std::to_string(::getpid()));
    fs::create_directories(dir / "ours");
    fs::create_directories(dir / "theirs");
    const std::string keep = ProgramText(38402);
    WriteFile(dir / "ours" / "keep.bas", keep);
    WriteFile(dir / "theirs" / "big.bas", BoardText(300 * 128));
    LrzszPeer peer(board.master);
    ToolRun tool;
    tool.Start({"receive", board.path, (dir / "ours" / "keep.bas").string()}, dir / "err", 4096);
    EXPECT_TRUE(peer.SendOnCommand((dir / "theirs" / "big.bas").string()));
    EXPECT_EQ(tool.Finish(), 1) << tool.err;
    EXPECT_NE(tool.err.find("cannot write " + (dir / "ours" / "keep.bas").string()),
              std::string::npos)
        << tool.err;
    EXPECT_TRUE(ReadFile(dir / "ours" / "keep.bas") == keep);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "ours"), {}), 1);
    peer.Wait();
    fs::remove_all(dir);
}

// A board that ends the file before sending a block: no data is a failure, not an empty
// program, and the backup the save would have replaced stays as it was.
TEST(ToolFailures, AnEndBeforeAnyBlockKeepsTheFileAsItWas) {
    const fs::path dir =
        fs::temp_directory_path() / ("xmodem-tool-empty-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string backup = plotwyn::test::BackupProgram();
    for (const auto& c : plotwyn::test::NoDataEndings()) {
        SCOPED_TRACE(c.Name);
        WriteFile(dir / "backup.bas", backup);
        RawPty board;
        ToolRun tool;
        tool.Start({"receive", board.path, (dir / "backup.bas").string()}, dir / "err");
        EXPECT_EQ(board.Receive(12, 5000), "XMODEM SEND\r");
        board.Send("XMODEM SEND\r\n");
        for (const std::string& answer : c.Answers) {
            EXPECT_EQ(board.Receive(1, 5000), "\x15");
            board.Send(answer);
        }
        EXPECT_EQ(board.Receive(1, 5000), "\x06") << "the EOT is answered";
        EXPECT_EQ(tool.Finish(), 1);
        EXPECT_NE(tool.err.find("plotwyn64-xmodem: the board sent no data"), std::string::npos)
            << tool.err;
        EXPECT_TRUE(ReadFile(dir / "backup.bas") == backup);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);  // the backup, err
    }
    fs::remove_all(dir);
}

// A board that answers the start and then sends bytes without stop, ACK and NAK among them:
// only the first byte after a block counts as its answer, so the upload fails at the
// transfer timeout instead of "going out" on whichever ACK the noise holds.
TEST(ToolFailures, ABoardSendingNoiseFailsAnUpload) {
    const fs::path dir =
        fs::temp_directory_path() / ("xmodem-tool-noise-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string program;
    for (int i = 1; i <= 40; ++i)
        program += std::to_string(10 * i) + " PRINT " + std::to_string(i) + "\n";
    WriteFile(dir / "p.bas", program);
    RawPty board;
    ToolRun tool;
    tool.Start({"send", board.path, (dir / "p.bas").string()}, dir / "err");
    EXPECT_EQ(board.Receive(1, 5000), "\x18");
    board.Send("\x06");
    EXPECT_EQ(board.Receive(15, 5000), "XMODEM RECEIVE\r");
    board.Send("\x15");
    // Every byte value in turn, one every 2 ms, until the tool ends.
    std::string heard;
    uint8_t next = 11;
    for (int64_t t0 = TickCount(); ElapsedMs(t0) < 15000;) {
        board.Send(std::string(1, char(next)));
        next = uint8_t(next + 37);
        heard += board.Receive(size_t(-1), 2);
        int st = 0;
        if (::waitpid(tool.pid, &st, WNOHANG) == tool.pid) {
            tool.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            tool.pid = -1;
            break;
        }
    }
    if (tool.pid > 0) {
        ADD_FAILURE() << "still running after 15 s";
        tool.Finish(1000);
    }
    tool.err = ReadFile(dir / "err");
    EXPECT_EQ(tool.status, 1) << tool.err;
    EXPECT_NE(
        tool.err.find("plotwyn64-xmodem: the board answered a block with neither ACK nor NAK"),
        std::string::npos)
        << tool.err;
    // The first block, once; nothing after it (no second block, no EOT).
    EXPECT_EQ(heard.size(), 132u);
    EXPECT_EQ(heard.substr(0, 3), "\x01\x01\xfe");
    fs::remove_all(dir);
}

TEST(ToolFailures, CtrlCCancelsAReceiveAfterTheCurrentBlock) {
    RawPty board;
    const fs::path dir =
        fs::temp_directory_path() / ("xmodem-tool-cancel-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ToolRun tool;
    tool.Start({"receive", board.path, (dir / "x.bas").string()}, dir / "err");
    // Plays a slow board: the start line, then one block per ACK.
    ASSERT_NE(board.Receive(12, 5000).find("XMODEM SEND\r"), std::string::npos);
    board.Send("XMODEM SEND\r\n");
    ASSERT_NE(board.Receive(1, 5000).find('\x15'), std::string::npos);
    std::string block = {'\x01', '\x01', '\xfe'};
    block += std::string(128, 'A');
    block.push_back(char(uint8_t(128 * 'A')));
    board.Send(block);
    ASSERT_EQ(board.Receive(1, 5000), "\x06");
    ::kill(tool.pid, SIGINT);
    SleepMs(100);
    block[1] = 2;
    block[2] = char(0xfd);
    board.Send(block);
    EXPECT_EQ(board.Receive(1, 5000), "\x18");
    EXPECT_EQ(tool.Finish(), 1);
    EXPECT_NE(tool.err.find("cancelled"), std::string::npos) << tool.err;
    EXPECT_FALSE(fs::exists(dir / "x.bas"));
    fs::remove_all(dir);
}

// The tool's board mode against the simulated board, whose echo of "XMODEM RECEIVE" holds a
// 'C' that must not pass for a CRC request: an upload, then the backup of what it loaded.
TEST(ToolWithTheSimulatedBoard, UploadsAndBacksUp) {
    const fs::path dir =
        fs::temp_directory_path() / ("xmodem-tool-board-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string ours = ProgramText(1000);
    WriteFile(dir / "ours.bas", ours);
    plotwyn::test::FakeBoard board(dir, {});
    ToolRun send;
    send.Start({"send", board.path, (dir / "ours.bas").string()}, dir / "err");
    EXPECT_EQ(send.Finish(), 0) << send.err;
    ToolRun receive;
    receive.Start({"receive", board.path, (dir / "back.bas").string()}, dir / "err");
    EXPECT_EQ(receive.Finish(), 0) << receive.err;
    std::string expected = JoinTextLines(ours);
    PrepareText(expected, false, false);
    EXPECT_TRUE(ReadFile(dir / "back.bas") == expected + "\r\n")
        << ReadFile(dir / "back.bas").size() << " bytes, expected " << expected.size() + 2;
    fs::remove_all(dir);
}

// ---- the tool with any XMODEM peer (--plain) ----------------------------------------------

/// Bytes of every value, not ending in SUB (so the padding after them is plain to see).
std::string BinaryFile(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(char(uint8_t(i * 7 + i / 256)));
    if (s.back() == '\x1a') s.back() = 'x';
    return s;
}

/// Waits until the tool has opened the line: its rate is set on the pseudo-terminal. A peer
/// started before that would find no one on the line (or have its start thrown away).
bool ToolOnLine(const RawPty& line) {
    return plotwyn::test::WaitFor(
        [&] {
            termios t{};
            return ::tcgetattr(line.master, &t) == 0 && ::cfgetospeed(&t) == B115200;
        },
        5000);
}

// rx with the checksum or CRC-16, sent to with and without --1k; sx with 128- and 1024-byte
// blocks. The file goes byte for byte; rx keeps the SUB padding of the last block, the tool
// drops it.
TEST_F(ToolOverPty, PlainModeWithLrzsz) {
    if (!LrzszPeer::Available()) GTEST_SKIP() << "lrzsz is not installed";
    const std::string file = BinaryFile(5000);
    WriteFile(dir / "ours.bin", file);
    WriteFile(dir / "theirs.bin", file);
    const struct {
        const char* name;
        std::vector<std::string> peer;
        std::vector<std::string> tool;
    } cases[] = {
        {"send to rx -X", {"rx", "-X", "-q", "-y", "got.bin"}, {"send"}},
        {"send to rx -X, --1k", {"rx", "-X", "-q", "-y", "got.bin"}, {"send", "--1k"}},
        {"send to rx -X -c", {"rx", "-X", "-c", "-q", "-y", "got.bin"}, {"send"}},
        {"send to rx -X -c, --1k", {"rx", "-X", "-c", "-q", "-y", "got.bin"}, {"send", "--1k"}},
        {"receive from sx -X", {"sx", "-X", "-q", "theirs.bin"}, {"receive"}},
        {"receive from sx -X -k", {"sx", "-X", "-k", "-q", "theirs.bin"}, {"receive"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPty line;
        fs::remove(dir / "got.bin");
        const bool sending = c.tool[0] == "send";
        std::vector<std::string> args = {
            c.tool[0], line.path, (dir / (sending ? "ours.bin" : "got.bin")).string(), "--plain"};
        args.insert(args.end(), c.tool.begin() + 1, c.tool.end());
        ToolRun tool;
        tool.Start(args, dir / "err");
        ASSERT_TRUE(ToolOnLine(line));
        LrzszPeer peer(line.master);
        ASSERT_TRUE(peer.Run(c.peer, dir.string()));
        EXPECT_EQ(tool.Finish(), 0) << tool.err;
        EXPECT_EQ(peer.Wait(), 0);
        const std::string got = ReadFile(dir / "got.bin");
        if (sending) {
            ASSERT_GE(got.size(), file.size());
            EXPECT_TRUE(got.substr(0, file.size()) == file);
            EXPECT_EQ(got.find_first_not_of('\x1a', file.size()), std::string::npos);
        } else {
            EXPECT_TRUE(got == file) << got.size() << " bytes";
        }
    }
}

// Ctrl+C (SIGINT) or SIGTERM in the middle of a plain transfer: the cancel goes out at once,
// the peer stops within a second and fails, the tool exits 1 and saves nothing.
TEST_F(ToolOverPty, PlainModeCancelStopsThePeer) {
    if (!LrzszPeer::Available()) GTEST_SKIP() << "lrzsz is not installed";
    const std::string file = BinaryFile(2000000);
    WriteFile(dir / "ours.bin", file);
    WriteFile(dir / "theirs.bin", file);
    const struct {
        const char* name;
        std::vector<std::string> peer;
        std::string mode;
        int signal;
    } cases[] = {
        {"send to rx, SIGINT", {"rx", "-X", "-c", "-q", "-y", "got.bin"}, "send", SIGINT},
        {"receive from sx, SIGTERM", {"sx", "-X", "-q", "theirs.bin"}, "receive", SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPty line;
        // Held open, so the tool's exit does not hang the line up: the peer must stop on the
        // cancel itself.
        const int holder = ::open(line.path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(holder, 0);
        fs::remove(dir / "got.bin");
        ToolRun tool;
        tool.Start({c.mode, line.path, (dir / (c.mode == "send" ? "ours.bin" : "got.bin")).string(),
                    "--plain"},
                   dir / "err");
        ASSERT_TRUE(ToolOnLine(line));
        LrzszPeer peer(line.master);
        ASSERT_TRUE(peer.Run(c.peer, dir.string()));
        SleepMs(1000);
        ::kill(tool.pid, c.signal);
        const int64_t t0 = TickCount();
        const int peerStatus = peer.Wait(5000);
        EXPECT_LE(ElapsedMs(t0), 1000) << "the peer went on";
        EXPECT_NE(peerStatus, 0) << "the peer took the file for complete";
        EXPECT_EQ(tool.Finish(), 1);
        EXPECT_NE(tool.err.find("plotwyn64-xmodem: cancelled"), std::string::npos) << tool.err;
        if (c.mode == "receive") {
            EXPECT_FALSE(fs::exists(dir / "got.bin"));
        }
        ::close(holder);
    }
}

// Every bad argument is misuse, status 2, with a message and without a byte on the line.
TEST(ToolArguments, BadArgumentsExitWithStatus2) {
    RawPty silent;
    const fs::path dir =
        fs::temp_directory_path() / ("xmodem-tool-args-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string f = (dir / "p.bas").string();
    WriteFile(f, "10 PRINT 1\n");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "usage:"},
        {{"send", silent.path}, "usage:"},
        {{"send", silent.path, f, "extra"}, "usage:"},
        {{"send", silent.path, f, "--speed", "9600"}, "usage:"},
        {{"send", silent.path, f, "--baud"}, "usage:"},
        {{"send", silent.path, f, "--baud", "fast"}, "--baud needs a rate"},
        {{"send", silent.path, f, "--baud", "0"}, "--baud needs a rate"},
        {{"send", silent.path, f, "--baud", "9600x"}, "--baud needs a rate"},
        {{"send", silent.path, f, "--1k"}, "--1k goes with --plain send"},
        {{"receive", silent.path, f, "--plain", "--1k"}, "--1k goes with --plain send"},
    };
    for (const auto& c : cases) {
        std::string all;
        for (const std::string& a : c.args) all += a + " ";
        SCOPED_TRACE(all);
        ToolRun tool;
        tool.Start(c.args, dir / "err");
        EXPECT_EQ(tool.Finish(), 2);
        EXPECT_NE(tool.err.find(c.message), std::string::npos) << tool.err;
        EXPECT_EQ(silent.Receive(size_t(-1), 10), "");
    }
    fs::remove_all(dir);
}

}  // namespace
