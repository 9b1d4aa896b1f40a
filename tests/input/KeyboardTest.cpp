/*
 * Tests what the keyboard makes of each key and where the bytes go. A Qt press event covers both
 * key down and key press, and a release covers key up; the tests call these handlers together as a
 * stroke or one by one. Connected, the bytes go to the link; offline, they are echoed on the
 * screen in readable form. A running paste, a noticed XMODEM request or an open copy view holds
 * them back. The fake host stands in for the hot keys, which run on key up and may replace the
 * string to be sent.
 */
#include <gtest/gtest.h>

#include <optional>

#include "../TermFixture.h"
#include "input/Keyboard.h"
#include "link/Clock.h"
#include "session/ReceivePump.h"
#include "transfer/Xmodem.h"

using namespace plotwyn;
using plotwyn::test::TermFixture;

namespace {

constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;
constexpr auto kNone = Qt::NoModifier;

// One row of the table of strokes. The expected bytes are a std::string because some keys send
// NUL, which would end a C string early.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    std::string sent;  // what the whole stroke sends while connected
    int lastKey;       // -1: not looked at
};

// Takes the length explicitly, so that a NUL counts as content: B("\0", 1) is one zero byte, where
// a plain conversion would give an empty string.
std::string B(const char* s, size_t n) {
    return std::string(s, n);
}

// The window as the keyboard sees it: a copy view that may be up, and hot keys that count
// their runs and, for Alt+7, may hand back a string to send.
struct FakeInput : InputHost {
    bool CopyViewVisible() const override { return viewShown; }
    void CloseCopyView() override {
        ++closed;
        viewShown = false;
    }
    void RunHotKeys(const KeyData& k, std::string& s) override {
        ++hot;
        // Noted before the reply can overwrite the string, so a test can see what key up had
        // already put there.
        seenBefore = s;
        if (reply && k.Alt && k.Vk() == '7') s = *reply;
    }

    bool viewShown = false;
    int closed = 0, hot = 0;
    /// What the keyboard had to send when the hot keys ran.
    std::string seenBefore;
    // While this is empty, the hot keys leave the keyboard's own bytes alone.
    std::optional<std::string> reply;
};

}  // namespace

class KeyboardTest : public TermFixture {
  protected:
    // The keyboard is declared last because it is built from the watch, the transfer engine and
    // the host above it.
    KeyboardTest() : kb(term, watch, xmodem, &input) {}

    /// One whole stroke: Qt's key press, then its release.
    void Stroke(int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        const KeyData k = KeyData::FromQt(key, mods, text);
        kb.KeyPressEvent(k);
        kb.KeyReleaseEvent(k);
    }

    XmodemWatch watch;
    XmodemEngine xmodem{link};
    FakeInput input;
    Keyboard kb;
};

