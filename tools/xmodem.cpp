// plotwyn64-xmodem: moves a program to or from the board from a shell, with the terminal's
// own transfer engine and serial code, so uploads and backups can run from scripts and
// makefiles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "link/Clock.h"
#include "link/Link.h"
#include "serial/Port.h"
#include "serial/SerialThread.h"
#include "transfer/XmodemWatch.h"
#include "transfer/Xmodem.h"

using namespace plotwyn;

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

const char* kUsage =
    "usage: plotwyn64-xmodem send|receive PORT FILE [--baud N]\n"
    "  send     upload FILE to the board (the board's XMODEM RECEIVE)\n"
    "  receive  save the board's program in FILE (the board's XMODEM SEND)\n"
    "  --baud N line speed (default 115200); line settings 8-N-1\n"
    "  --help, --version  this text, the version\n"
    "Ctrl+C cancels a running transfer. Exit status 0 on success, 1 on failure, 2 on misuse.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "plotwyn64-xmodem: %s\n", message.c_str());
    return 1;
}

/// Whether `path` can be read, and why not.
std::optional<std::string> ReadProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return std::string("it is a directory");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::string(std::strerror(errno));
    ::close(fd);
    return std::nullopt;
}

/// Whether `path` can be written (made, or replaced), without touching an existing file.
std::optional<std::string> WriteProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::string("it is a directory");
        if (::access(path.c_str(), W_OK) != 0) return std::string(std::strerror(errno));
        return std::nullopt;
    }
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (dir.empty()) dir = ".";
    if (::access(dir.c_str(), W_OK) != 0) return dir.string() + ": " + std::strerror(errno);
    return std::nullopt;
}

/// Progress on one line of a terminal: bytes, blocks and rate.
class ProgressLine {
  public:
    explicit ProgressLine(bool shown) : shown_(shown), start_(TickCount()) {}
    void Show(const XmodemProgress& p) {
        if (!shown_) return;
        const double seconds = std::max<int64_t>(1, ElapsedMs(start_)) / 1000.0;
        if (p.Total > 0)
            std::fprintf(stderr, "\r  %lld of %lld bytes  %lld blocks  %.0f B/s   ",
                         (long long)p.Bytes, (long long)p.Total, (long long)p.Blocks,
                         double(p.Bytes) / seconds);
        else
            std::fprintf(stderr, "\r  %lld bytes  %lld blocks  %.0f B/s   ", (long long)p.Bytes,
                         (long long)p.Blocks, double(p.Bytes) / seconds);
        std::fflush(stderr);
        dirty_ = true;
    }
    void End() {
        if (dirty_) std::fputc('\n', stderr);
        dirty_ = false;
    }

  private:
    bool shown_;
    int64_t start_;
    bool dirty_ = false;
};

/// Waits up to `ms` for the board's "XMODEM SEND" line; bytes before it are passed over.
bool AwaitSendLine(Link& link, int64_t ms) {
    XmodemWatch watch;
    watch.XmodemWindow = int32_t(ms);
    const int64_t t0 = TickCount();
    for (;;) {
        const int64_t left = ms - ElapsedMs(t0);
        if (left < 0 || interrupted) return false;
        uint8_t b = 0;
        if (!link.ReadRxByte(b, left)) return false;
        watch.Observe(b);
        if (watch.XmodemSendReq) return true;
    }
}

