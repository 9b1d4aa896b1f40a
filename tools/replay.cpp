// Headless replay: feeds a byte file through the terminal's receive path and prints the
// resulting screen text and cursor; optionally the bytes the terminal sent and a picture.
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/Link.h"
#include "terminal/Terminal.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "plotwyn64-replay: %s\n", message.c_str());
    return 2;
}

bool ParseInt(const char* text, int lo, int hi, int& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

const char* kUsage =
    "usage: plotwyn64-replay [--cols N] [--rows N] [--font FAMILY] [--pixel-size N] "
    "[--offline] [--sent FILE] [--png FILE] INPUT";

const char* kOptions =
    "Feeds INPUT through the terminal as if the board had sent it and prints the screen text\n"
    "and the cursor position.\n"
    "  --cols N, --rows N        grid size (default 80 x 24, at most 160 x 60)\n"
    "  --font FAMILY             screen font (default Monospace)\n"
    "  --pixel-size N            font size in pixels (default 16)\n"
    "  --offline                 replay as if not connected, so nothing is answered\n"
    "  --sent FILE               write the bytes the terminal would have sent back\n"
    "  --png FILE                save a picture of the screen, graphics included\n"
    "  --help, --version         show this text or the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    int cols = 80, rows = 24, pixelSize = 16;
    std::string family = "Monospace", sentPath, pngPath, inputPath;
    bool offline = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)name;
            return argv[++i];
        };
        if (a == "--cols") {
            if (!ParseInt(value("--cols"), 1, plotwyn::MaxColumns, cols))
                return Fail("--cols needs a number from 1 to 160");
        } else if (a == "--rows") {
            if (!ParseInt(value("--rows"), 1, plotwyn::MaxRows, rows))
                return Fail("--rows needs a number from 1 to 60");
        } else if (a == "--pixel-size") {
            if (!ParseInt(value("--pixel-size"), 1, 100, pixelSize))
                return Fail("--pixel-size needs a number from 1 to 100");
        } else if (a == "--font") {
            const char* v = value("--font");
            if (!v || !*v) return Fail("--font needs a family name");
            family = v;
        } else if (a == "--sent") {
            const char* v = value("--sent");
            if (!v || !*v) return Fail("--sent needs a file name");
            sentPath = v;
        } else if (a == "--png") {
            const char* v = value("--png");
            if (!v || !*v) return Fail("--png needs a file name");
            pngPath = v;
        } else if (a == "--help" || a == "-h") {
            std::printf("%s\n%s", kUsage, kOptions);
            return 0;
        } else if (a == "--version") {
            std::printf("plotwyn64-replay %s\n", PLOTWYN_VERSION);
            return 0;
        } else if (a == "--offline") {
            offline = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Fail("unknown option " + a + "; " + kUsage);
        } else if (inputPath.empty()) {
            inputPath = a;
        } else {
            return Fail(std::string("more than one input file; ") + kUsage);
        }
    }
    if (inputPath.empty()) return Fail(std::string("no input file; ") + kUsage);

    std::ifstream in(inputPath, std::ios::binary);
    if (!in) return Fail("cannot read " + inputPath + ": " + std::strerror(errno));
    const std::vector<char> input((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    if (in.bad()) return Fail("cannot read " + inputPath);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    plotwyn::Link link;
    plotwyn::TerminalHooks hooks(link);
    plotwyn::Terminal term(hooks);
    plotwyn::ScreenFont font;
    font.Font.setFamily(QString::fromStdString(family));
    font.Font.setPixelSize(pixelSize);
    term.ApplyLayout(font, cols, rows);
    term.ResetTerminal();
    link.LinkState.store(offline ? plotwyn::LinkOffline : plotwyn::LinkOnline);

    std::string sent;
    uint8_t chunk[256];
    for (char c : input) {
        term.FeedByte(uint8_t(c));
        // Take queued bytes out as the serial thread would, so nothing is held back.
        int32_t n;
        while ((n = link.TxRing.Peek(chunk, sizeof chunk)) > 0) {
            sent.append(reinterpret_cast<const char*>(chunk), size_t(n));
            link.TxRing.Advance(n);
        }
    }

    std::string out;
    for (int r = 1; r <= term.screen.Rows(); ++r) {
        out += term.screen.ScreenTextRow(r);
        out += '\n';
    }
    out += "cursor " + std::to_string(term.screen.CursorRow()) + " " +
           std::to_string(term.screen.CursorCol()) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);

    if (!sentPath.empty()) {
        std::ofstream s(sentPath, std::ios::binary | std::ios::trunc);
        s.write(sent.data(), std::streamsize(sent.size()));
        if (!s) return Fail("cannot write " + sentPath);
    }
    if (!pngPath.empty() && !term.Compose().save(QString::fromStdString(pngPath), "PNG"))
        return Fail("cannot write " + pngPath);
    return 0;
}
