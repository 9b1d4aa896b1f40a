// A simulated board for trying the terminal without hardware: a pseudo-terminal whose far end
// behaves like a small BASIC board at a "> " prompt. Connect the terminal to the device path
// it prints (tick "edit" in the connect dialog and type the path).
//
// Its parts: Wire (the pseudo-terminal's board end), Board (prompt, line editor, commands),
// Editor (the full-screen editor), Xmodem (the board's side of transfers), Demos (colours,
// cursor report, graphics, flood) and Program (the program text). It includes nothing of the
// terminal it is for.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/fakeboard/Board.h"
#include "tools/fakeboard/Demos.h"
#include "tools/fakeboard/Wire.h"
#include "tools/fakeboard/Xmodem.h"

using namespace fakeboard;

namespace {

void OnSignal(int) {
    stopRequested = 1;
}

const char* kUsage =
    "usage: plotwyn64-fakeboard [--flood RATE] [--link PATH] [XMODEM OPTIONS]\n"
    "  --flood RATE  start by sending a listing at RATE bytes per second until a key\n"
    "                arrives\n"
    "  --link PATH   also make PATH a symbolic link to the board's device\n"
    "  --help        show this text and exit\n"
    "  --version     show the version and exit\n"
    "XMODEM options, for tests and demonstrations:\n"
    "  --xmodem-corrupt N  send block N with a wrong checksum the first time\n"
    "  --xmodem-repeat N   send block N a second time after it was acknowledged\n"
    "  --xmodem-nak        answer every block the terminal sends with NAK\n"
    "  --xmodem-pad nul    pad the last block with NUL (default: SUB, byte 26)\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "plotwyn64-fakeboard: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long floodRate = 0;
    std::string linkPath;
    XmodemOptions xmodem;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--xmodem-corrupt" || a == "--xmodem-repeat") && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end || n <= 0) return Fail(a + " needs a block number from 1");
            (a == "--xmodem-corrupt" ? xmodem.CorruptBlock : xmodem.RepeatBlock) = int(n);
        } else if (a == "--xmodem-nak") {
            xmodem.NakBlocks = true;
        } else if (a == "--xmodem-pad" && i + 1 < argc) {
            const std::string pad = argv[++i];
            if (pad != "nul" && pad != "sub") return Fail("--xmodem-pad takes nul or sub");
            xmodem.Pad = pad == "nul" ? 0 : 0x1a;
        } else if (a == "--flood" && i + 1 < argc) {
            char* end = nullptr;
            floodRate = std::strtol(argv[++i], &end, 10);
            if (*end || floodRate <= 0) return Fail("--flood needs a positive byte rate");
        } else if (a == "--link" && i + 1 < argc) {
            linkPath = argv[++i];
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("plotwyn64-fakeboard %s\n", PLOTWYN_VERSION);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return Fail(std::string("cannot create a pseudo-terminal: ") + std::strerror(errno));
    const char* slaveName = ::ptsname(master);
    if (!slaveName) return Fail("cannot name the pseudo-terminal");
    const std::string slavePath = slaveName;
    // Holding the terminal side open keeps the board alive while the terminal disconnects
    // and reconnects, as a real board would be; raw mode passes every byte unchanged.
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) return Fail("cannot open " + slavePath + ": " + std::strerror(errno));
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B115200);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    if (!linkPath.empty()) {
        ::unlink(linkPath.c_str());
        if (::symlink(slavePath.c_str(), linkPath.c_str()) != 0)
            return Fail("cannot make the link " + linkPath + ": " + std::strerror(errno));
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);

    std::printf("plotwyn64-fakeboard: board on %s%s%s\n", slavePath.c_str(),
                linkPath.empty() ? "" : " (also ",
                linkPath.empty() ? "" : (linkPath + ")").c_str());
    std::printf("Connect the terminal to that device; Ctrl+C here ends the board.\n");
    std::fflush(stdout);

    Wire wire(master);
    Board board(wire, xmodem);
    wire.Send("\r\nFAKEBOARD BASIC (SIMULATED, NO HARDWARE)\r\nTYPE HELP FOR COMMANDS\r\n");
    if (floodRate > 0) Flood(wire, floodRate);
    board.Prompt();
    bool closedNoted = false;
    while (!stopRequested) {
        uint8_t b;
        const int r = wire.Receive(b, 200);
        if (r == 0) {
            closedNoted = false;
            board.Typed(b);
        } else if (r < 0 && !stopRequested) {
            // The terminal side has closed; wait for it to come back.
            if (!closedNoted) std::fprintf(stderr, "plotwyn64-fakeboard: terminal side closed\n");
            closedNoted = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    if (!linkPath.empty()) ::unlink(linkPath.c_str());
    ::close(slave);
    ::close(master);
    return 0;
}