/// Gives the queued bytes up to `ms` to leave before the port is closed.
void DrainTx(Link& link, int64_t ms) {
    const int64_t t0 = TickCount();
    while (!link.TxRing.Empty() && ElapsedMs(t0) < ms && link.LinkState.load() == LinkOnline)
        SleepMs(5);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode, port, file;
    int32_t baud = 115200;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("plotwyn64-xmodem %s\n", PLOTWYN_VERSION);
            return 0;
        }
        if (a == "--baud" && i + 1 < argc) {
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (*end || v <= 0 || v > 4000000) {
                std::fprintf(stderr, "plotwyn64-xmodem: --baud needs a rate of 1 to 4000000\n");
                return 2;
            }
            baud = int32_t(v);
            continue;
        }
        if (!a.empty() && a[0] == '-' && a != "-") {
            std::fputs(kUsage, stderr);
            return 2;
        }
        (positional == 0 ? mode : positional == 1 ? port : file) = a;
        ++positional;
    }
    if (positional != 3 || (mode != "send" && mode != "receive")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const bool sending = mode == "send";
    if (SpeedCode(baud) == 0)
        return Fail("--baud " + std::to_string(baud) + " is not a rate the line can run at");
    if (const auto problem = sending ? ReadProblem(file) : WriteProblem(file))
        return Fail(std::string("cannot ") + (sending ? "read " : "write ") + file + ": " +
                    *problem);

    Link link;
    TSerialThread serial(link);
    if (!serial.Start()) return Fail("cannot start the serial thread");
    if (::access(port.c_str(), R_OK | W_OK) != 0) {
        const int err = errno;
        serial.Stop();
        return Fail("cannot open the serial port " + port + ": " + std::strerror(err));
    }
    if (!OpenPort(link, port, baud, 8, 0, 1)) {
        int32_t number = 0;
        {
            std::lock_guard<std::mutex> lock(link.LinkLock);
            number = link.PendingError.Number;
        }
        serial.Stop();
        return Fail(std::string(number == ErrorPortOpen    ? "cannot open the serial port "
                                : number == ErrorPortFlush ? "cannot flush the serial port "
                                                           : "cannot configure the serial port ") +
                    port);
    }

    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    bool cancel = false;
    link.ProcessMessages = [&] {
        if (interrupted) cancel = true;
    };

    XmodemEngine engine(link, cancel);
    ProgressLine progress(::isatty(2) != 0);
    engine.Progress = [&](const XmodemProgress& p) { progress.Show(p); };
    engine.AskLoadFile = [&] { return std::optional<std::string>(file); };
    engine.AskSaveFile = [&] { return std::optional<std::string>(file); };
    std::string message;
    engine.ShowMessage = [&](const std::string&) {
        message = std::string("cannot ") + (sending ? "read " : "write ") + file;
    };

    int status = 0;
    XmodemResult result = XmodemResult::Done;
    if (sending) {
        engine.BeginTransfer();
        if (interrupted) cancel = true;
        result = engine.SendFile();
        // The window does not wait for the answer to EOT; a script wants to know it went.
        if (result == XmodemResult::Done || result == XmodemResult::Cancelled)
            (void)link.WaitRxByte(XAck, 3000);
    } else {
        link.RxFlush();
        link.QueueString("XMODEM SEND\r");
        if (!AwaitSendLine(link, 3000)) {
            result = interrupted ? XmodemResult::Cancelled : XmodemResult::TimedOut;
            message = interrupted ? "" : "no answer from the board on " + port;
        } else {
            engine.BeginTransfer();
            if (interrupted) cancel = true;
            result = engine.ReceiveFile();
        }
    }
    progress.End();
    const bool lost = link.LinkState.load() != LinkOnline;
    DrainTx(link, 1000);

    switch (result) {
        case XmodemResult::Done:
            break;
        case XmodemResult::Cancelled:
            status = Fail("cancelled");
            break;
        case XmodemResult::TimedOut:
            status = Fail(!message.empty() ? message
                          : lost           ? "lost the serial port " + port
                                           : "no answer from the board (timed out)");
            break;
        case XmodemResult::NothingToSend:
            status = Fail(file + " holds nothing to send");
            break;
        case XmodemResult::ReadFailed:
        case XmodemResult::WriteFailed:
            status = Fail(message.empty() ? "file error on " + file : message);
            break;
        case XmodemResult::DialogCancelled:
            status = Fail("no file");
            break;
    }
    ClosePort(link);
    serial.Stop();
    return status;
}
