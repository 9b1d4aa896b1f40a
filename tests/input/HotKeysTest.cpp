/*
 * Tests the hot keys at two levels. Tables check the plain functions that classify a key, word a
 * duration, decode a control string and lay out the information text. The fixture checks whole
 * strokes: a stroke enters the keyboard, which calls RunHotKeys on the fake host, which passes the
 * key on to the hot keys under test. Results are read from the host's records, the hot keys' own
 * state, the terminal and the link. Reading the sent bytes also empties them, so each check of
 * Sent() covers only what came since the previous one.
 */
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include "../TermFixture.h"
#include "input/HotKeys.h"
#include "input/Keyboard.h"
#include "link/Clock.h"
#include "transfer/Xmodem.h"
#include "transfer/XmodemWatch.h"

using namespace plotwyn;

namespace {

constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;

// Records what the hot keys asked of the window; its copy view may be up, and it runs the
// hot keys for the keyboard.
class FakeHost : public InputHost {
  public:
    bool CopyViewVisible() const override { return copyView; }
    void CloseCopyView() override { copyView = false; }
    // The string is handed on by reference, so whatever the hot keys put into it goes back to the
    // keyboard. This is how the control string of Alt+7 gets sent. Without hot keys attached the
    // string stays as it was.
    void RunHotKeys(const KeyData& key, std::string& s) override {
        if (hot) hot->FormKeyUp(key, s);
    }
    void ShowCommandMenu() override { calls += "menu;"; }
    void PasteFromClipboard() override { calls += "paste;"; }
    void ToggleLogging() override { calls += "log;"; }
    void ConnectOrDisconnect() override { calls += "connect;"; }
    // Answers with the state after the change. It starts out on, so the first Ctrl+1 must report
    // OFF.
    bool ToggleDoubleBuffering() override {
        doubleBuffered = !doubleBuffered;
        return doubleBuffered;
    }
    void ShowVolumeBox(const std::string& caption) override { volumeBox = caption; }
    // The call is logged before the answer is looked at, so a cancelled question counts as asked
    // too. On cancel the text is left untouched.
    bool AskControlString(std::string& text) override {
        calls += "ask;";
        if (!answer) return false;
        text = *answer;
        return true;
    }
    void ShowText(const std::string& text) override { shown.push_back(text); }
    void SetDtr(bool on) override { calls += on ? "dtr+;" : "dtr-;"; }
    void SetRts(bool on) override { calls += on ? "rts+;" : "rts-;"; }
    void SendBreak() override { calls += "break;"; }
    // The paste times lie 2456 ms apart, which the information text must show as 2.4 seconds.
    void FillInfo(InfoFacts& f) override {
        f.FontName = "DejaVu Sans Mono";
        f.FontHeight = 16;
        f.FontSize = 12;
        f.PasteStartTime = 1000;
        f.PasteLastTime = 3456;
    }

    // Not owned. It is set by the fixture, because the hot keys are built after the host and need
    // its address first.
    HotKeys* hot = nullptr;
    bool copyView = false;
    // One log for all calls, each ended by a semicolon, so a single comparison checks order,
    // repeats and absence together.
    std::string calls;
    bool doubleBuffered = true;
    std::string volumeBox;
    // Empty stands for a user who cancels the question.
    std::optional<std::string> answer;
    std::vector<std::string> shown;
};

class HotKeysTest : public test::TermFixture {
  protected:
    // The members are built in the order they are declared, so the host exists before the hot
    // keys, and the watch and the transfer engine before the keyboard that uses them. Keep that
    // order when adding members.
    HotKeysTest() : keys(term, &host), kb(term, watch, xmodem, &host) { host.hot = &keys; }
    /// A whole key stroke through the keyboard handlers.
    void Stroke(int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        const KeyData k = KeyData::FromQt(key, mods, text);
        kb.KeyPressEvent(k);
        kb.KeyReleaseEvent(k);
    }
    // A release with no press before it, for hot keys that act when the key comes up.
    void Release(int key, Qt::KeyboardModifiers mods) {
        kb.KeyReleaseEvent(KeyData::FromQt(key, mods, {}));
    }

    FakeHost host;
    HotKeys keys;
    XmodemWatch watch;
    XmodemEngine xmodem{link};
    Keyboard kb;
};

}  // namespace

