/*
 * Checks how DLE-led graphics commands are picked out of the incoming byte stream, through two
 * routes. Some tests push bytes one at a time into GfxFeed and compare what it hands on as text:
 * nothing for an accepted command, the whole input for a rejected or overlong one. Others use Feed
 * to drive the terminal and then look at pixels, replies, screen rows or diagnostics. Number
 * conversion is tested by itself through GfxNumber. State such as layer visibility and ink
 * outlives a command, so tests that need a clean start call ResetTerminal between steps.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "../TermFixture.h"
#include "graphics/GfxInterpreter.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

using namespace plotwyn;
using plotwyn::test::TermFixture;

namespace {

// Kept apart from the text that follows because a hex escape swallows every hex digit after it:
// "\x10CLEAR" would read the C as part of the escape.
const std::string kDle = "\x10";
constexpr QRgb kRed = 0xFFFF0000;

}  // namespace

class GfxInterpreterTest : public TermFixture {
  protected:
    /// Feeds bytes straight into GfxFeed and returns everything handed on.
    std::string Out(std::string_view bytes) {
        // GfxFeed gives back an empty piece while it withholds a command, then the whole of it at
        // once if it is refused, so joining the pieces shows exactly what reaches the text side.
        std::string out;
        for (char c : bytes) out += TerminalAccess::GfxOf(term).GfxFeed(uint8_t(c));
        return out;
    }
    QRgb Px(int x, int y) const { return term.Graphics().PixelAt(x, y); }
};

TEST_F(GfxInterpreterTest, ParsesOrRejectsWhole) {
    struct Case {
        std::string input;
        bool ok;
    };
    // A sign may follow the keyword directly, so "PLOT-5,7" parses, but a digit may not, so
    // "PLOT5,7" fails. Runs of mixed separators count as one, and both the argument count and the
    // number syntax must be right.
    const std::vector<Case> cases = {
        {"\x10"
         "CLEAR 0,0,639,383\r",
         true},
        {"\x10"
         "line 10, 20 ,30;40\r",
         true},
        {"\x10"
         "L\t10 20 30 40\r",
         true},
        {"\x10"
         "Line;;10,,20  30\t\t40 ;\r",
         true},
        {"\x10"
         "PLOT-5,7\r",
         true},
        {"\x10"
         "PLOT+5,-7\r",
         true},
        {"\x10"
         "p 1e1,+2.5\r",
         true},
        {"\x10"
         "?\r",
         true},
        {"\x10"
         "SCROLL 0,0,9,9,1,1\r",
         true},
        {"\x10"
         "ARC 0 0 9 9 0 90\r",
         true},
        {"\x10"
         "\r",
         false},
        {"\x10"
         "  ,;\r",
         false},
        {"\x10"
         "CLEAR\r",
         false},
        {"\x10"
         "PLOT 1,2,3\r",
         false},
        {"\x10"
         "PLOT 1\r",
         false},
        {"\x10"
         "? 1\r",
         false},
        {"\x10"
         "PLOT5,7\r",
         false},
        {"\x10"
         "X 1\r",
         false},
        {"\x10"
         "B 1,2\r",
         false},
        {"\x10"
         "PLOTS 1,2\r",
         false},
        {"\x10"
         "-5,7\r",
         false},
        {"\x10"
         "PLOT 1,x\r",
         false},
        {"\x10"
         "PLOT 1,0x10\r",
         false},
        {"\x10"
         "PLOT 1,1.5.2\r",
         false},
        {"\x10"
         "PLOT 1,+-2\r",
         false},
        {"\x10"
         "PLOT 1,nan\r",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(1));
        // Hides the layer again; otherwise an earlier accepted command would leave Visible set and
        // spoil the check for a rejected one.
        term.ResetTerminal();
        const std::string out = Out(c.input);
        EXPECT_EQ(out, c.ok ? "" : c.input);
        EXPECT_EQ(term.Graphics().Visible, c.ok);  // only a good command shows the layer
        EXPECT_FALSE(term.Gfx().GfxCollecting());
        EXPECT_TRUE(term.Gfx().GfxSwallowLF());
        EXPECT_EQ(Out("\nA"), "A");  // the LF after the CR is dropped either way
    }
}

TEST_F(GfxInterpreterTest, ArgumentsAreReadAsTheyAre) {
    // The first two plots land off the layer, at x -5 and at y -3. The third truncates to (10, 3),
    // and 4294967301 is 2^32 + 5, which leaves column 5.
    Feed(kDle + "PLOT-5,7\r" + kDle + "PLOT 10.9,-3.7\r" + kDle + "PLOT 10.9,3.7\r" + kDle +
         "PLOT 4294967301,8\r");
    EXPECT_EQ(Px(10, 3), kRed);
    EXPECT_EQ(Px(5, 8), kRed);  // only the low 32 bits count
    // A DLE inside a command separates like a space.
    Feed(kDle +
         "PLOT\x10"
         "20\x10"
         "21\r");
    EXPECT_EQ(Px(20, 21), kRed);
}

TEST(GfxNumberTest, Conversions) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Fractions are cut toward zero and the result wraps to 32 bits: 2147483648 is 2^31, which
    // becomes INT32_MIN. Saturating at the largest 64-bit value leaves 32 one bits, hence -1; the
    // smallest leaves 32 zero bits, hence 0.
    const Case cases[] = {
        {"0", true, 0},
        {"-0.9", true, 0},
        {"12.99", true, 12},
        {"-12.99", true, -12},
        {"+7", true, 7},
        {"1e3", true, 1000},
        {"2.5E1", true, 25},
        {".5", true, 0},
        {"5.", true, 5},
        {"4294967296", true, 0},
        {"-4294967297", true, -1},
        {"2147483648", true, INT32_MIN},
        // Beyond the 64-bit range the value saturates, then keeps its low 32 bits.
        {"1e30", true, -1},
        {"-1e30", true, 0},
        {"1e400", true, -1},
        {"-1e400", true, 0},
        {"1e-400", true, 0},
        {"inf", true, -1},
        {"-infinity", true, 0},
        {"nan", false, 0},
        {"", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"1,5", false, 0},
        {"0x1p3", false, 0},
        {"1e", false, 0},
        {"++1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that no case expects, so a success that forgot to store its result would
        // be noticed.
        int32_t v = 12345;
        EXPECT_EQ(GfxNumber(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(GfxNumberTest, DecimalPointInACommaLocale) {
    // A locale whose decimal separator is a comma; built on the spot when none is installed.
    locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t(0));
    std::string dir;
    if (!comma) {
        // mkdtemp overwrites the six X characters in place, so the string must be writable and
        // must end in them.
        dir = (std::filesystem::temp_directory_path() / "plotwyn-locale-XXXXXX").string();
        if (!mkdtemp(dir.data())) GTEST_SKIP() << "no temporary directory";
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            const char* old = std::getenv("LOCPATH");
            // Copied before setenv, which may invalidate the pointer from getenv. Afterwards old
            // only tells whether the variable was set at all.
            const std::string saved = old ? old : "";
            setenv("LOCPATH", dir.c_str(), 1);
#ifdef __SANITIZE_ADDRESS__
            __lsan_disable();  // the C library keeps the parsed LOCPATH for good
#endif
            comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t(0));
#ifdef __SANITIZE_ADDRESS__
            __lsan_enable();
#endif
            if (old)
                setenv("LOCPATH", saved.c_str(), 1);
            else
                unsetenv("LOCPATH");
        }
    }
    if (!comma) {
        if (!dir.empty()) std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no comma locale could be made";
    }
    // Switches the locale for this thread alone. The checks below are EXPECT, not ASSERT, so a
    // failure still reaches the lines that restore the old locale, which must happen before comma
    // is freed.
    const locale_t previous = uselocale(comma);
    EXPECT_EQ(std::strtod("10.9", nullptr), 10.0);  // the locale is in force
    int32_t v = 0;
    EXPECT_TRUE(GfxNumber("10.9", v));
    EXPECT_EQ(v, 10);
    EXPECT_TRUE(GfxNumber("-3.99e1", v));
    EXPECT_EQ(v, -39);
    uselocale(previous);
    freelocale(comma);
    if (!dir.empty()) std::filesystem::remove_all(dir);
}

TEST_F(GfxInterpreterTest, CollectingWithholdsTextUntilCrOrOverflow) {
    EXPECT_EQ(Out("ab"), "ab");
    EXPECT_EQ(Out("\x10"
                  "hello world"),
              "");
    EXPECT_TRUE(term.Gfx().GfxCollecting());
    EXPECT_EQ(Out("\r"),
              "\x10"
              "hello world\r");

    // 250 bytes with the CR is still a command; the 251st byte overflows whatever it is.
    std::string exact =
        "\x10"
        "PLOT 1,2";
    // The command so far is 9 bytes, so 240 spaces bring it to 249 and the CR makes 250. Trailing
    // separators do not affect parsing.
    exact += std::string(249 - exact.size(), ' ') + "\r";
    ASSERT_EQ(exact.size(), 250u);
    EXPECT_EQ(Out(exact), "");
    EXPECT_EQ(Out("\n"), "");

    const std::string longer = "\x10" + std::string(250, 'A');
    std::string out;
    for (char c : longer) {
        const std::string_view piece = TerminalAccess::GfxOf(term).GfxFeed(uint8_t(c));
        // A second non-empty piece would fail here: the overflow must release everything in one
        // go, on the 251st byte.
        if (!piece.empty()) {
            EXPECT_TRUE(out.empty());
        }
        out += piece;
    }
    EXPECT_EQ(out, longer);
    EXPECT_FALSE(term.Gfx().GfxCollecting());
    EXPECT_FALSE(term.Gfx().GfxSwallowLF());  // overflow on a byte that is not CR
    EXPECT_EQ(Out("\n"), "\n");

    // DLE, 249 letters and CR make 251 bytes, so the CR itself overflows. The text is released,
    // yet the following LF is still to be swallowed.
    std::string crOverflow = "\x10" + std::string(249, 'B') + "\r";
    EXPECT_EQ(Out(crOverflow), crOverflow);
    EXPECT_TRUE(term.Gfx().GfxSwallowLF());
}

TEST_F(GfxInterpreterTest, RejectedCommandShowsAsText) {
    // The refused command's CR takes effect on the screen too, so "cd" overwrites "ab". The DLE
    // takes up no column.
    Feed("ab" + kDle + "PLOT 1,2,3\r\ncd");
    EXPECT_EQ(Trimmed(1), "cdPLOT 1,2,3");  // CR went back to column 1, the LF was dropped
    EXPECT_EQ(scr().CursorRow(), 1);
}

TEST_F(GfxInterpreterTest, QueryRepliesOnlyWhileConnectedAndNotPasting) {
    Feed(kDle + "?\r\n");
    EXPECT_EQ(Sent(), "800, 456\r");
    EXPECT_TRUE(term.Graphics().Visible);

    // Clears Visible, so the check below proves that the offline query showed the layer by itself.
    term.ResetTerminal();
    link.SetLinkState(LinkOffline);
    Feed(kDle + "?\r");
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(term.Graphics().Visible);  // still a good command

    link.SetLinkState(LinkOnline);
    hooks.pasteRunning = true;
    Feed(kDle + "?\r");
    EXPECT_EQ(Sent(), "");
}

TEST_F(GfxInterpreterTest, DiagnosticsLines) {
    Feed(kDle + "PLOT 1,2\r");
    EXPECT_EQ(hooks.diag, "");
    link.SetDiagMode(Diagnostics::Sequences);
    // The last command has no CR: with its DLE it is 251 bytes long, and the overflow alone
    // produces its FAIL line.
    Feed(kDle + "PLOT 1,2\r" + kDle + "PLOT 1\r" + kDle + std::string(250, 'x'));
    EXPECT_EQ(hooks.diag,
              "PASS: <DLE>PLOT 1,2\n"
              "\x1b[41mFAIL: <DLE>PLOT 1\x1b[0m\n"
              "\x1b[41mFAIL: <DLE>" +
                  std::string(250, 'x') + "\x1b[0m\n");
    // The board's control bytes inside a line are shown by name, never passed to the console.
    hooks.diag.clear();
    // Control bytes between keyword and number act as separators, so the first command passes. The
    // refused second one goes on as text, where its ESC ] earns a FAIL line of its own, listed
    // before the command's.
    Feed(kDle + "PLOT\x07\x01" + "1,2\r" + kDle + "INK\x1b]52;c;eA==\x07\x9b\r");
    EXPECT_EQ(hooks.diag,
              "PASS: <DLE>PLOT<BEL><0x01>1,2\n"
              "\x1b[41mFAIL: <ESC>]\x1b[0m\n"
              "\x1b[41mFAIL: <DLE>INK<ESC>]52;c;eA==<BEL><0x9B>\x1b[0m\n");
}

class GfxInterpreterBigTest : public TermFixture {
  protected:
    // The reply grows with the text grid at 10 by 19 pixels a cell: 160 columns give 1600 and 60
    // rows give 1140.
    GfxInterpreterBigTest() : TermFixture(160, 60) {}
};

TEST_F(GfxInterpreterBigTest, QueryAt160By60) {
    Feed("\x10?\r");
    EXPECT_EQ(Sent(), "1600, 1140\r");
}

TEST_F(GfxInterpreterTest, RandomCommandStreamsStayWellBehaved) {
    // Commands with extreme, malformed and ordinary arguments, in split and broken framing.
    const char* keys[] = {"CLEAR",  "INK",    "LINE", "PLOT", "ARC", "FILL", "MOVETO",
                          "DRAWTO", "SCROLL", "?",    "l",    "a",   "Q",    ""};
    const char* args[] = {"0",    "1",   "-1",  "17",  "399",         "2147483647", "-2147483648",
                          "1e30", "nan", "inf", "3.7", "99999999999", "-0",         "x",
                          "",     "+5",  "255", "800", "456",         "-300"};
    const char* seps[] = {",", " ", ";", "\t", ", ", "\x10", "-"};
    // The fixed seed repeats the same stream on every run, so a failure can be reproduced.
    std::mt19937 rng(99);
    // The table is taken by reference to keep its array type; passed by value it would decay to a
    // pointer and the sizeof division would give a wrong count.
    auto pick = [&](const auto& table) {
        return table[rng() % (sizeof(table) / sizeof(table[0]))];
    };
    std::string stream;
    for (int n = 0; n < 2000; ++n) {
        stream += "\x10";
        stream += pick(keys);
        const int count = int(rng() % 8);
        for (int i = 0; i < count; ++i) {
            stream += pick(seps);
            stream += pick(args);
        }
        switch (rng() % 10) {
            case 0:
                break;  // no CR: runs into the next command
            case 1:
                stream += "\n";
                break;
            case 2:
                // Up to 259 letters with no CR, enough to push some commands over the length limit
                // in mid-stream.
                stream += std::string(size_t(rng() % 260), 'z');
                break;
            default:
                stream += "\r\n";
                break;
        }
        if (rng() % 4 == 0) stream += "text\r\n";
    }
    Feed(stream);
    // Ends whatever command the random stream left open, so that collecting must be over at the
    // next check.
    Feed("\r\n");
    EXPECT_FALSE(term.Gfx().GfxCollecting());
    EXPECT_LE(term.Gfx().GfxLength(), GfxInterpreter::kMaxCommand);
    // Still interpreting after all that.
    Feed(
        "\x10"
        "CLEAR 0,0,799,455\r\x10"
        "INK 0,255,0,1\r\x10"
        "PLOT 7,7\r");
    EXPECT_EQ(Px(7, 7), 0xFF00FF00u);
}
