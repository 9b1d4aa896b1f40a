// Transfers, paste and logging through the real window, against the simulated board on a
// pseudo-terminal: F11 and F12 start the board's XMODEM commands, the window's Timer3 runs them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/MainWindow.h"
#include "tests/app/TestDialogs.h"
#include "link/Link.h"
#include "settings/Config.h"
#include "transfer/TextPrep.h"
#include "tests/FileText.h"
#include "tests/serial/PtyBoard.h"
#include "tests/transfer/XmodemBytes.h"

using namespace plotwyn;
using plotwyn::test::ReadFile;
namespace fs = std::filesystem;

namespace {

// Upper limit in milliseconds for one wait. The waits end as soon as their condition holds, so a
// generous value costs time only on failure.
constexpr int Deadline = 15000;

/// The simulated board, started with `options`, reachable through a link in `dir`.
class FakeBoard {
  public:
    // The path is set before the fork, so parent and child agree on it, and the running count
    // gives each board of a test a link of its own.
    FakeBoard(const fs::path& dir, std::vector<std::string> options) {
        path = (dir / ("ttyFAKE" + std::to_string(++count_))).string();
        pid_ = ::fork();
        if (pid_ == 0) {
            // The board's own output goes to /dev/null, away from the test's report.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<std::string> args = {PLOTWYN_FAKEBOARD, "--link", path};
            args.insert(args.end(), options.begin(), options.end());
            // These pointers lead into the strings of `args`, which must not change from here on.
            // execv needs the closing null pointer.
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // The board runs as a process of its own, so the link appears some time after the fork. Up
        // to 500 waits of 10 ms allow it 5 seconds.
        for (int i = 0; i < 500 && !fs::exists(path); ++i) ::usleep(10000);
    }
    ~FakeBoard() {
        // A failed fork leaves -1 here, and kill(-1) would signal every process the user may
        // reach. The waitpid afterwards reaps the board so that no zombie is left.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string path;

  private:
    pid_t pid_ = -1;
    static inline int count_ = 0;
};

using RawPty = plotwyn::test::RawPtyBoard;

// Each test gets a real window with its serial thread running, and the dialogs are answered from
// `files`. The tests press keys and wait with qWaitFor, which keeps the event loop turning; the
// window's timers would stand still in a plain sleep.
class TransferEndToEndTest : public ::testing::Test {
  protected:
    TransferEndToEndTest() {
        // Process number and test name together keep test runs side by side out of each other's
        // directory.
        dir = fs::temp_directory_path() /
              ("transfer-e2e-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // Settings left by an earlier run would otherwise be there when the window is made.
        fs::remove(ConfigFile());
        guard.setInterval(50);
        // A modal dialog nobody answers would hold the test for good. This timer still fires
        // inside the dialog's own event loop, closes it and counts it; the destructor expects the
        // count to be 0.
        QObject::connect(&guard, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++unexpectedDialogs;
                d->done(0);
            }
        });
        guard.start();
        dialogs.ShowMessage = [this](const std::string& m) { messages.push_back(m); };
        dialogs.ShowReport = [this](const std::string& text) { reports.push_back(text); };
        dialogs.FileAnswer = [this](FileDialogKind kind) -> std::optional<std::string> {
            // Noted before the lookup, so a request that ends as a cancel is recorded too.
            asked.push_back(kind);
            auto it = files.find(kind);
            // A kind with no entry is a cancelled dialog.
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
        form = std::make_unique<TForm1>(&dialogs);
        EXPECT_TRUE(form->Station().StartSerialThread());
        form->show();
        form->ApplicationActivate();
    }
    ~TransferEndToEndTest() override {
        // The window goes first, and only then the settings file and the directory, so that
        // nothing it still writes while closing is left behind.
        form->close();
        form.reset();
        fs::remove(ConfigFile());
        fs::remove_all(dir);
        EXPECT_EQ(unexpectedDialogs, 0);
    }

    void Connect(const FakeBoard& board) {
        Link& link = form->Station().Sess().SerialLink();
        // Ctrl+Space opens the port last used, so name, speed and format must be in place before
        // the key.
        link.SetLastPortName(board.path);
        link.SetLastBaudRate(115200);
        link.SetLastPortLine("8-N-1");
        QTest::keyClick(form.get(), Qt::Key_Space, Qt::ControlModifier);
        ASSERT_EQ(link.LinkState(), LinkOnline);
        // Opening the port discarded the board's greeting: ask it for its commands. The test
        // goes on once the whole list and the prompt after it are in, with the board quiet: a
        // key that opens the XMODEM watch would otherwise have the list's tail to get through
        // first, which a slow run (a sanitizer, a busy machine) cannot always do in time.
        Type("HELP\r");
        ASSERT_TRUE(ScreenShows("COMMANDS:"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return AtPromptAfterTheList(); }, Deadline));
    }
    bool AtPromptAfterTheList() {
        const Screen& s = form->Station().Sess().Term().TextScreen();
        const int32_t row = s.CursorRow();
        // Screen rows count from 1, so row 1 has no row above it to look at. The list has ended
        // when its last line stands directly above the prompt the cursor is on.
        return row > 1 && s.ScreenTextRow(row).rfind("> ", 0) == 0 &&
               s.ScreenTextRow(row - 1).find("(OR PRESS F12)") != std::string::npos;
    }
    std::string ScreenText() {
        const Screen& s = form->Station().Sess().Term().TextScreen();
        std::string all;
        // Each row ends in a line feed, so a search finds a text only where it stands within one
        // row.
        for (int r = 1; r <= s.Rows(); ++r) all += s.ScreenTextRow(r) + "\n";
        return all;
    }
    bool ScreenShows(const std::string& text, int ms = Deadline) {
        return QTest::qWaitFor([&] { return ScreenText().find(text) != std::string::npos; }, ms);
    }
    void Type(const std::string& s) {
        for (char c : s) {
            if (c == '\r')
                QTest::keyClick(form.get(), Qt::Key_Return);
            else
                QTest::keyClick(form.get(), c);
        }
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(form.get(), key, mods);
    }
    bool TransferDone() {
        return QTest::qWaitFor(
            [&] {
                // Both must have cleared: the session's transfer request and the watch's own
                // request.
                return !form->Station().Sess().TransferRequested() &&
                       !form->Station().Sess().Watch().XmodemReq();
            },
            Deadline);
    }

    fs::path dir;
    QTimer guard;
    int unexpectedDialogs = 0;
    test::TestDialogs dialogs;
    // Declared after `dialogs`, to which the window holds a pointer, so the window is also
    // destroyed first.
    std::unique_ptr<TForm1> form;
    std::vector<std::string> messages, reports;
    // What the file dialog answers, by kind; a test may change an entry between two transfers.
    std::map<FileDialogKind, std::string> files;
    std::vector<FileDialogKind> asked;
};

using Kind = FileDialogKind;

TEST_F(TransferEndToEndTest, UploadWithF11ThenBackUpWithF12) {
    FakeBoard board(dir, {});
    Connect(board);
    const std::string program = "10 PRINT \"HELLO\"   \r\n20 GOTO 10\n\n";
    std::ofstream(dir / "up.bas", std::ios::binary) << program;
    files[Kind::XmodemLoad] = (dir / "up.bas").string();
    files[Kind::XmodemSave] = (dir / "down.bas").string();

    Key(Qt::Key_F11);
    // Counted after preparation: the three trailing spaces and the last blank line go and each
    // line ends in one CR, so 16 + 1 + 10 + 1 gives 28 bytes.
    ASSERT_TRUE(ScreenShows("LOADED 28 BYTES"));
    ASSERT_TRUE(TransferDone());
    EXPECT_NE(ScreenText().find("wait..."), std::string::npos);

    Key(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(dir / "down.bas"); }, Deadline));
    ASSERT_TRUE(TransferDone());
    // The board kept the prepared text; it came back without its padding, with CR LF added.
    EXPECT_EQ(ReadFile(dir / "down.bas"), "10 PRINT \"HELLO\"\r20 GOTO 10\r\r\n");
    // One question for each transfer, in the order of the keys.
    EXPECT_EQ(asked, (std::vector<Kind>{Kind::XmodemLoad, Kind::XmodemSave}));
    EXPECT_TRUE(messages.empty());
}