// The modifiers decide as much as the key. Scroll Lock works with Ctrl, Alt and Shift all held.
// Alt with a digit or with Up allows Ctrl as well, but Alt+Ctrl+R is no hot key, and Shift spoils
// every other combination listed here. A digit can mean different things by modifier: Ctrl+1 is
// double buffering while Alt+1 raises DTR.
TEST(HotKeyClassify, ExactCombinationsOnly) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        HotKey expected;
    } cases[] = {
        {Qt::Key_ScrollLock, kNone, HotKey::RxHoldToggle},
        {Qt::Key_ScrollLock, kCtrl | kAlt | kShift, HotKey::RxHoldToggle},
        {Qt::Key_A, kAlt, HotKey::RxFlush},
        {Qt::Key_B, kAlt, HotKey::Break},
        {Qt::Key_C, kAlt, HotKey::ClearGraphics},
        {Qt::Key_D, kAlt, HotKey::ClearText},
        {Qt::Key_L, kAlt, HotKey::Logging},
        {Qt::Key_M, kAlt, HotKey::Menu},
        {Qt::Key_P, kAlt, HotKey::Paste},
        {Qt::Key_R, kAlt, HotKey::Reset},
        {Qt::Key_U, kAlt, HotKey::CursorToggle},
        {Qt::Key_Z, kAlt, HotKey::CancelPaste},
        {Qt::Key_Comma, kAlt, HotKey::VolumeDown},
        {Qt::Key_Period, kAlt, HotKey::VolumeUp},
        {Qt::Key_A, kAlt | kShift, HotKey::None},
        {Qt::Key_R, kAlt | kCtrl, HotKey::None},
        {Qt::Key_M, kNone, HotKey::None},
        {Qt::Key_Less, kAlt | kShift, HotKey::None},  // Shift+comma
        {Qt::Key_Up, kAlt, HotKey::ScrollOff},
        {Qt::Key_Up, kAlt | kCtrl, HotKey::ScrollOff},
        {Qt::Key_6, kAlt, HotKey::ScrollOff},
        {Qt::Key_Up, kAlt | kShift, HotKey::None},
        {Qt::Key_Up, kNone, HotKey::None},
        {Qt::Key_1, kAlt, HotKey::DtrOn},
        {Qt::Key_1, kAlt | kCtrl, HotKey::DtrOn},
        {Qt::Key_Exclam, kAlt | kShift, HotKey::None},
        {Qt::Key_2, kAlt, HotKey::DtrOff},
        {Qt::Key_3, kAlt, HotKey::RtsOn},
        {Qt::Key_4, kAlt | kCtrl, HotKey::RtsOff},
        {Qt::Key_5, kAlt, HotKey::None},
        {Qt::Key_7, kAlt, HotKey::ControlString},
        {Qt::Key_8, kAlt | kCtrl, HotKey::RxHoldToggle},
        {Qt::Key_Space, kCtrl, HotKey::Connect},
        {Qt::Key_Space, kCtrl | kShift, HotKey::None},
        {Qt::Key_Space, kAlt, HotKey::None},
        {Qt::Key_1, kCtrl, HotKey::DoubleBuffering},
        {Qt::Key_2, kCtrl, HotKey::LampTest},
        {Qt::Key_8, kCtrl, HotKey::Information},
        {Qt::Key_9, kCtrl, HotKey::Bell},
        {Qt::Key_9, kCtrl | kShift, HotKey::None},
        {Qt::Key_9, kAlt, HotKey::None},
        {Qt::Key_F1, kAlt, HotKey::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyHotKey(KeyData::FromQt(c.key, c.mods, {})), c.expected)
            << "key " << std::hex << c.key << " mods " << c.mods.toInt();
}

// Fractions are cut off, not rounded: 1999 ms is still 1 second. Units after the leading one are
// padded to two digits. For 176461000 ms, two days take 172800000, and the remaining 3661000 make
// 01h 01m 01s. The 400-day case goes beyond 32 bits, so its product is formed in int64_t from the
// start.
TEST(HotKeyText, DurationText) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 ms"},
        {999, "999 ms"},
        {1000, "1 second"},
        {1999, "1 second"},
        {2000, "2 seconds"},
        {59999, "59 seconds"},
        {60000, "1m 00s"},
        {3599999, "59m 59s"},
        {3600000, "1h 00m 00s"},
        {86399999, "23h 59m 59s"},
        {86400000, "1 day, 00h 00m 00s"},
        {176461000, "2 days, 01h 01m 01s"},
        {int64_t(400) * 86400000 + 5000, "400 days, 00h 00m 05s"},
    };
    for (auto [ms, text] : cases) EXPECT_EQ(DurationText(ms), text) << ms;
}

