// plotwyn64-xmodem: moves a program to or from the board from a shell, with the terminal's
// own transfer engine and serial code, so uploads and backups can run from scripts and
// makefiles; with --plain, moves any file to or from any XMODEM peer; and types a listing in
// with the terminal's own paste, for a board that takes programs only as typed lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "serial/Port.h"
#include "serial/Line.h"
#include "station/ErrorReports.h"
#include "transfer/Paste.h"
#include "transfer/TextPrep.h"
#include "transfer/XmodemWatch.h"
#include "transfer/Xmodem.h"

using namespace plotwyn;

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

/// Exit statuses, as the usage text gives them.
enum ExitStatus : int { ExitDone = 0, ExitFailed = 1, ExitMisuse = 2 };

/// Each way a transfer can fail, with a message of its own.
enum class Trouble {
    Cancelled,
    NoSendLine,
    NoAnswer,
    PortLost,
    BlockRefused,
    BadAnswer,
    EndRefused,
    PeerCancelled,
    BadBlocks,
    LineNeverQuiet,
    TooLarge,
    NotQueued,
    NoData,
    NothingToSend,
    ReadFailed,
    WriteFailed,
    NoFile,
};

/// Says what went wrong; `who` is the other side ("the board", or a plain peer).
std::string TroubleText(Trouble t, const std::string& port, const std::string& file,
                        const std::string& who) {
    switch (t) {
        case Trouble::Cancelled:
            return "cancelled";
        case Trouble::NoSendLine:
            return "no answer from the board on " + port;
        case Trouble::NoAnswer:
            return "no answer from " + who + " (timed out)";
        case Trouble::PortLost:
            return "lost the serial port " + port;
        case Trouble::BlockRefused:
            return who + " refused a block (NAK)";
        case Trouble::BadAnswer:
            return who + " answered a block with neither ACK nor NAK (a noisy line?)";
        case Trouble::EndRefused:
            return who + " did not accept the end of the file";
        case Trouble::PeerCancelled:
            return who + " cancelled the transfer (CAN CAN); nothing saved";
        case Trouble::BadBlocks:
            return who + " sent " + std::to_string(XmodemEngine::MaxBadTries) +
                   " bad blocks in a row; cancelled, nothing saved";
        case Trouble::LineNeverQuiet:
            return "the line did not go quiet after a bad block; cancelled, nothing saved";
        case Trouble::TooLarge:
            return who + "'s file is over " + std::to_string(MaxTextFileSize >> 20) +
                   " MiB; cancelled, nothing saved";
        case Trouble::NotQueued:
            return who + " stopped reading: a block could not be sent";
        case Trouble::NoData:
            return who + " sent no data; nothing saved";
        case Trouble::NothingToSend:
            return file + " holds nothing to send";
        case Trouble::ReadFailed:
            return "cannot read " + file;
        case Trouble::WriteFailed:
            return "cannot write " + file;
        case Trouble::NoFile:
            return "no file";
    }
    return "failed";
}

/// The trouble behind a failure the engine reports as timed out.
Trouble TroubleOf(XmodemFailure failure) {
    switch (failure) {
        case XmodemFailure::BlockRefused:
            return Trouble::BlockRefused;
        case XmodemFailure::BadAnswer:
            return Trouble::BadAnswer;
        case XmodemFailure::BadBlocks:
            return Trouble::BadBlocks;
        case XmodemFailure::LineNeverQuiet:
            return Trouble::LineNeverQuiet;
        case XmodemFailure::TooLarge:
            return Trouble::TooLarge;
        case XmodemFailure::NotQueued:
            return Trouble::NotQueued;
        case XmodemFailure::NoData:
            return Trouble::NoData;
        case XmodemFailure::PeerCancelled:
            return Trouble::PeerCancelled;
        case XmodemFailure::EndRefused:
            return Trouble::EndRefused;
        case XmodemFailure::None:
        case XmodemFailure::NoAnswer:
            break;
    }
    return Trouble::NoAnswer;
}

