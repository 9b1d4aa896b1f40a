/*
 * Demonstrations that write escape sequences, graphics commands or a paced listing to the
 * terminal. Where and Draw send a query and collect the answer byte by byte until its closing
 * character arrives or two seconds have passed; Flood looks for a key between bursts. Each runs to
 * its end before returning, and the bytes these three read are gone for the caller.
 */
#include "tools/fakeboard/Demos.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace fakeboard {

void Colours(Wire& wire) {
    static const char* names[] = {"BLACK", "RED",     "GREEN", "YELLOW",
                                  "BLUE",  "MAGENTA", "CYAN",  "WHITE"};
    for (int i = 0; i < 8; ++i)
        wire.Send("\x1b[3" + std::to_string(i) + "m" + names[i] + "\x1b[0m ");
    wire.Send("\r\n");
    for (int i = 0; i < 8; ++i)
        wire.Send("\x1b[4" + std::to_string(i) + "m" + names[i] + "\x1b[0m ");
    wire.Send(
        "\r\n\x1b[1mBOLD\x1b[0m \x1b[2mDIM\x1b[0m \x1b[4mUNDERLINE\x1b[0m "
        "\x1b[7mREVERSE\x1b[0m \x1b[1;33;44mBOLD YELLOW ON BLUE\x1b[0m\r\n");
}

void Where(Wire& wire) {
    wire.Send("\x1b[6n");
    std::string reply;
    const int64_t t0 = NowMs();
    while (NowMs() - t0 < 2000) {
        uint8_t b;
        const int r = wire.Receive(b, 50);
        if (r < 0) return;
        if (r == 1) continue;
        // An ESC starts the reply afresh, so keys typed ahead of the report do not spoil the
        // match.
        if (b == 27) reply.clear();
        reply.push_back(char(b));
        if (b == 'R') break;
    }
    int row = 0, col = 0;
    if (std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &col) == 2)
        wire.Send("CURSOR AT ROW " + std::to_string(row) + ", COLUMN " + std::to_string(col) +
                  "\r\n");
    else
        wire.Send("?NO ANSWER FROM THE TERMINAL\r\n");
}

namespace {

std::string Gfx(const std::string& text) {
    return "\x10" + text + "\r\n";
}

/// Reads the "W, H" CR answer to the size query; false when none comes in time.
bool ReadLayerSize(Wire& wire, int& w, int& h) {
    std::string reply;
    const int64_t t0 = NowMs();
    while (NowMs() - t0 < 2000) {
        uint8_t b;
        const int r = wire.Receive(b, 50);
        if (r < 0) return false;
        if (r == 1) continue;
        if (b == '\r') break;
        // Past 40 characters bytes are still read but dropped, which bounds the reply while the
        // loop looks for the CR.
        if (reply.size() < 40) reply.push_back(char(b));
    }
    return std::sscanf(reply.c_str(), "%d, %d", &w, &h) == 2 && w > 0 && h > 0;
}

}  // namespace

