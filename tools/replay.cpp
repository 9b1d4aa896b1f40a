// Headless replay: feeds a byte file through the terminal's receive path and prints the
// resulting screen text and cursor; optionally the colours and attributes of every cell, the
// bytes the terminal sent and a picture.
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "link/Clock.h"
#include "link/Link.h"
#include "session/Session.h"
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
    "[--offline] [--bytewise] [--attrs FILE] [--sent FILE] [--png FILE] INPUT";

const char* kOptions =
    "Feeds INPUT through the terminal as if the board had sent it and prints the screen text\n"
    "and the cursor position.\n"
    "  --cols N, --rows N        grid size (default 80 x 24, at most 160 x 60)\n"
    "  --font FAMILY             screen font (default Monospace)\n"
    "  --pixel-size N            font size in pixels (default 16)\n"
    "  --offline                 replay as if not connected, so nothing is answered\n"
    "  --bytewise                feed one byte at a time instead of through the main tick\n"
    "  --attrs FILE              write each row's text beside its cells' colours and attributes\n"
    "                            (- for standard output, after the screen)\n"
    "  --sent FILE               write the bytes the terminal sent back to a board that reads\n"
    "  --png FILE                save a picture of the screen, graphics included\n"
    "  --help, --version         show this text or the version and exit\n";

// The input goes into the receive ring this many bytes at a time, and the window's main tick
// (the session's part of it) runs between pieces. A piece is far below the fill at which the
// window stops drawing cells, so every cell is drawn.
constexpr int32_t kPiece = 4096;
static_assert(kPiece * 100 < plotwyn::RxRingSize * 95, "a piece must not reach the backlog mark");
// The tick's pace, as its countdowns see it.
constexpr int32_t kTickMs = 15;

/// Moves everything queued for sending into `sent`, as the serial thread would.
void TakeSent(plotwyn::Link& link, std::string& sent) {
    uint8_t chunk[256];
    int32_t n;
    while ((n = link.TxRing().Peek(chunk, sizeof chunk)) > 0) {
        sent.append(reinterpret_cast<const char*>(chunk), size_t(n));
        link.TxRing().Advance(n);
    }
}

/// Feeds `input` through the session's main tick in pieces, as the window gets it; after each
/// tick a board that reads takes what was sent, so replies held for room go on the next one.
void FeedThroughTick(plotwyn::Session& session, const std::vector<char>& input, std::string& sent) {
    plotwyn::Link& link = session.SerialLink();
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    size_t at = 0;
    while (at < input.size() || !link.RxRing().Empty() || session.ReplyHeld()) {
        if (at < input.size()) {
            const int32_t n = int32_t(std::min(input.size() - at, size_t(kPiece)));
            at += size_t(link.RxRing().PushSome(data + at, n));
        }
        // No time limit: a tick stops when the ring is empty or a reply waits for room.
        session.Tick(kTickMs, plotwyn::TickCount(), 1 << 30);
        TakeSent(link, sent);
    }
}

/// Feeds `input` to the terminal one byte at a time, without the pump.
void FeedBytewise(plotwyn::Terminal& term, const std::vector<char>& input, std::string& sent) {
    for (char c : input) {
        term.FeedByte(uint8_t(c));
        TakeSent(term.ReplyLink(), sent);
    }
}

std::string Hex(QRgb c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", unsigned(c & 0xFFFFFF));
    return buf;
}

/// How a cell looks, in words: the legend entry of its symbol.
std::string Describe(const plotwyn::TextLayer::CellLook& look) {
    using Look = plotwyn::TextLayer::CellLook;
    if (look.What == Look::Picture) return "picture";
    if (look.What == Look::Fill) return "fill " + Hex(look.Fg);
    std::string s = "fg " + Hex(look.Fg) + " bg " + Hex(look.Bg);
    static const std::pair<uint8_t, const char*> kStyles[] = {
        {plotwyn::StyleBold, "bold"},
        {plotwyn::StyleItalic, "italic"},
        {plotwyn::StyleUnderline, "underline"},
        {plotwyn::StyleStrikeOut, "strike-out"}};
    for (const auto& [bit, name] : kStyles)
        if (look.Style & bit) s += std::string(" ") + name;
    return s;
}