// F12 against a board that ends the file before any block: the screen says no data came, no
// save is asked for, and the backup named for the save stays as it was. A program the board
// holds empty still comes as one block of padding, and saves as an empty line.
TEST_F(TransferEndToEndTest, F12SavesNothingWhenTheBoardSendsNoData) {
    const std::string backup = plotwyn::test::BackupProgram();
    std::ofstream(dir / "backup.bas", std::ios::binary) << backup;
    files[Kind::XmodemSave] = (dir / "backup.bas").string();
    for (const auto& c : plotwyn::test::NoDataEndings()) {
        SCOPED_TRACE(c.Name);
        // Every round waits for the same line, so one left on the screen from the round before
        // would satisfy the wait too early.
        form->Station().Sess().Term().ResetTerminal();
        RawPty board;
        Link& link = form->Station().Sess().SerialLink();
        link.SetLastPortName(board.path);
        link.SetLastBaudRate(115200);
        link.SetLastPortLine("8-N-1");
        Key(Qt::Key_Space, Qt::ControlModifier);
        ASSERT_EQ(link.LinkState(), LinkOnline);
        // The board's side, while the window runs: F12's sequence starts its SEND command.
        bool played = false;
        // Receive blocks, so the board's side needs its own thread while this one keeps the
        // window's event loop running.
        std::thread play([&] {
            if (board.Receive(5, 5000) != "\x1b[24~") return;
            board.Send("XMODEM SEND\r\n");
            for (const std::string& answer : c.Answers) {
                // 0x15 is NAK, by which the receiver asks for a block or for the answer again;
                // each prepared answer waits for one.
                if (board.Receive(1, 5000) != "\x15") return;
                board.Send(answer);
            }
            played = board.Receive(1, 5000) == "\x06";  // the EOT answered
        });
        Key(Qt::Key_F12);
        // The result is kept and checked only after the join: leaving the scope with the thread
        // still joinable would end the program, and `played` may be read only once the thread is
        // done.
        const bool shown = ScreenShows("** the board sent no data, nothing saved **");
        play.join();
        EXPECT_TRUE(shown) << ScreenText();
        EXPECT_TRUE(played);
        ASSERT_TRUE(TransferDone());
        EXPECT_TRUE(asked.empty());
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(ReadFile(dir / "backup.bas") == backup);
        // Frees the link, so that the next round can open its new board's port.
        Key(Qt::Key_Space, Qt::ControlModifier);  // disconnect
        ASSERT_NE(link.LinkState(), LinkOnline);
    }

    form->Station().Sess().Term().ResetTerminal();
    FakeBoard empty(dir, {});
    Connect(empty);
    Type("NEW\r");
    files[Kind::XmodemSave] = (dir / "empty.bas").string();
    Key(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(dir / "empty.bas"); }, Deadline));
    ASSERT_TRUE(TransferDone());
    // Without its padding the block holds nothing, so only the added CR LF is left.
    EXPECT_EQ(ReadFile(dir / "empty.bas"), "\r\n");
    EXPECT_EQ(ScreenText().find("no data"), std::string::npos);
}

