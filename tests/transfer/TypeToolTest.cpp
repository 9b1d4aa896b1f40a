// `plotwyn64-xmodem type` against the simulated board: a listing typed in line by line at the
// pace of the board's echo arrives whole and in order, and Ctrl+C stops the typing. The board's
// program is read back with the tool's own receive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "link/Clock.h"
#include "tests/FileText.h"

extern char** environ;

using namespace plotwyn;
using plotwyn::test::ReadFile;
using plotwyn::test::WriteFile;
namespace fs = std::filesystem;

namespace {

/// Starts `args` with its standard output and error going to files.
pid_t Spawn(std::vector<std::string> args, const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

/// The exit status of `pid`, or -1 when it had to be killed after `timeoutMs`.
int Finish(pid_t pid, int64_t timeoutMs = 120000) {
    const int64_t t0 = TickCount();
    for (int st = 0;; SleepMs(10)) {
        if (::waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        if (ElapsedMs(t0) > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
    }
}

class TypeToolTest : public ::testing::Test {
  protected:
    TypeToolTest() {
        dir = fs::temp_directory_path() /
              ("type-tool-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        port = (dir / "ttyBOARD").string();
        board = Spawn({PLOTWYN_FAKEBOARD, "--link", port}, "/dev/null", dir / "board.err");
        for (int i = 0; i < 500 && !fs::exists(port); ++i) SleepMs(10);
    }
    ~TypeToolTest() override {
        if (board > 0) {
            ::kill(board, SIGTERM);
            ::waitpid(board, nullptr, 0);
        }
        fs::remove_all(dir);
    }
    /// Runs the tool with `args` after its name; returns its pid.
    pid_t Tool(const std::vector<std::string>& args, const std::string& name) {
        std::vector<std::string> all = {PLOTWYN_XMODEM_TOOL};
        all.insert(all.end(), args.begin(), args.end());
        return Spawn(all, dir / (name + ".out"), dir / (name + ".err"));
    }
    /// The board's program, saved through the tool's receive.
    std::string BoardProgram() {
        const std::string file = (dir / "back.bas").string();
        EXPECT_EQ(Finish(Tool({"receive", port, file}, "receive")), 0)
            << ReadFile(dir / "receive.err");
        return ReadFile(file);
    }

    fs::path dir;
    std::string port;
    pid_t board = -1;
};

/// A listing of at least `bytes` with LF line ends, starting with NEW; and the program the
/// board keeps of its first `lines` numbered lines.
struct Listing {
    std::string text;
    std::vector<std::string> lines;
    explicit Listing(size_t bytes) {
        text = "NEW\n";
        for (int i = 1; text.size() < bytes; ++i) {
            std::string line = std::to_string(i * 10) + " PRINT \"LINE " + std::to_string(i) + " " +
                               std::string(size_t(i % 50), char('A' + i % 26)) + "\"";
            text += line + "\n";
            lines.push_back(line);
        }
    }
    std::string Program(size_t count) const {
        std::string out;
        for (size_t i = 0; i < count; ++i) out += lines[i] + "\r\n";
        return out;
    }
};

TEST_F(TypeToolTest, AListingArrivesWholeAndInOrderAtTheBoardsPace) {
    const Listing listing(50 * 1024);
    WriteFile(dir / "listing.bas", listing.text);
    ASSERT_EQ(Finish(Tool({"type", port, (dir / "listing.bas").string()}, "type")), 0)
        << ReadFile(dir / "type.err");
    EXPECT_EQ(ReadFile(dir / "type.err"), "");
    // The board's echo came back to the standard output, the last line with it.
    EXPECT_NE(ReadFile(dir / "type.out").find(listing.lines.back() + "\r\n> "), std::string::npos);
    const std::string program = BoardProgram();
    EXPECT_TRUE(program == listing.Program(listing.lines.size()))
        << program.size() << " bytes of " << listing.Program(listing.lines.size()).size();
}

TEST_F(TypeToolTest, CtrlCStopsTheTyping) {
    const Listing listing(50 * 1024);
    WriteFile(dir / "listing.bas", listing.text);
    const pid_t tool = Tool({"type", port, (dir / "listing.bas").string()}, "type");
    // Some lines in, Ctrl+C.
    const int64_t t0 = TickCount();
    while (ReadFile(dir / "type.out").find(listing.lines[20]) == std::string::npos &&
           ElapsedMs(t0) < 30000)
        SleepMs(20);
    ::kill(tool, SIGINT);
    EXPECT_EQ(Finish(tool, 10000), 1);
    EXPECT_NE(ReadFile(dir / "type.err").find("cancelled"), std::string::npos);
    // What the board has is the listing's start, in order, and not all of it.
    const std::string program = BoardProgram();
    size_t count = 0;
    while (count < listing.lines.size() && program.size() > listing.Program(count).size()) ++count;
    EXPECT_TRUE(program == listing.Program(count)) << program;
    EXPECT_GT(count, 20u);
    EXPECT_LT(count, listing.lines.size());
}

}  // namespace