void Draw(Wire& wire) {
    wire.Send(Gfx("?"));
    int w = 640, h = 384;
    const bool answered = ReadLayerSize(wire, w, h);
    // Everything is laid out on a 640 x 384 plan and scaled to the layer.
    const auto X = [&](int x) { return std::to_string(x * w / 640); };
    // Integer division rounds down: on a 320 x 192 layer the plan point 500,30 becomes 250,15.
    const auto Y = [&](int y) { return std::to_string(y * h / 384); };
    const auto P = [&](int x, int y) { return X(x) + "," + Y(y); };
    std::string s;
    s += Gfx("CLEAR 0,0," + std::to_string(w - 1) + "," + std::to_string(h - 1));
    // Stars.
    s += Gfx("INK 255,255,255,1");
    // The remainders scatter the stars over the top 150 rows, the same way on every run: i = 4
    // lands at 52,134.
    for (int i = 0; i < 40; ++i) s += Gfx("PLOT " + P((i * 173) % 640, (i * 71) % 150));
    // The sun: a circle outline, filled.
    s += Gfx("INK 255,200,0,1");
    // The box from 500,30 to 580,110 has its centre at 540,70, where the fill starts.
    s += Gfx("ARC " + P(500, 30) + "," + P(580, 110) + ",0,360");
    s += Gfx("FILL " + P(540, 70));
    // A rainbow: three half arcs from bearing 270 clockwise to 90, over the top.
    const char* bands[] = {"255,0,0", "0,255,0", "0,96,255"};
    // Each box is 8 units smaller on every side, so the arcs nest: x runs from 60 to 300, then 68
    // to 292, then 76 to 284.
    for (int i = 0; i < 3; ++i)
        s +=
            Gfx("INK " + std::string(bands[i]) + ",4") +
            Gfx("ARC " + P(60 + 8 * i, 90 + 8 * i) + "," + P(300 - 8 * i, 330 - 8 * i) + ",270,90");
    // Ground.
    s += Gfx("INK 0,160,0,3");
    s += Gfx("LINE " + P(0, 300) + "," + P(639, 300));
    // A house: walls and roof outlined with MOVETO/DRAWTO, each filled in its own ink.
    s += Gfx("INK 160,96,32,1");
    s += Gfx("MOVETO " + P(380, 200)) + Gfx("DRAWTO " + P(480, 200)) +
         Gfx("DRAWTO " + P(480, 298)) + Gfx("DRAWTO " + P(380, 298)) + Gfx("DRAWTO " + P(380, 200));
    s += Gfx("FILL " + P(430, 250));
    s += Gfx("INK 200,0,0,1");
    s += Gfx("MOVETO " + P(370, 200)) + Gfx("DRAWTO " + P(430, 150)) +
         Gfx("DRAWTO " + P(490, 200)) + Gfx("DRAWTO " + P(370, 200));
    s += Gfx("FILL " + P(430, 185));
    // A window cut out of the wall: the text behind shows through.
    s += Gfx("CLEAR " + P(400, 220) + "," + P(430, 250));
    // Black ink erases too: a door.
    s += Gfx("INK 0,0,0,6");
    s += Gfx("LINE " + P(455, 260) + "," + P(455, 292));
    if (!wire.Send(s)) return;
    // The stars drift left by scrolling their band of sky.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // The band ends at 490,80, short of the sun's box at x 500 and the rainbow's at y 90, so
        // neither is dragged along.
        if (!wire.Send(Gfx("SCROLL " + P(0, 0) + "," + P(490, 80) + ",-" + X(4) + ",0"))) return;
    }
    wire.Send(answered ? "DRAWN ON A " + std::to_string(w) + " X " + std::to_string(h) +
                             " PIXEL LAYER\r\n"
                       : "?NO SIZE FROM THE TERMINAL, DRAWN FOR 640 X 384\r\n");
}

void Flood(Wire& wire, long rate) {
    rate = std::clamp(rate, 10L, 100000000L);
    std::string chunk;
    long lineNo = 10;
    double allowance = 0;
    int64_t last = NowMs();
    for (;;) {
        uint8_t b;
        // The wait for a key also paces the loop; the key that ends the flood is consumed.
        const int r = wire.Receive(b, 5);
        if (r < 0) return;
        if (r == 0) break;
        const int64_t now = NowMs();
        // Bytes earned since the last pass, fraction carried over: at 11520 a second, 5 ms earn
        // 57.6, so 57 go out and 0.6 stays. The cap, a tenth of a second's worth but at least 100
        // bytes, prevents a long burst after a stall.
        allowance = std::min(allowance + double(rate) * double(now - last) / 1000.0,
                             std::max(double(rate) / 10.0, 100.0));
        last = now;
        // Whole lines are generated, but a send may cut one anywhere; its rest stays in chunk for
        // the next pass.
        while (chunk.size() < size_t(allowance)) {
            chunk += std::to_string(lineNo) + " PRINT \"THE QUICK BROWN FOX JUMPS OVER " +
                     "THE LAZY DOG\"; " + std::to_string(lineNo * 7 % 1000) + "\r\n";
            lineNo += 10;
        }
        const size_t n = size_t(allowance);
        if (!wire.Send(std::string_view(chunk).substr(0, n))) return;
        chunk.erase(0, n);
        allowance -= double(n);
    }
    wire.Send("\r\nBREAK\r\n");
}

}  // namespace fakeboard
