// The real window on a pseudo-terminal: the test plays the board on the master side, the
// window opens the slave path as its serial device and runs its own timers and serial thread.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <mutex>
#include <thread>
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "app/ConnectDialog.h"
#include "app/MainWindow.h"
#include "tests/app/TestDialogs.h"
#include "link/Link.h"
#include "session/CommandLine.h"
#include "settings/Config.h"
#include "settings/Options.h"
#include "tests/serial/PtyBoard.h"
#include "terminal/TerminalAccess.h"

using namespace plotwyn;
using plotwyn::test::PtyBoard;
namespace fs = std::filesystem;

namespace {

// Generous: two cores shared with other builds can stall any step for a while.
constexpr int Deadline = 5000;

using RawBoard = plotwyn::test::RawPtyBoard;

class EndToEndTest : public ::testing::Test {
  protected:
    EndToEndTest() {
        fs::remove(ConfigFile());
        fs::remove(OptionsFileFor(ConfigFile()));
        // A dialog nobody expected would block the test for good: cancel it and count it.
        guard.setInterval(50);
        QObject::connect(&guard, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || expectDialog) return;
            ++unexpectedDialogs;
            dialog->done(2);
        });
        guard.start();
        StartWindow();
    }
    ~EndToEndTest() override {
        StopWindow();
        fs::remove(ConfigFile());
        fs::remove(OptionsFileFor(ConfigFile()));
        EXPECT_EQ(unexpectedDialogs, 0);
    }

    /// A window as the program makes it with `args` on its command line, serial thread
    /// included, shown and activated (timers on); reports counted.
    void StartWindow(const std::vector<std::string>& args = {}) {
        dialogs.ShowMessage = [this](const std::string& m) { messages.push_back(m); };
        dialogs.ShowReport = [this](const std::string& text) { reports.push_back(text); };
        form = std::make_unique<TForm1>(&dialogs);
        ASSERT_TRUE(form->Station().StartSerialThread());
        const CommandLine line = ParseCommandLine(args);
        EXPECT_EQ(line.Error, "");
        form->UseCommandLine(line);
        form->show();
        form->ApplicationActivate();
    }
    void StopWindow() {
        if (!form) return;
        form->close();
        form.reset();
    }

    Link& link() { return form->Station().Sess().SerialLink(); }
    Screen& scr() { return TerminalAccess::ScreenOf(form->Station().Sess().Term()); }
    bool Online() { return link().LinkState() == LinkOnline; }
    /// Runs the event loop (ticks, reports, key handling) until `done` holds.
    template <class F>
    bool Until(F done) {
        return QTest::qWaitFor(done, Deadline);
    }
    void CtrlSpace() { QTest::keyClick(form.get(), Qt::Key_Space, Qt::ControlModifier); }
    /// Presets the last port so Ctrl+Space connects without asking.
    void KnowPort(const std::string& path) {
        link().SetLastPortName(path);
        link().SetLastBaudRate(115200);
        link().SetLastPortLine("8-N-1");
    }
    /// Whatever the board has received so far (waits briefly for stragglers).
    static std::string Drain(PtyBoard& board) { return board.Receive(size_t(-1), 50); }

    QTimer guard;
    bool expectDialog = false;
    int unexpectedDialogs = 0;
    test::TestDialogs dialogs;
    std::unique_ptr<TForm1> form;
    std::vector<std::string> reports;
    std::vector<std::string> messages;
};

TEST_F(EndToEndTest, TypedKeysReachTheBoardAsTheirBytes) {
    RawBoard board;
    KnowPort(board.path);
    CtrlSpace();
    ASSERT_TRUE(Online());
    EXPECT_EQ(Drain(board), "");  // Ctrl+Space itself sends nothing

    const struct {
        const char* name;
        Qt::Key key;
        char ascii;  // when set, typed as this character
        Qt::KeyboardModifiers mods;
        std::string bytes;
    } keys[] = {
        {"A", Qt::Key_A, 'A', Qt::NoModifier, "A"},
        {"Enter", Qt::Key_Return, 0, Qt::NoModifier, "\r"},
        {"Up", Qt::Key_Up, 0, Qt::NoModifier, "\x1b[A"},
        {"Ctrl+C", Qt::Key_C, 0, Qt::ControlModifier, "\x03"},
        {"F5", Qt::Key_F5, 0, Qt::NoModifier, "\x1b[15~"},
    };
    for (const auto& k : keys) {
        if (k.ascii)
            QTest::keyClick(form.get(), k.ascii, k.mods);
        else
            QTest::keyClick(form.get(), k.key, k.mods);
        EXPECT_EQ(board.Receive(k.bytes.size(), Deadline), k.bytes) << k.name;
    }
    EXPECT_EQ(Drain(board), "");
    EXPECT_TRUE(reports.empty());
}