TEST_F(KeyboardTest, ConnectedStrokesSendTheTableBytes) {
    // Shift and Ctrl make no difference to the cursor and paging keys listed. Ctrl with a letter
    // sends its place in the alphabet, so C gives 3, whether Qt delivers the letter or the control
    // code as text. Shifted function keys have codes of their own from F3 to F10, while Shift+F1
    // and Shift+F11 send nothing. A character that fits Latin-1 goes out as one byte, so the two
    // UTF-8 bytes of the accented e become 0xE9, and the euro sign is dropped.
    const KeyCase cases[] = {
        {"plain A", Qt::Key_A, kNone, "A", "A", 'A'},
        {"shift up", Qt::Key_Up, kShift, "", "\x1b[A", -1},
        {"ctrl home", Qt::Key_Home, kCtrl, "", "\x1b[1~", -1},
        {"page up", Qt::Key_PageUp, kNone, "", "\x1b[5~", -1},
        {"page down", Qt::Key_PageDown, kNone, "", "\x1b[6~", -1},
        {"end", Qt::Key_End, kNone, "", "\x1b[4~", -1},
        {"left", Qt::Key_Left, kNone, "", "\x1b[D", -1},
        {"right", Qt::Key_Right, kNone, "", "\x1b[C", -1},
        {"down", Qt::Key_Down, kNone, "", "\x1b[B", -1},
        {"insert", Qt::Key_Insert, kNone, "", "\x1b[2~", -1},
        {"tab once", Qt::Key_Tab, kNone, "\t", "\t", 9},
        {"shift tab", Qt::Key_Backtab, kShift, "\t", "\t", 9},
        {"delete once", Qt::Key_Delete, kNone, "\x7f", "\x7f", 127},
        {"enter", Qt::Key_Return, kNone, "\r", "\r", 13},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r", 13},
        {"ctrl enter", Qt::Key_Return, kCtrl, "", "\n", 10},
        {"alt enter", Qt::Key_Return, kAlt, "", "\r\n", 255},
        {"ctrl alt enter", Qt::Key_Return, kCtrl | kAlt, "", "\r\n", 255},
        {"backspace", Qt::Key_Backspace, kNone, "\b", "\b", 8},
        {"escape", Qt::Key_Escape, kNone, "\x1b", "\x1b", 27},
        {"ctrl 0", Qt::Key_0, kCtrl, "0", B("\0", 1), 0},
        {"alt 0", Qt::Key_0, kAlt, "0", B("\0", 1), 0},
        {"ctrl c as test tools give it", Qt::Key_C, kCtrl, "c", "\x03", 3},
        {"ctrl c as x11 gives it", Qt::Key_C, kCtrl, "\x03", "\x03", 3},
        {"ctrl shift a", Qt::Key_A, kCtrl | kShift, "A", "\x01", 1},
        {"ctrl [", Qt::Key_BracketLeft, kCtrl, "[", "\x1b", 27},
        {"ctrl /", Qt::Key_Slash, kCtrl, "/", "\x1f", 31},
        {"ctrl shift 2", Qt::Key_At, kCtrl | kShift, "@", B("\0", 1), 0},
        {"f1 on release", Qt::Key_F1, kNone, "", "\x1b[11~", -1},
        {"f5", Qt::Key_F5, kNone, "", "\x1b[15~", -1},
        {"f6", Qt::Key_F6, kNone, "", "\x1b[17~", -1},
        {"f10 swallowed down, sent up", Qt::Key_F10, kNone, "", "\x1b[21~", -1},
        {"f12", Qt::Key_F12, kNone, "", "\x1b[24~", -1},
        {"shift f3", Qt::Key_F3, kShift, "", "\x1b[25~", -1},
        {"shift f10", Qt::Key_F10, kShift, "", "\x1b[34~", -1},
        {"shift f1", Qt::Key_F1, kShift, "", "", -1},
        {"shift f11", Qt::Key_F11, kShift, "", "", -1},
        {"ctrl f5", Qt::Key_F5, kCtrl, "", "", -1},
        {"alt f5", Qt::Key_F5, kAlt, "", "", -1},
        {"alt letter", Qt::Key_A, kAlt, "a", "", -1},
        {"alt comma", Qt::Key_Comma, kAlt, ",", "", -1},
        {"alt full stop", Qt::Key_Period, kAlt, ".", "", -1},
        {"alt space", Qt::Key_Space, kAlt, " ", "", -1},
        {"alt shift 1", Qt::Key_Exclam, kAlt | kShift, "!", "", -1},
        {"alt minus types", Qt::Key_Minus, kAlt, "-", "-", '-'},
        {"ctrl space", Qt::Key_Space, kCtrl, " ", "", -1},
        {"ctrl 1 hot key", Qt::Key_1, kCtrl, "1", "", -1},
        {"ctrl 8 hot key", Qt::Key_8, kCtrl, "8", "", -1},
        {"ctrl 9 hot key", Qt::Key_9, kCtrl, "9", "", -1},
        {"scroll lock", Qt::Key_ScrollLock, kNone, "", "", -1},
        {"latin-1 letter", Qt::Key_Eacute, kNone, "\u00e9", "\xe9", 0xE9},
        {"beyond latin-1", Qt::Key_unknown, kNone, "\u20ac", "", -1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        kb.FormKeyPress(0x55);  // a last key the stroke must replace
        // Throws away the byte that the seeding key press has just sent, or it would be counted
        // with the stroke.
        Sent();
        Stroke(c.key, c.mods, QString::fromUtf8(c.text));
        EXPECT_EQ(Sent(), c.sent);
        // Zero is a real last key, left by the strokes that send NUL, so only negative values skip
        // the check.
        if (c.lastKey >= 0) {
            EXPECT_EQ(kb.LastKey(), c.lastKey);
        }
    }
}

TEST_F(KeyboardTest, EachEventSendsItsOwnPart) {
    // A letter goes on the key press, never on key down.
    const KeyData a = KeyData::FromQt(Qt::Key_A, kNone, "a");
    // False means that key down did not deal with the key; the cursor key further down returns
    // true.
    EXPECT_FALSE(kb.FormKeyDown(a));
    EXPECT_EQ(Sent(), "");
    kb.FormKeyPress('a');
    EXPECT_EQ(Sent(), "a");
    // Function keys wait for the release; an auto-repeat release does not count.
    const KeyData f1 = KeyData::FromQt(Qt::Key_F1, kNone, {});
    kb.KeyPressEvent(f1);
    EXPECT_EQ(Sent(), "");
    // The last argument marks an auto-repeat. Without this distinction, holding F1 would send its
    // sequence again and again.
    kb.KeyReleaseEvent(KeyData::FromQt(Qt::Key_F1, kNone, {}, true));
    EXPECT_EQ(Sent(), "");
    kb.KeyReleaseEvent(f1);
    EXPECT_EQ(Sent(), "\x1b[11~");
    // Cursor keys repeat with their key-down.
    const KeyData up = KeyData::FromQt(Qt::Key_Up, kNone, {}, true);
    EXPECT_TRUE(kb.FormKeyDown(up));
    EXPECT_TRUE(kb.FormKeyDown(up));
    EXPECT_EQ(Sent(), "\x1b[A\x1b[A");
}

TEST_F(KeyboardTest, KeyEventsStampTheTimeButKeyPressesDoNot) {
    // Cleared to zero, so that any stamp shows as a greater value; the second clearing below keeps
    // the key-down stamp from standing in for the key-up one.
    kb.PrimeTimes(0);
    kb.FormKeyPress('x');
    EXPECT_EQ(kb.LastKeyTime(), 0);
    kb.FormKeyDown(KeyData::FromQt(Qt::Key_X, kNone, "x"));
    EXPECT_GT(kb.LastKeyTime(), 0);
    kb.PrimeTimes(0);
    kb.FormKeyUp(KeyData::FromQt(Qt::Key_X, kNone, "x"));
    EXPECT_GT(kb.LastKeyTime(), 0);
}

TEST_F(KeyboardTest, CtrlCRaisesXmodemCancel) {
    EXPECT_FALSE(xmodem.XmodemCancel());
    Stroke(Qt::Key_C, kCtrl, "c");
    EXPECT_TRUE(xmodem.XmodemCancel());
}

TEST_F(KeyboardTest, F11AndF12OpenTheXmodemWatch) {
    for (int key : {Qt::Key_F11, Qt::Key_F12}) {
        // Starts each round from 0, so the 250 must come from the key just struck and not from the
        // round before.
        watch.Open(0);
        Stroke(key, kNone);
        EXPECT_EQ(watch.XmodemWindow(), 250);
    }
    // Drops what the function keys themselves sent, since the check at the end expects nothing at
    // all.
    Sent();
    // With the watch open the start line is noticed; typed keys are then dropped.
    link.RxRing().Push('x');
    for (char c : std::string("XMODEM SEND\r\n")) link.RxRing().Push(uint8_t(c));
    // The bytes only lie in the ring until the pump takes them out and shows them to the watch,
    // which then raises the request.
    PumpReceive(term, watch, TickCount(), 1000);
    EXPECT_TRUE(watch.XmodemSendReq());
    Stroke(Qt::Key_A, kNone, "a");
    Stroke(Qt::Key_Up, kNone);
    EXPECT_EQ(Sent(), "");
}

// Offline, a sequence starting with ESC is shown as the word esc and the rest in quotes, and a
// lone control code as its decimal number in angle brackets, at least two digits wide. Tab, CR LF
// and the bell are carried out instead of being spelled out.
TEST_F(KeyboardTest, OfflineEchoMakesSequencesAndCodesVisible) {
    struct EchoCase {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        const char* shown;
    };
    const EchoCase cases[] = {
        {"up", Qt::Key_Up, kNone, "", " esc\"[A\""},
        {"f1", Qt::Key_F1, kNone, "", " esc\"[11~\""},
        {"ctrl 0", Qt::Key_0, kCtrl, "0", "<00>"},
        {"ctrl b", Qt::Key_B, kCtrl, "b", "<02>"},
        {"escape", Qt::Key_Escape, kNone, "\x1b", "<27>"},
        {"letter", Qt::Key_Q, kShift, "Q", "Q"},
        {"tab moves", Qt::Key_Tab, kNone, "\t", ""},
    };
    link.SetLinkState(LinkOffline);
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the cursor back to row 1 for each case, the row that is compared.
        term.ResetTerminal();
        Stroke(c.key, c.mods, QString::fromUtf8(c.text));
        EXPECT_EQ(Trimmed(1), c.shown);
    }
    // Relies on the tab being the last row of the table: from column 1 it moves to the next stop
    // at column 9.
    EXPECT_EQ(scr().CursorCol(), 9);  // the tab
    EXPECT_EQ(Sent(), "");

    term.ResetTerminal();
    Stroke(Qt::Key_Return, kAlt);  // CR LF moves to the next line
    EXPECT_EQ(scr().CursorRow(), 2);
    EXPECT_EQ(scr().CursorCol(), 1);
    Stroke(Qt::Key_G, kCtrl, "g");
    EXPECT_EQ(scr().BellQueue().load(), 1);

    // The local echo stamps both directions, as though the byte had been sent and received.
    link.SetLastRxTime(0);
    link.SetLastTxTime(0);
    kb.FormKeyPress('z');
    EXPECT_GT(link.LastRxTime(), 0);
    EXPECT_GT(link.LastTxTime(), 0);
}