TEST_F(TransferEndToEndTest, ACorruptedAndARepeatedBlockAreMended) {
    // The first download, from a board without faults, is the reference for the second. The inner
    // scope ends that board before the faulty one starts.
    files[Kind::XmodemSave] = (dir / "clean.bas").string();
    {
        FakeBoard clean(dir, {});
        Connect(clean);
        Key(Qt::Key_F12);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(dir / "clean.bas"); }, Deadline));
        ASSERT_TRUE(TransferDone());
        QTest::keyClick(form.get(), Qt::Key_Space, Qt::ControlModifier);  // disconnect
    }
    files[Kind::XmodemSave] = (dir / "mended.bas").string();
    FakeBoard faulty(dir, {"--xmodem-corrupt", "2", "--xmodem-repeat", "1"});
    Connect(faulty);
    Key(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(dir / "mended.bas"); }, Deadline));
    ASSERT_TRUE(TransferDone());
    const std::string clean = ReadFile(dir / "clean.bas");
    EXPECT_GT(clean.size(), 256u);  // three blocks: the repeat and the corruption both happen
    // The repeated block must be dropped and the damaged one fetched again; either slip would
    // change the length or the content.
    EXPECT_EQ(ReadFile(dir / "mended.bas"), clean);
    EXPECT_EQ(ScreenText().find("timeout error"), std::string::npos);
}