TEST_F(EndToEndTest, BoardOutputReachesTheScreenAndTheGraphicsLayer) {
    RawBoard board;
    KnowPort(board.path);
    CtrlSpace();
    ASSERT_TRUE(Online());

    // Clear, home, a line, then a character placed by cursor address.
    board.Send("\x1b[2J\x1b[HREADY\r\n\x1b[5;10HX");
    ASSERT_TRUE(Until([&] { return scr().ScreenTextAt(10, 5) == 'X'; }));
    EXPECT_EQ(scr().ScreenTextRow(1).substr(0, 6), "READY ");
    EXPECT_EQ(scr().ScreenTextAt(1, 2), ' ');
    EXPECT_EQ(scr().CursorRow(), 5);
    EXPECT_EQ(scr().CursorCol(), 11);

    // A line on the graphics layer, and the size query answered to the board.
    GfxLayer& gfx = TerminalAccess::GfxLayerOf(form->Station().Sess().Term());
    ASSERT_FALSE(gfx.Visible);
    board.Send("\x10INK 0,255,0,1\r\x10LINE 0,0,100,100\r\x10?\r");
    ASSERT_TRUE(Until([&] { return gfx.Visible; }));
    EXPECT_EQ(gfx.PixelAt(50, 50), GfxLayer::StoredColour(0x00FF00));
    EXPECT_EQ(gfx.PixelAt(50, 60), 0u);  // off the line: see-through
    const std::string size =
        std::to_string(gfx.GfxWidth()) + ", " + std::to_string(gfx.GfxHeight()) + "\r";
    EXPECT_EQ(board.Receive(size.size(), Deadline), size);
    // The commands left nothing on the text screen.
    EXPECT_EQ(scr().ScreenTextRow(5).find_first_not_of(' ', 10), std::string::npos);
    EXPECT_TRUE(reports.empty());
}