TEST_F(KeyboardTest, NothingGoesOutWhilePastingOrInTheCopyView) {
    hooks.pasteRunning = true;
    Stroke(Qt::Key_A, kNone, "a");
    Stroke(Qt::Key_F1, kNone);
    // The key is remembered although its byte was dropped.
    EXPECT_EQ(kb.LastKey(), 'a');
    EXPECT_EQ(Sent(), "");
    link.SetLinkState(LinkOffline);
    // A paste also silences the offline echo, not only the link.
    Stroke(Qt::Key_Up, kNone);
    EXPECT_EQ(Trimmed(1), "");
    hooks.pasteRunning = false;

    link.SetLinkState(LinkOnline);
    input.viewShown = true;
    // The strokes during the paste ran the hot keys too, so the count starts afresh here.
    input.hot = 0;
    Stroke(Qt::Key_A, kNone, "a");
    Stroke(Qt::Key_R, kAlt, "r");
    Stroke(Qt::Key_F1, kNone);
    EXPECT_EQ(Sent(), "");
    // With the view open the hot keys are not even called, which is stricter than during a paste,
    // where only the output is held back.
    EXPECT_EQ(input.hot, 0);
    Stroke(Qt::Key_Escape, kNone, "\x1b");
    EXPECT_EQ(input.closed, 1);
    EXPECT_EQ(Sent(), "");  // the closing Escape itself goes nowhere
    Stroke(Qt::Key_R, kAlt, "r");
    EXPECT_EQ(input.hot, 1);
}

TEST_F(KeyboardTest, HotKeysRunAfterTheFunctionKeysAndMaySend) {
    input.reply = "A\r\nB";
    Stroke(Qt::Key_F2, kNone);
    // The F2 sequence was already in the string when the hot keys ran, and it went out unchanged
    // because the reply is meant for Alt+7 alone.
    EXPECT_EQ(input.seenBefore, "\x1b[12~");
    EXPECT_EQ(Sent(), "\x1b[12~");
    Stroke(Qt::Key_7, kAlt, "7");
    EXPECT_EQ(Sent(), "A\r\nB");
    // Offline, a sent string that starts with ESC is framed; a NUL from key-up is not renamed.
    link.SetLinkState(LinkOffline);
    // Had this been fed to the terminal as it stands, it would reset the text attributes and show
    // nothing; the echo must spell it out.
    input.reply = "\x1b[0m";
    Stroke(Qt::Key_7, kAlt, "7");
    EXPECT_EQ(Trimmed(1), " esc\"[0m\"");
}