const char* kUsage =
    "usage: plotwyn64-xmodem send|receive PORT FILE [--baud N] [--plain [--1k]]\n"
    "       plotwyn64-xmodem type PORT FILE [--baud N]\n"
    "  send     upload FILE to the board (the board's XMODEM RECEIVE)\n"
    "  receive  save the board's program in FILE (the board's XMODEM SEND)\n"
    "  type     type the text FILE in as the terminal's paste does: a line at a time, each\n"
    "           after the board's echo of the one before; the board's answers go to the\n"
    "           standard output\n"
    "  --baud N line speed, any rate the adapter runs (default 115200); line settings 8-N-1\n"
    "  --plain  any XMODEM peer: no board commands, the file byte for byte, CRC-16 when\n"
    "           the receiver asks for it ('C'), 1K blocks taken when they come\n"
    "  --1k     with --plain send: 1K blocks when the receiver asked for CRC-16\n"
    "  --help, --version  this text, the version\n"
    "Ctrl+C, SIGINT or SIGTERM cancels a running transfer, or stops the typing.\n"
    "Exit status: 0 done, 1 failed or cancelled, 2 misuse (a bad argument).\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "plotwyn64-xmodem: %s\n", message.c_str());
    return ExitFailed;
}

int Misuse(const std::string& message) {
    std::fprintf(stderr, "plotwyn64-xmodem: %s\n", message.c_str());
    return ExitMisuse;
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

/// The transfer's host on a shell: the file named on the command line answers both file
/// questions, progress goes to the progress line, and a failed save keeps its error.
class ShellHost final : public XmodemHost {
  public:
    ShellHost(const std::string& file, bool sending)
        : file_(file), sending_(sending), progress_(::isatty(2) != 0) {}
    std::optional<std::string> AskLoadFile() override { return file_; }
    std::optional<std::string> AskSaveFile() override { return file_; }
    void Progress(const XmodemProgress& p) override { progress_.Show(p); }
    void ShowMessage(const std::string& text) override {
        const int err = errno;
        if (text == InPlaceText(file_)) {
            std::fprintf(stderr,
                         "plotwyn64-xmodem: the folder of %s cannot be written, so the file "
                         "was overwritten in place\n",
                         file_.c_str());
            return;
        }
        if (!sending_ && err != 0) WriteError = std::strerror(err);
    }
    /// Ends the progress line.
    void EndProgress() { progress_.End(); }

    /// Why the save failed, when the system said.
    std::string WriteError;

  private:
    std::string file_;
    bool sending_;
    ProgressLine progress_;
};

/// Waits up to `ms` for the board's "XMODEM SEND" line; bytes before it are passed over.
bool AwaitSendLine(Link& link, int64_t ms) {
    XmodemWatch watch;
    watch.Open(int32_t(ms));
    const int64_t t0 = TickCount();
    for (;;) {
        const int64_t left = ms - ElapsedMs(t0);
        if (left < 0 || interrupted) return false;
        uint8_t b = 0;
        if (!link.ReadRxByte(b, left)) return false;
        watch.Observe(b);
        if (watch.XmodemSendReq()) return true;
    }
}

/// Types `text` in with the terminal's paste engine at the pace it sets by the board's echo,
/// writing what the board sends back to the standard output as it comes. Returns the trouble
/// that stopped it, if any.
std::optional<Trouble> TypeIn(Link& link, std::string text) {
    PasteEngine paste(link);
    if (!paste.StartPaste(std::move(text))) return Trouble::NothingToSend;
    int interval = PasteRunInterval;
    // When the board last sent an escape sequence: its full-screen editor answers with them,
    // and the paste then goes a character at a time.
    int64_t lastEscTime = 0;
    const auto echo = [&](int64_t until) {
        uint8_t chunk[4096];
        do {
            int32_t n = 0;
            uint8_t b = 0;
            while (n < int32_t(sizeof chunk) && link.RxRing().Pop(b)) chunk[n++] = b;
            if (n > 0) {
                if (std::memchr(chunk, 27, size_t(n))) lastEscTime = link.Now();
                std::fwrite(chunk, 1, size_t(n), stdout);
                std::fflush(stdout);
                continue;
            }
            if (interrupted || link.LinkState() != LinkOnline) return;
            link.IdleWait(std::max<int64_t>(1, until - link.Now()));
        } while (link.Now() < until);
    };
    int64_t next = link.Now();
    for (;;) {
        if (interrupted) {
            paste.CancelPaste();
            return Trouble::Cancelled;
        }
        // The first second goes a character at a time, as in the window.
        if (paste.Starting()) lastEscTime = link.Now();
        interval = paste.PastePump(interval, lastEscTime);
        if (!paste.Running()) break;
        next = std::max(next + interval, link.Now());
        echo(next);
    }
    if (link.LinkState() != LinkOnline) return Trouble::PortLost;
    // The last line's echo, for the output and so the board has it all before the port closes.
    const int64_t t0 = link.Now();
    while (link.Now() - t0 < 3000 && !interrupted && link.LinkState() == LinkOnline &&
           (!link.TxRing().Empty() ||
            (link.PasteLinesPending() > 0 && link.Now() - link.LastRxTime() < 180)))
        echo(link.Now() + 15);
    echo(link.Now() + 50);
    return std::nullopt;
}

/// Gives the queued bytes up to `ms` to leave before the port is closed.
void DrainTx(Link& link, int64_t ms) {
    const int64_t t0 = TickCount();
    while (!link.TxRing().Empty() && ElapsedMs(t0) < ms && link.LinkState() == LinkOnline)
        SleepMs(5);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode, port, file;
    int32_t baud = 115200;
    bool plain = false;
    bool oneK = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return ExitDone;
        }
        if (a == "--version") {
            std::printf("plotwyn64-xmodem %s\n", PLOTWYN_VERSION);
            return ExitDone;
        }
        if (a == "--baud" && i + 1 < argc) {
            if (!ParseRate(argv[++i], baud)) {
                std::fprintf(stderr, "plotwyn64-xmodem: --baud needs a rate of %d to %d\n",
                             int(MinRate), int(MaxRate));
                return ExitMisuse;
            }
            continue;
        }
        if (a == "--plain" || a == "--1k") {
            (a == "--plain" ? plain : oneK) = true;
            continue;
        }
        if (!a.empty() && a[0] == '-' && a != "-") {
            std::fputs(kUsage, stderr);
            return ExitMisuse;
        }
        (positional == 0 ? mode : positional == 1 ? port : file) = a;
        ++positional;
    }
    if (positional != 3 || (mode != "send" && mode != "receive" && mode != "type")) {
        std::fputs(kUsage, stderr);
        return ExitMisuse;
    }
    if (plain && mode == "type")
        return Misuse("--plain goes with send and receive (typing is for the board)");
    if (oneK && (!plain || mode != "send"))
        return Misuse("--1k goes with --plain send (the board takes 128-byte blocks only)");
    // Past a file-size limit a write fails with EFBIG and the save reports it, keeping the
    // old file; the signal's default would end the tool in the middle of the save.
    std::signal(SIGXFSZ, SIG_IGN);
    // Typing reads the file as sending does.
    const bool sending = mode == "send" || mode == "type";
    if (const auto problem = sending ? ReadProblem(file) : WriteProblem(file))
        return Fail(std::string("cannot ") + (sending ? "read " : "write ") + file + ": " +
                    *problem);

    // Taken before the port opens: a stop signal that comes as it opens (its lock file made)
    // must end the transfer through the close that removes the lock file, not by default.
    // A closed terminal ends the transfer the same way.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    std::signal(SIGHUP, OnInterrupt);

    // The line alone, without a terminal: the serial thread and port handling.
    Line line;
    if (!line.StartSerialThread()) return Fail("cannot start the serial thread");
    if (::access(port.c_str(), R_OK | W_OK) != 0) {
        const int err = errno;
        return Fail("cannot open the serial port " + port + ": " + std::strerror(err));
    }
    if (!line.Open(port, baud, 8, 0, 1)) {
        // The window's advice: who holds the port, what the driver said of the rate.
        const PendingErrorRecord error = line.SerialLink().TakePendingError();
        const int32_t number = error.Number;
        std::string advice = PortAdvice(error);
        while (!advice.empty() && advice.back() == '\n') advice.pop_back();
        return Fail(std::string(number == ErrorPortOpen    ? "cannot open the serial port "
                                : number == ErrorPortFlush ? "cannot flush the serial port "
                                                           : "cannot configure the serial port ") +
                    port + (advice.empty() ? "" : "\n" + advice));
    }
    Link& link = line.SerialLink();

    if (mode == "type") {
        std::string text;
        std::optional<Trouble> trouble = Trouble::ReadFailed;
        if (ReadTextLines(file, text) == TextReadResult::Ok)
            trouble = TypeIn(link, std::move(text));
        DrainTx(link, 1000);
        const int status =
            trouble ? Fail(TroubleText(*trouble, port, file, "the board")) : ExitDone;
        line.ClosePort();
        line.StopSerialThread();
        return status;
    }
    ShellHost host(file, sending);
    XmodemEngine engine(link, &host);
    engine.SetSettings(XmodemSettings{.Plain = plain, .OneK = oneK});
    const std::string who = plain ? (sending ? "the receiver" : "the sender") : "the board";
    line.SetWaitPump([&] {
        if (interrupted) engine.Cancel();
    });

    XmodemResult result = XmodemResult::Done;
    bool noSendLine = false;
    bool endRefused = false;
    if (plain) {
        // The protocol alone: the engine starts, retries, ends and cancels.
        engine.BeginTransfer();
        if (interrupted) engine.Cancel();
        errno = 0;
        result = sending ? engine.SendFile() : engine.ReceiveFile();
    } else if (sending) {
        engine.BeginTransfer();
        if (interrupted) engine.Cancel();
        result = engine.SendFile();
        // The window does not wait for the answer to EOT; a script wants to know it went.
        if (result == XmodemResult::Done) {
            endRefused = engine.AwaitEndAnswer() != XmodemResult::Done;
        } else if (result == XmodemResult::Cancelled) {
            // The board answers its CAN with ACK; a short wait lets it stop before the port
            // closes, without keeping a user who pressed Ctrl+C waiting.
            (void)link.WaitRxByte(XAck, 500);
        }
    } else {
        link.RxFlush();
        link.QueueWaiting("XMODEM SEND\r");
        if (!AwaitSendLine(link, 3000)) {
            result = interrupted ? XmodemResult::Cancelled : XmodemResult::TimedOut;
            noSendLine = !interrupted;
        } else {
            engine.BeginTransfer();
            if (interrupted) engine.Cancel();
            errno = 0;
            result = engine.ReceiveFile();
        }
    }
    host.EndProgress();
    const bool lost = link.LinkState() != LinkOnline;
    DrainTx(link, 1000);

    std::optional<Trouble> trouble;
    switch (result) {
        case XmodemResult::Done:
            if (endRefused) trouble = lost ? Trouble::PortLost : TroubleOf(engine.Failure);
            break;
        case XmodemResult::Cancelled:
            trouble = Trouble::Cancelled;
            break;
        case XmodemResult::TimedOut:
            trouble = noSendLine ? Trouble::NoSendLine
                      : lost     ? Trouble::PortLost
                                 : TroubleOf(engine.Failure);
            break;
        case XmodemResult::TooLarge:
            trouble = Trouble::TooLarge;
            break;
        case XmodemResult::NoData:
            trouble = Trouble::NoData;
            break;
        case XmodemResult::NothingToSend:
            trouble = Trouble::NothingToSend;
            break;
        case XmodemResult::ReadFailed:
            trouble = Trouble::ReadFailed;
            break;
        case XmodemResult::WriteFailed:
            trouble = Trouble::WriteFailed;
            break;
        case XmodemResult::DialogCancelled:
            trouble = Trouble::NoFile;
            break;
    }
    int status = ExitDone;
    if (!trouble && plain && sending && !engine.EndConfirmed())
        std::fprintf(stderr,
                     "plotwyn64-xmodem: %s took every block but did not answer the end of the "
                     "file\n",
                     who.c_str());
    if (trouble) {
        std::string text = TroubleText(*trouble, port, file, who);
        if (*trouble == Trouble::WriteFailed && !host.WriteError.empty())
            text += ": " + host.WriteError + " (a file already there is kept as it was)";
        status = Fail(text);
    }
    line.ClosePort();
    line.StopSerialThread();
    return status;
}