namespace {

/// Reads everything the window sends, as it comes, on a thread of its own: a board that reads.
class Reader {
  public:
    explicit Reader(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~Reader() {
        stop_ = true;
        thread_.join();
    }
    std::string Got() {
        std::lock_guard<std::mutex> lock(lock_);
        return got_;
    }
    size_t Size() {
        std::lock_guard<std::mutex> lock(lock_);
        return got_.size();
    }

  private:
    void Run() {
        char buf[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(lock_);
            got_.append(buf, size_t(n));
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string got_;
    std::thread thread_;
};

}  // namespace

// A board that reads all the time writes a burst of requests in one write: every answer comes
// back, in order, however many there are.
TEST_F(EndToEndTest, EveryAnswerToABurstReachesABoardThatReads) {
    RawBoard board;
    KnowPort(board.path);
    CtrlSpace();
    ASSERT_TRUE(Online());
    const GfxLayer& gfx = form->Station().Sess().Term().Graphics();
    const std::string size =
        std::to_string(gfx.GfxWidth()) + ", " + std::to_string(gfx.GfxHeight()) + "\r";
    const std::string home = "\x1b[H";
    const struct {
        const char* name;
        std::string request;
        int count;
        std::string answer;
    } cases[] = {
        {"ESC [ 6 n x 1", "\x1b[6n", 1, "\x1b[1;1R"},
        {"ESC [ 6 n x 20", "\x1b[6n", 20, "\x1b[1;1R"},
        {"ESC [ 6 n x 300", "\x1b[6n", 300, "\x1b[1;1R"},
        {"ENQ x 100", "\x05", 100, "\x06"},
        {"graphics query x 100", "\x10?\r", 100, size},
        {"text, ESC [ 6 n, ENQ x 100", "a line of text\r\x1b[6n\x05", 100, "\x1b[1;1R\x06"},
    };
    Reader reader(board.master);
    std::string want;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string burst = home, answers;
        for (int i = 0; i < c.count; ++i) {
            burst += c.request;
            answers += c.answer;
        }
        want += answers;
        board.Send(burst);
        ASSERT_TRUE(Until([&] { return reader.Size() >= want.size(); })) << reader.Size();
        QTest::qWait(50);
        ASSERT_EQ(reader.Got(), want);
    }
    EXPECT_EQ(link().RepliesDropped(), 0);
    EXPECT_TRUE(reports.empty());
}

// The replay tool answers a capture as the live window answers the same bytes to a board that
// reads: a thousand requests between text, line ends and cursor moves.
TEST_F(EndToEndTest, ReplaySentIsWhatABoardThatReadsGetsFromTheWindow) {
    std::mt19937 rng(29);
    const std::vector<std::string> pieces = {"PRINT X\r\n", "text ",       "\r\n",       "\x1b[2J",
                                             "\x1b[12;40H", "\x1b[24;80H", "\x1b[31mred"};
    // From home: the window starts with its hint on the screen.
    std::string stream = "\x1b[H";
    for (int requests = 0; requests < 1000;) {
        stream += pieces[rng() % pieces.size()];
        const int n = int(rng() % 4);
        for (int i = 0; i < n && requests < 1000; ++i, ++requests)
            stream += rng() % 2 ? "\x1b[6n" : "\x05";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string in = dir.filePath("capture.bin").toStdString();
    const std::string out = dir.filePath("sent.bin").toStdString();
    std::ofstream(in, std::ios::binary) << stream;
    const std::string command =
        std::string(PLOTWYN_REPLAY) + " --cols " + std::to_string(scr().Columns()) + " --rows " +
        std::to_string(scr().Rows()) + " --sent " + out + " " + in + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream sentFile(out, std::ios::binary);
    const std::string replayed((std::istreambuf_iterator<char>(sentFile)), {});
    ASSERT_GT(replayed.size(), 1000u);

    RawBoard board;
    KnowPort(board.path);
    CtrlSpace();
    ASSERT_TRUE(Online());
    Reader reader(board.master);
    board.Send(stream);
    ASSERT_TRUE(Until([&] { return reader.Size() >= replayed.size(); })) << reader.Size();
    QTest::qWait(100);
    const std::string got = reader.Got();
    const auto diff = std::mismatch(got.begin(), got.end(), replayed.begin(), replayed.end());
    EXPECT_TRUE(got == replayed) << "first difference at byte " << (diff.first - got.begin())
                                 << " of " << got.size() << " and " << replayed.size();
}

// A board that never reads: the window keeps ticking, the receive stops behind the reply that
// waits, replies are dropped and counted after 200 ms each without room, and once the board
// reads, the answers flow again: every request is answered or counted.
TEST_F(EndToEndTest, ABoardThatNeverReadsCostsAnswersNotTheWindow) {
    RawBoard board;
    KnowPort(board.path);
    CtrlSpace();
    ASSERT_TRUE(Online());
    // Far more answers than the pseudo-terminal (64 KiB) and the queue hold.
    const int count = 100000;
    board.Send(std::string(size_t(count), '\x05'));
    ASSERT_TRUE(Until([&] { return link().RepliesDropped() >= 2; }));
    EXPECT_TRUE(form->Station().Sess().ReplyHeld());
    EXPECT_GT(link().RxRing().Used(), 0);
    const int64_t runs = form->Ticks().TickRuns();
    QTest::qWait(300);
    EXPECT_GT(form->Ticks().TickRuns(), runs + 5);  // still ticking
    Reader reader(board.master);
    // Generous: under a sanitizer each of the answers costs many times its usual time.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return int64_t(reader.Size()) + link().RepliesDropped() >= count; }, 30000));
    QTest::qWait(50);
    EXPECT_EQ(int64_t(reader.Size()) + link().RepliesDropped(), count);
    EXPECT_EQ(reader.Got().find_first_not_of('\x06'), std::string::npos);
    EXPECT_FALSE(form->Station().Sess().ReplyHeld());
    EXPECT_TRUE(reports.empty());
}

TEST_F(EndToEndTest, BoardGoneClosesThePortWithOneReportThenReconnects) {
    // The window knows the board by a stable name, as a udev link names an adapter.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = dir.filePath("ttyBOARD").toStdString();
    auto board = std::make_unique<RawBoard>();
    fs::create_symlink(board->path, name);
    KnowPort(name);
    CtrlSpace();
    ASSERT_TRUE(Online());

    board->CloseMaster();
    ASSERT_TRUE(Until([&] { return !reports.empty(); }));
    EXPECT_EQ(link().LinkState(), LinkOffline);
    EXPECT_EQ(link().PortHandle(), -1);
    EXPECT_NE(reports[0].find(name), std::string::npos) << reports[0];
    // Give the error timer a few more turns: the same loss is never reported twice.
    QTest::qWait(1000);
    EXPECT_EQ(reports.size(), 1u);

    // The board comes back under the same name; Ctrl+Space connects without asking.
    board = std::make_unique<RawBoard>();
    fs::remove(name);
    fs::create_symlink(board->path, name);
    CtrlSpace();
    ASSERT_TRUE(Online());
    QTest::keyClick(form.get(), 'B');
    EXPECT_EQ(board->Receive(1, Deadline), "B");
    board->Send("\x1b[HOK");
    EXPECT_TRUE(Until([&] { return scr().ScreenTextRow(1).substr(0, 2) == "OK"; }));
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(EndToEndTest, CtrlSpaceTogglesAndTheLastPortOutlivesARestart) {
    RawBoard board;
    KnowPort(board.path);
    CtrlSpace();
    ASSERT_TRUE(Online());
    CtrlSpace();
    EXPECT_FALSE(Online());
    EXPECT_EQ(link().PortHandle(), -1);
    QTest::keyClick(form.get(), 'Z');  // offline: echoed locally, never sent
    CtrlSpace();
    ASSERT_TRUE(Online());
    QTest::keyClick(form.get(), 'C');
    EXPECT_EQ(board.Receive(1, Deadline), "C");

    StopWindow();
    Settings saved;
    ASSERT_TRUE(LoadConfig(saved, ConfigFile()));
    EXPECT_EQ(saved.LastPortName, board.path);
    EXPECT_EQ(saved.LastBaudRate, 115200);

    StartWindow();
    EXPECT_EQ(link().LastPortName(), board.path);
    CtrlSpace();
    ASSERT_TRUE(Online());
    board.Send("\x1b[HAGAIN");
    EXPECT_TRUE(Until([&] { return scr().ScreenTextRow(1).substr(0, 5) == "AGAIN"; }));
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(EndToEndTest, WithoutALastPortCtrlSpaceAsksAndTheTypedPathConnects) {
    RawBoard board;
    expectDialog = true;
    bool asked = false;
    // Play the user at the dialog once it is up: tick "edit", type the path, OK.
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TForm3*>(QApplication::activeModalWidget());
        if (!dialog) return;
        user.stop();
        asked = true;
        dialog->CtrlHeld = [] { return false; };  // the Ctrl of Ctrl+Space is still down here
        QTest::mouseClick(dialog->CheckBox1, Qt::LeftButton);
        QLineEdit* edit = dialog->ComboBox1->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(board.path));
        QTest::mouseClick(dialog->Button2, Qt::LeftButton);
    });
    user.start();
    CtrlSpace();
    user.stop();
    EXPECT_TRUE(asked);
    ASSERT_TRUE(Online());
    EXPECT_EQ(link().LastPortName(), board.path);
    QTest::keyClick(form.get(), 'D');
    EXPECT_EQ(board.Receive(1, Deadline), "D");
}

TEST_F(EndToEndTest, APortOnTheCommandLineIsConnectedAtTheFirstActivation) {
    RawBoard board;
    StopWindow();
    // (8-N-1: a pseudo-terminal refuses a second setting of 7-bit parity frames.)
    StartWindow({board.path, "--baud", "921600", "--line", "8n1"});
    ASSERT_TRUE(Online());
    EXPECT_EQ(link().PortName(), board.path);
    EXPECT_EQ(link().BaudRate(), 921600);
    EXPECT_EQ(link().PortLine(), "8-N-1");
    EXPECT_EQ(link().LastPortName(), board.path);
    board.Send("\x1b[HHELLO");
    EXPECT_TRUE(Until([&] { return scr().ScreenTextRow(1).substr(0, 5) == "HELLO"; }));
    QTest::keyClick(form.get(), 'K');
    EXPECT_EQ(board.Receive(1, Deadline), "K");

    // Remembered: the next start without arguments connects with Ctrl+Space, same settings.
    StopWindow();
    StartWindow();
    EXPECT_FALSE(Online());
    CtrlSpace();
    ASSERT_TRUE(Online());
    EXPECT_EQ(link().BaudRate(), 921600);

    // A port that is not there: the report Ctrl+Space would give, and no dialog.
    StopWindow();
    StartWindow({"/dev/plotwyn-no-such-port"});
    EXPECT_FALSE(Online());
    ASSERT_TRUE(Until([&] { return !reports.empty(); }));
    EXPECT_NE(reports[0].find("Failed to open serial port:"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("/dev/plotwyn-no-such-port"), std::string::npos) << reports[0];
}

// The board goes away and comes back under the same name: the window waits (saying so in its
// caption), tries nothing while the name is missing, reports no failed automatic open, and
// reconnects with the same settings. A board that drops off again at once ends the wait with
// one message instead of looping.
TEST_F(EndToEndTest, ReconnectWaitsForTheBoardAndDoesNotLoopOnOneThatDropsWhenOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = dir.filePath("ttyBOARD").toStdString();
    auto board = std::make_unique<RawBoard>();
    fs::create_symlink(board->path, name);
    StopWindow();
    StartWindow({name, "--baud", "230400", "--reconnect"});
    ASSERT_TRUE(Online());
    EXPECT_TRUE(form->PopupMenu1().Item("MenuReconnect")->isChecked());

    auto unplug = [&] {
        board->CloseMaster();
        fs::remove(name);
    };
    auto plugIn = [&](const std::string& target) {
        fs::remove(name);
        fs::create_symlink(target, name);
    };

    unplug();
    ASSERT_TRUE(Until([&] { return form->Station().Sess().Reconnect().Waiting(); }));
    EXPECT_FALSE(Online());
    EXPECT_TRUE(Until([&] { return form->windowTitle().startsWith("waiting for "); }))
        << form->windowTitle().toStdString();
    ASSERT_TRUE(Until([&] { return !reports.empty(); }));  // the loss, reported as before
    const size_t lossReports = reports.size();

    // Something that is not a serial port appears under the name: its open fails, quietly.
    const std::string notAPort = dir.filePath("capture.bin").toStdString();
    std::ofstream(notAPort) << "x";
    plugIn(notAPort);
    QTest::qWait(1000);
    EXPECT_FALSE(Online());
    EXPECT_TRUE(form->Station().Sess().Reconnect().Waiting());
    EXPECT_EQ(reports.size(), lossReports);

    board = std::make_unique<RawBoard>();
    plugIn(board->path);
    ASSERT_TRUE(Until([&] { return Online(); }));
    EXPECT_EQ(link().PortName(), name);
    EXPECT_EQ(link().BaudRate(), 230400);
    EXPECT_TRUE(Until([&] { return !form->windowTitle().startsWith("waiting"); }));
    QTest::keyClick(form.get(), 'R');
    EXPECT_EQ(board->Receive(1, Deadline), "R");
    EXPECT_TRUE(messages.empty());

    // Now the board resets on being opened: gone again at once.
    unplug();
    ASSERT_TRUE(Until([&] { return !messages.empty(); }));
    EXPECT_NE(messages[0].find("went away again"), std::string::npos) << messages[0];
    EXPECT_FALSE(form->Station().Sess().Reconnect().Waiting());
    board = std::make_unique<RawBoard>();
    plugIn(board->path);
    QTest::qWait(1500);
    EXPECT_FALSE(Online()) << "no loop";
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(form->Station().Sess().Reconnect().Reconnects(), 1);

    // Ctrl+Space connects by hand; lost again, Ctrl+Space while waiting stops the wait.
    CtrlSpace();
    ASSERT_TRUE(Online());
    unplug();
    ASSERT_TRUE(Until([&] { return form->Station().Sess().Reconnect().Waiting(); }));
    CtrlSpace();
    EXPECT_FALSE(form->Station().Sess().Reconnect().Waiting());
    board = std::make_unique<RawBoard>();
    plugIn(board->path);
    QTest::qWait(1000);
    EXPECT_FALSE(Online());
}

}  // namespace
