/*
 * Runs the simulated board as a child process tied to one object's lifetime: the constructor forks
 * and executes the program, then waits for its link to appear, and the destructor terminates and
 * reaps the child. Tests reach the board through the stored path, which a running count keeps
 * distinct within one test process.
 */
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

// The test target names the simulated board's program in PLOTWYN_FAKEBOARD.

namespace plotwyn::test {

/// The simulated board, started with `options`, reachable through a link in `dir`.
class FakeBoard {
  public:
    FakeBoard(const std::filesystem::path& dir, std::vector<std::string> options) {
        path = (dir / ("ttyFAKE" + std::to_string(++count_))).string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<std::string> args = {PLOTWYN_FAKEBOARD, "--link", path};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Polls every 10 ms up to 500 times, so about 5 seconds; running out of tries raises no
        // error.
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) ::usleep(10000);
    }
    ~FakeBoard() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string path;

  private:
    pid_t pid_ = -1;
    static inline int count_ = 0;
};

}  // namespace plotwyn::test