// A slash takes up to three decimal digits, and the value is kept modulo 256: /1234 is code 123,
// an opening brace, followed by a plain 4, and /300 becomes 44, a comma. Two slashes make one, so
// x///7 reads as x, a slash and code 7. A slash followed by neither a digit nor a slash makes the
// whole string invalid.
TEST(HotKeyText, ControlStringDecoding) {
    struct Case {
        const char* in;
        bool ok;
        std::string out;
    } cases[] = {
        {"A/13/10B", true, "A\r\nB"},
        {"//x", true, "/x"},
        {"/1234", true, "{4"},
        {"/300", true, ","},
        {"/0", true, std::string(1, '\0')},
        {"/255/256", true, "\xff" + std::string(1, '\0')},
        {"x///7", true, "x/\a"},
        {"", true, ""},
        {"a/b", false, ""},
        {"abc/", false, ""},
        {"/13/", false, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that a refused string must be seen to clear the output; even the
        // part decoded before the error may not remain, as with /13/.
        std::string out = "stale";
        EXPECT_EQ(DecodeControlString(c.in, out), c.ok) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(HotKeyText, InformationDisplay) {
    InfoFacts f;
    f.FontName = "DejaVu Sans Mono";
    f.FontHeight = 16;
    f.FontSize = 12;
    f.CellWidth = 10;
    f.CellHeight = 19;
    f.BuildDate = "2026/12/15";
    f.BuildTime = "06:30:00";
    const std::string offline = InfoText(f);
    // Compared as a whole, so a connection, paste or device line turning up while offline would
    // fail here.
    EXPECT_EQ(offline,
              "\r      DejaVu Sans Mono      \r      16 pixels   (12 pt)      \r\r"
              "      cell :  10 wide  x  19 high      \r"
              "\r      compiled :      \r      2026/12/15  at  06:30:00      \r"
              "      64-bit mode      \r");

    f.FontHeight = 9;  // a font chosen by points
    f.LinkState = 2;
    // 3723000 ms are 3600 + 120 + 3 seconds, hence 1h 02m 03s below.
    f.ConnectedMs = 3723000;
    f.RxAgoMs = 1500;
    f.TxAgoMs = 20;
    f.PasteStartTime = 1000;
    // 3456 - 1000 = 2456 ms, shown as 2.4 because the tenths are cut off, not rounded up to 2.5.
    f.PasteLastTime = 3456;
    f.TtyName = "/dev/pts/3";
    const std::string online = InfoText(f);
    EXPECT_NE(online.find("      12 points   (9 px)      \r"), std::string::npos);
    EXPECT_NE(online.find("\r\r      cell"), std::string::npos);
    EXPECT_NE(online.find("19 high      \r\r      connected for 1h 02m 03s      \r"
                          "      last RxD was 1 second ago      \r"
                          "      last TxD was 20 ms ago      \r\r"
                          "      last paste took 2.4 seconds      \r"
                          "\r      TTYname :  /dev/pts/3      \r\r      compiled"),
              std::string::npos)
        << online;

    // The end now lies before the start, and the difference of -1000 must not show as a negative
    // time.
    f.PasteLastTime = 0;  // a paste that never ended reads as 0
    EXPECT_NE(InfoText(f).find("last paste took 0.0 seconds"), std::string::npos);

    // An assertion that stops the test, since the next line reads the character at index 4.
    ASSERT_EQ(BuildDateText().size(), 10u);
    EXPECT_EQ(BuildDateText()[4], '/');
    EXPECT_EQ(BuildTimeText().size(), 8u);
}

// The bar has 20 places of 5 percent each, and a part step is not drawn: 57 gives 11 strokes and 9
// dashes. At the ends the step is cut short, so 3 goes to 0 and 98 to 100.
TEST_F(HotKeysTest, VolumeKeysStepByFiveWithinRangeAndRingOnce) {
    struct Case {
        int start, key, end;
        const char* box;
    } cases[] = {
        {50, Qt::Key_Comma, 45, "BELL volume:\r|||||||||-----------"},
        {3, Qt::Key_Comma, 0, "BELL volume:\r--------------------"},
        {0, Qt::Key_Comma, 0, "BELL volume:\r--------------------"},
        {98, Qt::Key_Period, 100, "BELL volume:\r||||||||||||||||||||"},
        {100, Qt::Key_Period, 100, "BELL volume:\r||||||||||||||||||||"},
        {52, Qt::Key_Period, 57, "BELL volume:\r|||||||||||---------"},
    };
    for (const Case& c : cases) {
        keys.SetBellVolume(uint8_t(c.start));
        // Seven rings are already waiting, so ending at 1 shows that a volume key sets the queue
        // instead of adding to it. Holding the key down therefore cannot pile up rings.
        scr().BellQueue().store(7);
        Stroke(c.key, kAlt);
        EXPECT_EQ(keys.BellVolume(), c.end);
        EXPECT_EQ(host.volumeBox, c.box);
        EXPECT_EQ(scr().BellQueue(), 1);
    }
    EXPECT_EQ(Sent(), "");
}

TEST_F(HotKeysTest, HoldScrollOffAndLineControls) {
    keys.SetRxHold(true);
    Stroke(Qt::Key_Up, kAlt);
    EXPECT_FALSE(keys.ScrollOff());  // held display: no scroll-off
    // Scroll Lock toggles the hold on its release alone, whatever modifiers are down.
    Release(Qt::Key_ScrollLock, kShift | kCtrl);
    EXPECT_FALSE(keys.RxHold());
    Stroke(Qt::Key_Up, kAlt);
    EXPECT_TRUE(keys.ScrollOff());
    Stroke(Qt::Key_8, kAlt | kCtrl);
    EXPECT_TRUE(keys.RxHold());

    // The line controls need a connection: the same five keys leave the log empty offline, and
    // online each reaches the host once, in the order struck.
    link.SetLinkState(LinkOffline);
    for (int k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_B}) Stroke(k, kAlt);
    EXPECT_EQ(host.calls, "");
    link.SetLinkState(LinkOnline);
    for (int k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_B}) Stroke(k, kAlt);
    EXPECT_EQ(host.calls, "dtr+;dtr-;rts+;rts-;break;");
    EXPECT_EQ(Sent(), "");  // none of them types anything
}

TEST_F(HotKeysTest, ScreenCommands) {
    // Leaves text in row 1, the cursor in row 5 and a plotted point, so each clearing key can be
    // seen to spare what belongs to the others.
    Feed("hello\x1b[5;7H\x10PLOT 3,3\r");
    ASSERT_TRUE(term.Graphics().Visible);
    Stroke(Qt::Key_D, kAlt);
    EXPECT_EQ(Trimmed(1), "");
    EXPECT_EQ(scr().CursorRow(), 5);  // clearing the text leaves the cursor
    EXPECT_TRUE(term.Graphics().Visible);
    Stroke(Qt::Key_C, kAlt);
    EXPECT_FALSE(term.Graphics().Visible);
    // Clearing must wipe the pixels as well as hide the layer, or the old drawing would come back
    // with the next plot.
    EXPECT_EQ(term.Graphics().PixelAt(3, 3), 0u);

    Stroke(Qt::Key_U, kAlt);
    EXPECT_FALSE(scr().CursorEnabled());
    Stroke(Qt::Key_U, kAlt);
    EXPECT_TRUE(scr().CursorEnabled());

    // Turns on mouse reporting and writes in row 5, where the cursor was left, so that the reset
    // has a mode, a text and a cursor position to undo.
    Feed("\x1b[?1000hxyz");
    Stroke(Qt::Key_R, kAlt);
    EXPECT_EQ(Trimmed(5), "");
    EXPECT_EQ(term.Esc().MouseMode(), 0);
    EXPECT_EQ(scr().CursorRow(), 1);

    // Put straight into the ring and not pumped, so the byte is still waiting when Alt+A throws it
    // away.
    link.RxRing().Push('q');
    Stroke(Qt::Key_A, kAlt);
    EXPECT_EQ(link.RxRing().Used(), 0);

    Stroke(Qt::Key_9, kCtrl);
    Stroke(Qt::Key_9, kCtrl);
    // Unlike the volume keys, Ctrl+9 adds a ring with each stroke.
    EXPECT_EQ(scr().BellQueue(), 2);
    EXPECT_EQ(Sent(), "");
}

TEST_F(HotKeysTest, PasteLoggingMenuAndConnectGoToTheirOwners) {
    Stroke(Qt::Key_Z, kAlt);  // no paste running: nothing to cancel
    EXPECT_FALSE(hooks.pasteRunning);
    // The paste is cancelled through the terminal's hooks and not through the host, so Alt+Z
    // leaves no entry in the call log below.
    hooks.pasteRunning = true;
    Stroke(Qt::Key_Z, kAlt);
    EXPECT_FALSE(hooks.pasteRunning);
    Stroke(Qt::Key_P, kAlt);
    Stroke(Qt::Key_L, kAlt);
    Stroke(Qt::Key_M, kAlt);
    Stroke(Qt::Key_Space, kCtrl);
    EXPECT_EQ(host.calls, "paste;log;menu;connect;");
    EXPECT_EQ(Sent(), "");
}

TEST_F(HotKeysTest, MessagesOfTheCtrlGroup) {
    Stroke(Qt::Key_1, kCtrl);
    Stroke(Qt::Key_1, kCtrl);
    Stroke(Qt::Key_2, kCtrl);
    EXPECT_TRUE(keys.LampTest());
    Stroke(Qt::Key_2, kCtrl);
    EXPECT_FALSE(keys.LampTest());
    const std::vector<std::string> expected = {
        "\r      Double Buffering is OFF      \r", "\r      Double Buffering is ON      \r",
        "\r      lamp test is ON      \r", "\r      lamp test is OFF      \r"};
    EXPECT_EQ(host.shown, expected);
    // Ctrl+1, 2 and 8 would otherwise type 1, NUL and DEL to the board.
    EXPECT_EQ(Sent(), "");

    host.shown.clear();
    link.SetLinkState(LinkOffline);
    Stroke(Qt::Key_8, kCtrl);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_NE(host.shown[0].find("16 pixels   (12 pt)"), std::string::npos);
    EXPECT_EQ(host.shown[0].find("connected for"), std::string::npos);
    EXPECT_EQ(host.shown[0].find("TTYname"), std::string::npos);
    EXPECT_NE(host.shown[0].find("compiled"), std::string::npos);

    // Online, the device name comes from the open descriptor.
    int master = -1, slave = -1;
    // A pseudo-terminal gives the link a real terminal descriptor, for which ttyname() can supply
    // a name to compare with.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    link.SetPortHandle(slave);
    link.SetLinkState(LinkOnline);
    // 61000 ms back gives 1m 01s, as long as the stroke is handled within the next second.
    link.SetConnectTime(TickCount() - 61000);
    Stroke(Qt::Key_8, kCtrl);
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_NE(host.shown[1].find("connected for 1m 01s"), std::string::npos);
    EXPECT_NE(host.shown[1].find("last paste took 2.4 seconds"), std::string::npos);
    EXPECT_NE(host.shown[1].find(std::string("TTYname :  ") + ttyname(slave)), std::string::npos);
    // Taken from the link before the descriptor is closed, so the link does not go on holding a
    // number that the system may give to another file.
    link.SetPortHandle(-1);
    close(slave);
    close(master);
}

TEST_F(HotKeysTest, ControlStringIsSentOrEchoedOrRefused) {
    host.answer = "A/13/10B";
    Release(Qt::Key_7, kAlt);
    EXPECT_EQ(Sent(), "A\r\nB");

    host.answer = "a/b";
    Release(Qt::Key_7, kAlt);
    EXPECT_EQ(Sent(), "");
    // A string that cannot be decoded sends nothing, not even its valid start, and leaves error 16
    // pending.
    EXPECT_EQ(link.TakePendingError().Number, 16);

    host.answer.reset();  // cancelled
    Release(Qt::Key_7, kAlt);
    EXPECT_EQ(Sent(), "");

    // Offline the bytes are shown instead.
    link.SetLinkState(LinkOffline);
    // Code 33 is the exclamation mark.
    host.answer = "hi/33";
    Release(Qt::Key_7, kAlt);
    EXPECT_EQ(Trimmed(1), "hi!");
    // Four questions for four strokes: the refused and the cancelled one were asked as well.
    EXPECT_EQ(host.calls, "ask;ask;ask;ask;");
}

TEST_F(HotKeysTest, CopyViewTakesOnlyEnterAndEscape) {
    // Alt+R would normally reset the terminal and wipe the text, so the word still standing proves
    // that the key was held back. The same key works again once Escape has closed the view.
    host.copyView = true;
    Feed("keep");
    Stroke(Qt::Key_R, kAlt);
    Stroke(Qt::Key_A, kNone, "a");
    EXPECT_EQ(Trimmed(1), "keep");
    EXPECT_EQ(Sent(), "");
    Stroke(Qt::Key_Escape, kNone, "\x1b");
    EXPECT_FALSE(host.copyView);
    EXPECT_EQ(Sent(), "");  // the closing key reaches nobody
    Stroke(Qt::Key_R, kAlt);
    EXPECT_EQ(Trimmed(1), "");
}