TEST_F(TransferEndToEndTest, ABoardAnsweringNakEndsTheUploadWithTheTimeoutLine) {
    FakeBoard board(dir, {"--xmodem-nak"});
    Connect(board);
    std::ofstream(dir / "up.bas") << "10 PRINT 1\n";
    files[Kind::XmodemLoad] = (dir / "up.bas").string();
    Key(Qt::Key_F11);
    ASSERT_TRUE(ScreenShows("** timeout error **"));
    ASSERT_TRUE(TransferDone());
}

TEST_F(TransferEndToEndTest, CtrlCCancelsBothWays) {
    FakeBoard board(dir, {});
    Connect(board);
    std::string big;
    // Lines of 127 to 129 bytes, 25690 in all, make about 200 blocks of 128 bytes, so there is
    // plenty left to cancel after block 3.
    for (int i = 0; i < 200; ++i) big += std::to_string(i) + " REM " + std::string(120, 'x') + "\n";
    std::ofstream(dir / "big.bas") << big;
    files[Kind::XmodemLoad] = (dir / "big.bas").string();
    files[Kind::XmodemSave] = (dir / "never.bas").string();
    // The board gets a program long enough to stop in the middle of.
    Key(Qt::Key_F11);
    ASSERT_TRUE(ScreenShows("LOADED"));
    ASSERT_TRUE(TransferDone());

    // Ctrl+C once a few blocks have gone, typed while the transfer waits for the board.
    bool armed = false, pressed = false;
    QTimer presser;
    presser.setInterval(5);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        // `armed` holds the key back during the first upload, which has to finish, and `pressed`
        // makes it a single press for each transfer.
        if (armed && !pressed && form->Station().Sess().Xmodem().BlockNumber >= 3) {
            pressed = true;
            QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
        }
    });
    presser.start();

    // The finished upload leaves its block count behind; without this reset the key would be
    // pressed before the download has sent anything.
    form->Station().Sess().Xmodem().BlockNumber = 0;
    armed = true;
    Key(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed; }, Deadline));
    ASSERT_TRUE(TransferDone());
    EXPECT_FALSE(fs::exists(dir / "never.bas"));

    // The presser fires only from the event loop, which does not run between these two lines, so
    // it never sees the cleared flag with the old count.
    pressed = false;
    form->Station().Sess().Xmodem().BlockNumber = 0;
    Key(Qt::Key_F11);
    ASSERT_TRUE(ScreenShows("?XMODEM CANCELLED"));
    ASSERT_TRUE(TransferDone());
    EXPECT_TRUE(pressed);
    // No save dialog for the cancelled download.
    EXPECT_EQ(asked, (std::vector<Kind>{Kind::XmodemLoad, Kind::XmodemLoad}));
}

