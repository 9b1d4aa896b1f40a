// Transfers, paste and logging: XMODEM over a pseudo-terminal through the real serial thread
// in both directions, a minute of logging at the line's top rate through the receive pump,
// the CPU an idle wait for the board costs, and pasting a megabyte.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench/LineRig.h"
#include "bench/ThreadCpu.h"
#include "link/Clock.h"
#include "tests/FakeClock.h"
#include "link/Link.h"
#include "serial/Port.h"
#include "serial/SerialThread.h"
#include "session/ReceivePump.h"
#include "terminal/Terminal.h"
#include "transfer/LogWriter.h"
#include "transfer/Paste.h"
#include "transfer/TextPrep.h"
#include "transfer/Xmodem.h"

using namespace plotwyn;
using namespace plotwyn::bench;
namespace fs = std::filesystem;

namespace {

// At ten bit times a byte, 4,000,000 baud gives 400,000 bytes/s. The xLine counters divide by
// this, so 1.0 means a workload exactly keeps up with the line.
constexpr double kLineRate = 400000.0;  // bytes per second at 4,000,000 baud

// The packet is a header byte, the block number, its complement, the data and an 8-bit sum of the
// data alone. Block 1 carries 1 and 254. Nothing is padded here, so the caller must pass exactly
// 128 bytes to get the 132-byte packet.
std::string Block(uint8_t number, const std::string& data) {
    std::string b{char(XSoh), char(number), char(255 - number)};
    uint8_t sum = 0;
    for (char c : data) sum = uint8_t(sum + uint8_t(c));
    return b + data + char(sum);
}

// A board that answers at once: the pace is the terminal's alone.
void BoardReceiver(PtyLine& line, std::atomic<bool>& stop) {
    // Doubles as the state: empty means between packets, anything else means inside one.
    std::string got;
    uint8_t b;
    while (!stop.load()) {
        if (!line.ReadByte(b, 20)) continue;
        // A cancel counts only between packets, because the same value inside one is ordinary
        // payload.
        if (b == XCan && got.empty()) {
            line.Write("\x06");
        } else if (b == XSoh || !got.empty()) {
            // Once a packet has begun, each byte is stored whatever its value, up to 3 + 128 + 1 =
            // 132. The checksum is not compared; the whole packet is simply acknowledged.
            got.push_back(char(b));
            if (got.size() == 132) {
                line.Write("\x06");
                got.clear();
            }
        } else if (b == '\r') {
            line.Write("\x15");  // end of "XMODEM RECEIVE\r": the receiver starts
        }
    }
}

void BoardSender(PtyLine& line, const std::string& data, std::atomic<bool>& stop) {
    uint8_t b;
    // Zero-based index of the block to send. An ACK moves it on and a NAK leaves it, so a NAK both
    // starts the transfer and repeats a block.
    size_t next = 0;
    while (!stop.load()) {
        if (!line.ReadByte(b, 20)) continue;
        if (b != XNak && b != XAck) continue;
        if (b == XAck) ++next;
        // With 38,400 bytes, indexes 0 to 299 send blocks and index 300 sends the end byte; the
        // ACK for that makes 301, which sends nothing. The data must be a multiple of 128 long, or
        // the equality that ends the transfer is never met. Block numbers wrap at 8 bits, so index
        // 255 goes out as number 0.
        if (next * 128 < data.size())
            line.Write(Block(uint8_t(next + 1), data.substr(next * 128, 128)));
        else if (next * 128 == data.size())
            line.Write("\x04");
    }
}

void BM_XmodemOverPty(benchmark::State& state) {
    // The first argument is labelled "receive": 0 sends from the terminal to the board, 1 receives
    // from it.
    const bool sending = state.range(0) == 0;
    const int32_t baud = int32_t(state.range(1));
    const fs::path dir = fs::temp_directory_path() / ("xmodem-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string text;
    // 127 letters and a newline make 128 bytes a line, so 300 lines are 38,400 bytes, or 300
    // blocks' worth.
    for (int i = 0; i < 300; ++i) text += std::string(127, char('A' + i % 26)) + "\n";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // engine asks for it.
    std::ofstream(dir / "send.bas", std::ios::binary) << text;
    std::string boardData = text;
    PrepareText(boardData, false, true);

    // The file dialogs answer at once.
    struct Files : XmodemHost {
        explicit Files(const fs::path& d) : dir(d) {}
        std::optional<std::string> AskLoadFile() override { return (dir / "send.bas").string(); }
        std::optional<std::string> AskSaveFile() override { return (dir / "got.bas").string(); }
        fs::path dir;
    } files(dir);

    int64_t bytes = 0;
    for (auto _ : state) {
        Link link;
        TSerialThread serial(link);
        serial.Start();
        PtyLine line(link, baud);
        if (!line.ok) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        XmodemEngine engine(link, &files);
        // The board thread holds references to this flag and to the line, so it has to be joined
        // before either goes out of scope.
        std::atomic<bool> stop{false};
        std::thread board = sending ? std::thread(BoardReceiver, std::ref(line), std::ref(stop))
                                    : std::thread(BoardSender, std::ref(line), std::cref(boardData),
                                                  std::ref(stop));
        engine.BeginTransfer();
        const XmodemResult r = sending ? engine.SendFile() : engine.ReceiveFile();
        // The board thread is stopped and joined before the port closes, so it is no longer using
        // the line by then.
        stop.store(true);
        board.join();
        ClosePort(link);
        serial.Stop();
        // Checked only after the teardown, since returning with the board thread still joinable
        // would end the process.
        if (r != XmodemResult::Done) {
            state.SkipWithError("transfer failed");
            return;
        }
        bytes += int64_t(boardData.size());
    }
    fs::remove_all(dir);
    state.SetBytesProcessed(bytes);
    // kIsRate divides by the elapsed time: 38,400 bytes in 0.5 s is 0.096 / 0.5 = 0.192 of the
    // line rate.
    state.counters["xLine"] =
        benchmark::Counter(double(bytes) / kLineRate, benchmark::Counter::kIsRate);
    state.counters["blocks"] = 300;
}

BENCHMARK(BM_XmodemOverPty)
    ->ArgNames({"receive", "baud"})
    ->Args({0, 115200})
    ->Args({0, 4000000})
    ->Args({1, 115200})
    ->Args({1, 4000000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- logging at the line rate ------------------------------------------------------------

// A program listing's lines, with a tab for the log to keep.
std::string ListingLine(int64_t n) {
    // For n = 100 this gives line number 1000, the value 100 and, as 100 % 97, an increment of 3.
    return std::to_string(10 * n) + " PRINT \"LINE \";" + std::to_string(n) + ":\tX = X + " +
           std::to_string(n % 97) + "\r\n";
}

// Passes the terminal's logging calls on to a LogWriter and counts the bytes handed over. It keeps
// only a reference, so the writer must outlive it.
class LogHooks : public TerminalHooks {
  public:
    LogHooks(Link& link, LogWriter& log) : TerminalHooks(link), log_(log) {}
    bool LogActive() const override { return log_.LogActive; }
    void LogChar(uint8_t c) override {
        // Counted before the writer sees the byte, so comparing this with the file size shows what
        // the writer did not store.
        ++logged;
        log_.LogChar(c);
    }
    void StopLogging() override { log_.StopLogging(); }
    int64_t logged = 0;

  private:
    LogWriter& log_;
};

void BM_LogAtLineRate(benchmark::State& state) {
    const int64_t soakMs = state.range(0);
    constexpr int64_t kRate = 400000;
    const fs::path file = fs::temp_directory_path() / ("log-bench-" + std::to_string(getpid()));
    for (auto _ : state) {
        auto link = std::make_unique<Link>();
        LogWriter log(*link);
        LogHooks hooks(*link, log);
        auto term = std::make_unique<Terminal>(hooks);
        SetUpTerminal(*term);
        TSerialThread serial(*link);
        serial.Start();
        PtyLine line(*link, 4000000);
        if (!line.ok || !log.StartLogging(file.string())) {
            state.SkipWithError("no pseudo-terminal or log file");
            return;
        }
        line.NonBlocking();

        // The board thread updates these while this thread polls them through UntilDrained, hence
        // the atomics.
        std::atomic<int64_t> sent{0};
        std::atomic<bool> done{false};
        std::thread board([&] {
            Listing listing(ListingLine);
            WritePaced(line.master, listing, kRate, soakMs, sent, done);
        });

        const int64_t cpu0 = ThreadCpuMicros();
        const int64_t wall0 = TickCount();
        const TickFigures f = DriveTicks(*term, UntilDrained(done, sent));
        const int64_t wallMs = ElapsedMs(wall0);
        const int64_t cpuUs = ThreadCpuMicros() - cpu0;
        board.join();
        // Read before StopLogging, so it tells whether logging lasted through the soak.
        const bool stillLogging = log.LogActive;
        // Logging ends before the file size is taken; a size read earlier could miss bytes not yet
        // written out.
        log.StopLogging();
        ClosePort(*link);
        serial.Stop();
        const int64_t onDisk = int64_t(fs::file_size(file));
        state.counters["bytes_sent"] = double(sent.load());
        state.counters["lost_on_line"] = double(sent.load() - f.fed);
        state.counters["bytes_logged"] = double(hooks.logged);
        state.counters["lost_in_log"] = double(hooks.logged - onDisk);
        state.counters["still_logging"] = stillLogging;
        state.counters["longest_pump_ms"] = double(f.longestPumpMs);
        state.counters["longest_tick_gap_ms"] = double(f.longestGapMs);
        // Microseconds become milliseconds before the division: 6,000,000 us over 60,000 ms is 0.1
        // of a core.
        state.counters["ui_core_share"] = double(cpuUs) / 1000.0 / double(wallMs);
        std::printf(
            "log soak %llds: sent %lld, fed %lld, logged %lld, on disk %lld, longest pump "
            "%lld ms, longest tick gap %lld ms, UI thread %.1f %% of a core\n",
            (long long)(soakMs / 1000), (long long)sent.load(), (long long)f.fed,
            (long long)hooks.logged, (long long)onDisk, (long long)f.longestPumpMs,
            (long long)f.longestGapMs, 100.0 * double(cpuUs) / 1000.0 / double(wallMs));
    }
    fs::remove(file);
}

BENCHMARK(BM_LogAtLineRate)
    ->ArgName("ms")
    ->Arg(60000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Logging's share of the receive path, fed from memory: bytes per second with the log on.
void BM_ReceiveWithLog(benchmark::State& state) {
    // Both variants feed the same bytes, so the difference between their times is the cost of
    // logging.
    const bool logging = state.range(0) != 0;
    const fs::path file = fs::temp_directory_path() / ("log-bench2-" + std::to_string(getpid()));
    Link link;
    LogWriter log(link);
    LogHooks hooks(link, log);
    Terminal term(hooks);
    SetUpTerminal(term);
    if (logging) log.StartLogging(file.string());
    std::string data;
    Listing listing(ListingLine);
    // Builds 1,048,576 bytes ahead of the timed loop, so generating the text is not measured. The
    // last line may be cut short.
    for (int i = 0; i < 1 << 20; ++i) data.push_back(listing.Next());
    for (auto _ : state)
        for (char c : data) term.FeedByte(uint8_t(c));
    log.StopLogging();
    // With logging off there may be no such file; remove then just returns false.
    fs::remove(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["xLine"] = benchmark::Counter(
        double(state.iterations()) * double(data.size()) / kLineRate, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ReceiveWithLog)->ArgName("log")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- waits and paste -----------------------------------------------------------------------

// A transfer waiting for a board that says nothing: the CPU the wait costs.
void BM_IdleWait(benchmark::State& state) {
    // No serial thread is started on this link, so nothing arrives and the read runs to its
    // timeout.
    Link link;
    for (auto _ : state) {
        const int64_t cpu0 = ThreadCpuMicros();
        const int64_t t0 = TickCount();
        uint8_t b;
        link.ReadRxByte(b, 1000);
        // Each iteration overwrites the counter, so the reported share is that of the last wait.
        state.counters["cpu_share"] =
            double(ThreadCpuMicros() - cpu0) / 1000.0 / double(ElapsedMs(t0));
    }
}

BENCHMARK(BM_IdleWait)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A megabyte pasted from a file with CR LF line ends: reading it into lines, cleaning it, and
// every pump event to the end on a virtual clock. The figure is the CPU of the whole paste.
void BM_PasteMegabyte(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / ("paste-bench-" + std::to_string(getpid()));
    {
        std::string text;
        Listing listing(ListingLine);
        while (text.size() < (1u << 20)) text.push_back(listing.Next());
        std::ofstream(file, std::ios::binary) << text;
    }
    int64_t bytes = 0, events = 0;
    for (auto _ : state) {
        // The paste's clock is the bench's.
        test::FakeClock clock{0};
        // The link runs on the fake clock, so the paste's pauses pass without real waiting.
        Link link{clock};
        int64_t lastEsc = -5000;
        link.SetLinkState(LinkOnline);
        link.SetPort({{}, 115200});
        PasteEngine paste(link);
        std::string text;
        ReadTextLines(file.string(), text);
        paste.StartPaste(std::move(text));
        int interval = PasteIdleInterval;
        uint8_t b;
        while (paste.Running()) {
            // Advances time by the interval the pump last asked for, as a timer would before
            // firing again.
            clock += interval;
            // Both times move along with the clock, so at each event the last received byte is
            // 1000 old and the last escape 5000 old.
            link.SetLastRxTime(clock - 1000);
            lastEsc = clock - 5000;
            // The pump returns the wait before its next event. TxRing is emptied straight after,
            // so output from one event never takes up room in the next.
            interval = paste.PastePump(interval, lastEsc);
            while (link.TxRing().Pop(b)) ++bytes;
            ++events;
        }
    }
    fs::remove(file);
    // Counts the bytes taken from TxRing, not the size of the file.
    state.SetBytesProcessed(bytes);
    state.counters["events"] = double(events) / double(state.iterations());
}

BENCHMARK(BM_PasteMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the application object is built, since Qt picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