/// The attribute plane: every row's text, then a symbol per cell for how the text layer holds
/// it, then a legend of the symbols in the order they first appear. Symbols are printable
/// characters, one per cell while there are few enough looks, more when there are not.
std::string AttributePlane(const plotwyn::Screen& screen) {
    const plotwyn::TextLayer& layer = screen.Layer();
    std::map<std::string, size_t> index;
    std::vector<std::string> looks;
    std::vector<size_t> cells;
    for (int r = 0; r < screen.Rows(); ++r)
        for (int c = 0; c < screen.Columns(); ++c) {
            const std::string look = Describe(layer.CellAt(c, r));
            auto [it, added] = index.emplace(look, looks.size());
            if (added) looks.push_back(look);
            cells.push_back(it->second);
        }
    // Letters first, then digits, then the other printable characters but space.
    static const std::string kSymbols =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
        "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    const size_t base = kSymbols.size();
    size_t width = 1;
    for (size_t room = base; room < looks.size(); room *= base) ++width;
    const auto symbol = [&](size_t i) {
        std::string s(width, ' ');
        for (size_t k = width; k-- > 0; i /= base) s[k] = kSymbols[i % base];
        return s;
    };
    std::string out;
    size_t at = 0;
    for (int r = 1; r <= screen.Rows(); ++r) {
        out += screen.ScreenTextRow(r) + " | ";
        for (int c = 0; c < screen.Columns(); ++c) out += symbol(cells[at++]);
        out += '\n';
    }
    for (size_t i = 0; i < looks.size(); ++i) out += symbol(i) + " " + looks[i] + "\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int cols = 80, rows = 24, pixelSize = 16;
    std::string family = "Monospace", sentPath, pngPath, attrsPath, inputPath;
    bool offline = false, bytewise = false;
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
        } else if (a == "--attrs") {
            const char* v = value("--attrs");
            if (!v || !*v) return Fail("--attrs needs a file name");
            attrsPath = v;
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
        } else if (a == "--bytewise") {
            bytewise = true;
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
    plotwyn::Session session(link);
    plotwyn::Terminal& term = session.Term();
    plotwyn::ScreenFont font;
    font.Font.setFamily(QString::fromStdString(family));
    font.Font.setPixelSize(pixelSize);
    term.ApplyLayout(font, cols, rows);
    term.ResetTerminal();
    link.SetLinkState(offline ? plotwyn::LinkOffline : plotwyn::LinkOnline);

    std::string sent;
    if (bytewise)
        FeedBytewise(term, input, sent);
    else
        FeedThroughTick(session, input, sent);

    std::string out;
    for (int r = 1; r <= term.TextScreen().Rows(); ++r) {
        out += term.TextScreen().ScreenTextRow(r);
        out += '\n';
    }
    out += "cursor " + std::to_string(term.TextScreen().CursorRow()) + " " +
           std::to_string(term.TextScreen().CursorCol()) + "\n";
    if (attrsPath == "-") out += AttributePlane(term.TextScreen());
    std::fwrite(out.data(), 1, out.size(), stdout);

    if (!attrsPath.empty() && attrsPath != "-") {
        const std::string plane = AttributePlane(term.TextScreen());
        std::ofstream s(attrsPath, std::ios::binary | std::ios::trunc);
        s.write(plane.data(), std::streamsize(plane.size()));
        if (!s) return Fail("cannot write " + attrsPath);
    }

    if (!sentPath.empty()) {
        std::ofstream s(sentPath, std::ios::binary | std::ios::trunc);
        s.write(sent.data(), std::streamsize(sent.size()));
        if (!s) return Fail("cannot write " + sentPath);
    }
    if (!pngPath.empty() && !term.Compose().save(QString::fromStdString(pngPath), "PNG"))
        return Fail("cannot write " + pngPath);
    return 0;
}