TEST_F(TransferEndToEndTest, PasteGoesByLineAtThePromptAndByCharacterInTheEditor) {
    FakeBoard board(dir, {});
    Connect(board);
    Type("NEW\r");
    QApplication::clipboard()->setText("10 PRINT \"ONE\"  \r\n20 PRINT \"TWO\"\r\n\r\n");
    form->StartPaste(false);
    ASSERT_TRUE(form->Station().Sess().Paste().Running());
    // The status row counts what is left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Status()->Label7->isHidden(); }, Deadline));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !form->Station().Sess().Paste().Running(); }, Deadline));
    // The editor redraws with escape sequences: the pasted lines go a character at a time.
    Type("EDIT\r");
    ASSERT_TRUE(ScreenShows("EDIT: CTRL+Z OR F1 LEAVES"));
    // The closing 0x1A is Ctrl+Z, which leaves the editor, so the paste itself brings the board
    // back to its prompt.
    std::ofstream(dir / "more.bas", std::ios::binary) << "30 PRINT \"THREE\"\n\x1a";
    files[Kind::PasteOpen] = (dir / "more.bas").string();
    form->StartPaste(true);
    ASSERT_TRUE(form->Station().Sess().Paste().Running());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !form->Station().Sess().Paste().Running(); }, Deadline));
    // Two lines from the clipboard and one from the file: both pastes arrived, and the blank line
    // added none.
    ASSERT_TRUE(ScreenShows("PROGRAM HAS 3 LINES"));
    Type("LIST\r");
    ASSERT_TRUE(ScreenShows("30 PRINT \"THREE\""));
    EXPECT_NE(ScreenText().find("10 PRINT \"ONE\""), std::string::npos) << ScreenText();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Status()->Label7->isHidden(); }, Deadline));
}

TEST_F(TransferEndToEndTest, DisconnectingEndsAPaste) {
    FakeBoard board(dir, {});
    Connect(board);
    std::string lots;
    // 2000 lines keep the paste busy long enough to be cut off in the middle.
    for (int i = 0; i < 2000; ++i) lots += std::to_string(i) + " REM PASTED\r\n";
    QApplication::clipboard()->setText(QString::fromLatin1(lots.c_str()));
    form->StartPaste(false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->Station().Sess().Paste().PastePos() > 50; }, Deadline));
    QTest::keyClick(form.get(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !form->Station().Sess().Paste().Running(); }, Deadline));
    QTest::keyClick(form.get(), Qt::Key_Space, Qt::ControlModifier);
    // Gives a paste that wrongly carried on some time to show itself.
    QTest::qWait(200);
    EXPECT_FALSE(form->Station().Sess().Paste().Running()) << "reconnecting does not resume it";
}

TEST_F(TransferEndToEndTest, LoggingRecordsWhatIsPrintedAndStopsOnAFullDisk) {
    FakeBoard board(dir, {});
    Connect(board);
    files[Kind::LogSave] = (dir / "session.txt").string();
    form->StartLogging();
    ASSERT_TRUE(form->Station().Sess().Log().LogActive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Status()->Label6->isHidden(); }, Deadline));
    Type("COLOURS\r");
    ASSERT_TRUE(ScreenShows("BOLD YELLOW ON BLUE"));
    // Logging ends before the file is read, so that the whole log is there to compare.
    form->StopLogging();
    const std::string log = ReadFile(dir / "session.txt");
    EXPECT_NE(log.find("COLOURS\r\nBLACK RED GREEN"), std::string::npos) << log;
    // The colours reach the screen as escape sequences, but the log keeps only the text.
    EXPECT_EQ(log.find('\x1b'), std::string::npos);

    // A full disk, stood for by a file-size limit (a device such as /dev/full is no log).
    files[Kind::LogSave] = (dir / "full.txt").string();
    form->StartLogging();
    ASSERT_TRUE(form->Station().Sess().Log().LogActive);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error the logging can act on.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit drops to 16 bytes, which the HELP list soon exceeds. The hard limit
    // stays, since an ordinary process could not raise it again afterwards.
    const rlimit small{16, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Type("HELP\r");
    // The result is kept until limit and handler are restored, because the limit holds for every
    // file this process writes, a redirected test report included.
    const bool stopped =
        QTest::qWaitFor([&] { return form->Status()->Label6->isHidden(); }, Deadline);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(form->Station().Sess().Log().LogActive);
    // The logging stops without a report box; the hidden label is what shows it.
    EXPECT_TRUE(reports.empty());
}

}  // namespace
