// The transfer engine against a board played inside the link's event handling, on a virtual
// clock: every step of both directions, the failures and the receiver's checks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "transfer/XmodemWatch.h"
#include "tests/transfer/FakeLine.h"
#include "tests/transfer/FakeXmodemHost.h"
#include "tests/transfer/XmodemBytes.h"
#include "transfer/TextPrep.h"
#include "transfer/Xmodem.h"
#include "tests/FileText.h"

using namespace plotwyn;
using plotwyn::test::FakeLine;
using plotwyn::test::ReadFile;
using plotwyn::test::WriteFile;
namespace fs = std::filesystem;

namespace {

std::string Block(uint8_t number, std::string_view data128, int checksumDelta = 0) {
    return plotwyn::test::XmodemBlock(number, data128, checksumDelta);
}

/// The board's receiver: answers CAN with ACK, the start command with NAK, each block with
/// ACK (or NAK while `nakBlocks`), and records what came.
struct BoardReceiver {
    bool answerCan = true;
    bool answerStart = true;
    bool nakBlocks = false;
    std::vector<std::string> blocks;
    bool eot = false;
    bool can = false;
    int cansSeen = 0;
    std::string buf;

    void operator()(FakeLine& line) {
        buf += line.fresh;
        line.fresh.clear();
        for (;;) {
            if (buf.empty()) return;
            const uint8_t b = uint8_t(buf[0]);
            if (b == XCan) {
                buf.erase(0, 1);
                if (++cansSeen == 1 && answerCan) line.Reply("\x06");
                if (cansSeen > 1) can = true;
            } else if (buf.rfind("XMODEM RECEIVE\r", 0) == 0) {
                buf.erase(0, 15);
                if (answerStart) line.Reply("\x15");
            } else if (b == XSoh) {
                if (buf.size() < 132) return;
                blocks.push_back(buf.substr(0, 132));
                buf.erase(0, 132);
                line.Reply(nakBlocks ? "\x15" : "\x06");
            } else if (b == XEot) {
                buf.erase(0, 1);
                eot = true;
            } else {
                buf.erase(0, 1);
            }
        }
    }
};

/// The board's sender: starts on the NAK, moves on at each ACK, sends EOT after the last
/// block. `shape` may change a block's bytes on its first sending.
struct BoardSender {
    std::vector<std::string> data;  // 128 bytes each
    std::function<std::string(size_t index, int attempt, std::string block)> shape;
    size_t next = 0;
    int attempt = 0;
    bool started = false;
    bool eotSent = false;
    int naks = 0;
    int cans = 0;
    int acks = 0;
    bool stopAfterFirstBlock = false;

    void SendCurrent(FakeLine& line) {
        if (next >= data.size()) {
            line.Reply("\x04");
            eotSent = true;
            return;
        }
        std::string b = Block(uint8_t(next + 1), data[next]);
        if (shape) b = shape(next, attempt, b);
        ++attempt;
        line.Reply(b);
    }
    void operator()(FakeLine& line) {
        std::string in;
        in.swap(line.fresh);
        for (char c : in) {
            const uint8_t b = uint8_t(c);
            if (b == XNak) {
                ++naks;
                started = true;
                SendCurrent(line);
            } else if (!started) {
                continue;
            } else if (b == XAck) {
                ++acks;
                if (eotSent) continue;
                ++next;
                attempt = 0;
                if (stopAfterFirstBlock) continue;
                SendCurrent(line);
            } else if (b == XCan) {
                ++cans;
            }
        }
    }
};

std::string Text128(char fill, size_t n = 128) {
    std::string s(n, fill);
    return s;
}

// The fixture is the engine's host: the screen, the dialogs and the message boxes.
class XmodemTest : public ::testing::Test, protected plotwyn::test::FakeXmodemHost {
  protected:
    XmodemTest() : engine(line.link, this) {
        dir = fs::temp_directory_path() /
              ("xmodem-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    ~XmodemTest() override { fs::remove_all(dir); }

    /// Runs a transfer, then lets the board see what was queued last (the final EOT or CAN).
    XmodemResult Send() {
        const XmodemResult r = engine.SendFile();
        line.link.ProcessMessages();
        return r;
    }
    XmodemResult Receive() {
        const XmodemResult r = engine.ReceiveFile();
        line.link.ProcessMessages();
        return r;
    }

    FakeLine line;
    XmodemEngine engine;
    fs::path dir;
};

const std::string TimeoutSendLine = std::string(16, ' ') + "\r** timeout error **";
const std::string TimeoutRecvLine = std::string(16, ' ') + "\r** timeout error **\r\n";

TEST_F(XmodemTest, SendsATwoBlockProgramWithProgressAndEot) {
    // 200 bytes of program: prepared, padded to 256, sent as blocks 1 and 2.
    std::string program;
    for (int i = 0; program.size() < 195; ++i)
        program += std::to_string(10 * (i + 1)) + " PRINT \"HELLO\"  \r\n";
    program.resize(200);
    WriteFile(dir / "p.bas", program);
    loadFile = (dir / "p.bas").string();
    BoardReceiver board;
    line.Board = std::ref(board);

    EXPECT_EQ(Send(), XmodemResult::Done);

    std::string expected = JoinTextLines(program);
    PrepareText(expected, false, true);
    ASSERT_EQ(expected.size(), 256u);
    ASSERT_EQ(board.blocks.size(), 2u);
    EXPECT_EQ(board.blocks[0], Block(1, expected.substr(0, 128)));
    EXPECT_EQ(board.blocks[1], Block(2, expected.substr(128, 128)));
    EXPECT_TRUE(board.eot);
    EXPECT_EQ(screen, "  256 \r  128 \r  wait...\r");
    // The whole conversation, in order: CAN, the start command, the blocks, EOT.
    EXPECT_EQ(line.sent, "\x18XMODEM RECEIVE\r" + board.blocks[0] + board.blocks[1] + "\x04");
    EXPECT_EQ(dialogs, 1);
}

TEST_F(XmodemTest, BlockNumbersWrapAfter255) {
    std::string program;
    for (int i = 0; i < 300; ++i) program += Text128('A' + i % 26, 127) + "\n";
    WriteFile(dir / "big.bas", program);
    loadFile = (dir / "big.bas").string();
    BoardReceiver board;
    line.Board = std::ref(board);

    ASSERT_EQ(Send(), XmodemResult::Done);
    ASSERT_EQ(board.blocks.size(), 300u);
    for (size_t i = 0; i < board.blocks.size(); ++i) {
        const std::string& b = board.blocks[i];
        ASSERT_EQ(uint8_t(b[1]), uint8_t(i + 1)) << i;  // 1..255, 0, 1, ...
        ASSERT_EQ(uint8_t(b[2]), uint8_t(255 - uint8_t(i + 1))) << i;
        ASSERT_EQ(b, Block(uint8_t(i + 1), b.substr(3, 128))) << "checksum of block " << i;
        ASSERT_EQ(b.substr(3, 128), Text128('A' + i % 26, 127) + "\r") << i;
    }
}

TEST_F(XmodemTest, SendFailuresEndWithTheTimeoutLine) {
    WriteFile(dir / "p.bas", "10 PRINT 1\n");
    loadFile = (dir / "p.bas").string();
    const struct {
        const char* name;
        bool answerCan, answerStart, nakBlocks;
        int dialogs;
        int64_t atLeastMs;  // virtual time the engine must have waited
        std::string sentAfterCan;
    } cases[] = {
        {"no ACK to CAN", false, true, false, 0, 3000, ""},
        {"no NAK to the start command", true, false, false, 1, 3000, "XMODEM RECEIVE\r"},
        // NAK is passed over like any byte; the full block timeout runs out; no EOT follows.
        {"NAK for a block", true, true, true, 1, 3000,
         "XMODEM RECEIVE\r" + Block(1, "10 PRINT 1\r" + std::string(117, '\0'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line.sent.clear();
        line.fresh.clear();
        screen.clear();
        dialogs = 0;
        BoardReceiver board;
        board.answerCan = c.answerCan;
        board.answerStart = c.answerStart;
        board.nakBlocks = c.nakBlocks;
        line.Board = std::ref(board);
        const int64_t t0 = line.clock;
        engine.TransferTimeout = TransferTimeoutFor(115200);
        EXPECT_EQ(Send(), XmodemResult::TimedOut);
        EXPECT_GE(line.clock - t0, c.atLeastMs);
        EXPECT_LT(line.clock - t0, c.atLeastMs + 1000);
        EXPECT_TRUE(screen.ends_with(TimeoutSendLine)) << screen;
        EXPECT_EQ(line.sent, "\x18" + c.sentAfterCan);
        EXPECT_EQ(dialogs, c.dialogs);
    }
}

// Only the first byte after a block answers it: the ring is purged before the block goes, and
// what follows a wrong first byte is passed over. A board sending noise, whose bytes now and
// then happen to be ACK, fails the send at the transfer timeout; so does one whose only ACK
// came before the block, or after a NAK. No EOT follows, and no block is sent twice.
TEST_F(XmodemTest, OnlyTheFirstByteAfterABlockAnswersIt) {
    WriteFile(dir / "p.bas", Text128('A', 127) + "\n" + Text128('B', 127) + "\n");
    loadFile = (dir / "p.bas").string();
    // Every value in turn (ACK and NAK among them), one byte every 5 ms, never ACK first.
    const auto noise = [](int k) { return std::string(1, char(uint8_t(11 + 37 * k))); };
    const struct {
        const char* name;
        std::string beforeBlock;  // sent with the NAK that starts the board's receiver
        bool noisy;               // after each block: noise until the end
        std::string answer;       // otherwise: the answer to each block
        XmodemResult result;
        XmodemFailure failure;
    } cases[] = {
        {"noise", "", true, "", XmodemResult::TimedOut, XmodemFailure::BadAnswer},
        {"an ACK before the block, then silence", "\x06\x06", false, "", XmodemResult::TimedOut,
         XmodemFailure::NoAnswer},
        {"NAK, then ACK", "", false, "\x15\x06", XmodemResult::TimedOut,
         XmodemFailure::BlockRefused},
        {"a stray byte, then ACK", "", false, "x\x06", XmodemResult::TimedOut,
         XmodemFailure::BadAnswer},
        {"stray bytes before the block, ACK after it", "x\x15\x06", false, "\x06",
         XmodemResult::Done, XmodemFailure::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.clear();
        line.sent.clear();
        line.fresh.clear();
        std::string buf;
        int blocks = 0;
        int k = 0;
        int64_t lastNoise = line.clock;
        line.Board = [&](FakeLine& l) {
            buf += l.fresh;
            l.fresh.clear();
            for (;;) {
                if (buf.rfind("\x18", 0) == 0) {
                    buf.erase(0, 1);
                    if (blocks == 0) l.Reply("\x06");
                } else if (buf.rfind("XMODEM RECEIVE\r", 0) == 0) {
                    buf.erase(0, 15);
                    l.Reply("\x15" + c.beforeBlock);
                } else if (buf.rfind("\x01", 0) == 0 && buf.size() >= 132) {
                    buf.erase(0, 132);
                    ++blocks;
                    if (!c.noisy) l.Reply(c.answer);
                } else if (!buf.empty() && buf[0] != '\x01') {
                    buf.erase(0, 1);
                } else {
                    break;
                }
            }
            if (c.noisy && blocks > 0 && l.clock - lastNoise >= 5) {
                l.Reply(noise(k++));
                lastNoise = l.clock;
            }
        };
        const int64_t t0 = line.clock;
        engine.TransferTimeout = TransferTimeoutFor(115200);
        EXPECT_EQ(Send(), c.result);
        EXPECT_EQ(engine.Failure, c.failure);
        if (c.result == XmodemResult::Done) {
            EXPECT_EQ(blocks, 2);
            EXPECT_TRUE(line.sent.ends_with("\x04"));
            continue;
        }
        EXPECT_EQ(blocks, 1) << "a block is never sent twice, and none after a failed one";
        EXPECT_GE(line.clock - t0, engine.TransferTimeout);
        EXPECT_TRUE(screen.ends_with(TimeoutSendLine)) << screen;
        EXPECT_FALSE(line.sent.ends_with("\x04"));
    }
}

TEST_F(XmodemTest, SendEndsQuietlyWithoutAFileOrText) {
    WriteFile(dir / "blank.bas", "   \r\n\x01\x02\n\n  \n");  // PrepareText empties it
    fs::create_directories(dir / "folder");
    const struct {
        const char* name;
        std::optional<std::string> file;
        XmodemResult result;
        size_t messages;
    } cases[] = {
        {"dialog cancelled", std::nullopt, XmodemResult::DialogCancelled, 0},
        {"only blanks and control bytes", (dir / "blank.bas").string(), XmodemResult::NothingToSend,
         0},
        {"a folder", (dir / "folder").string(), XmodemResult::NothingToSend, 0},
        {"a vanished file", (dir / "gone.bas").string(), XmodemResult::ReadFailed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line.sent.clear();
        screen.clear();
        messages.clear();
        BoardReceiver board;
        line.Board = std::ref(board);
        loadFile = c.file;
        EXPECT_EQ(Send(), c.result);
        EXPECT_EQ(line.sent, "\x18");  // nothing after the CAN that stopped the board
        EXPECT_EQ(screen, "");
        ASSERT_EQ(messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(messages[0], "\r      Exception reading from file " + *c.file + "      \r");
        }
    }
}

TEST_F(XmodemTest, CtrlCDuringSendStopsBeforeTheNextBlockWithCan) {
    WriteFile(dir / "p.bas", Text128('X', 127) + "\n" + Text128('Y', 127) + "\n" + "END\n");
    loadFile = (dir / "p.bas").string();
    BoardReceiver board;
    line.Board = [&](FakeLine& l) {
        board(l);
        if (board.blocks.size() == 1) engine.Cancel();  // typed while block 1 is on its way
    };
    EXPECT_EQ(Send(), XmodemResult::Cancelled);
    EXPECT_EQ(board.blocks.size(), 1u);
    EXPECT_FALSE(board.eot);
    EXPECT_TRUE(line.sent.ends_with(board.blocks[0] + "\x18"));
    EXPECT_TRUE(screen.ends_with("  wait...\r"));
}

TEST_F(XmodemTest, ReceivesAndSavesWithoutPadding) {
    saveFile = (dir / "got.bas").string();
    const struct {
        const char* name;
        std::string file;  // what the board sends, padded below
        char pad;
        std::string saved;
    } cases[] = {
        {"SUB padding", "10 PRINT 1\r\n", '\x1a', "10 PRINT 1\r\n"},
        {"NUL padding after a CR", "10 PRINT 1\r", '\0', "10 PRINT 1\r\r\n"},
        {"no line end at all", "ABC", '\x1a', "ABC\r\n"},
        {"a mix of NUL and SUB", std::string("X\r\n\x1a\0\x1a", 6), '\0', "X\r\n"},
        {"a full last block", Text128('Q', 126) + "\r\n", '\0', Text128('Q', 126) + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.clear();
        BoardSender board;
        std::string padded = c.file;
        padded.append((128 - padded.size() % 128) % 128, c.pad);
        for (size_t i = 0; i < padded.size(); i += 128) board.data.push_back(padded.substr(i, 128));
        line.Board = std::ref(board);
        ASSERT_EQ(Receive(), XmodemResult::Done);
        EXPECT_EQ(ReadFile(*saveFile), c.saved);
        EXPECT_EQ(screen, "  128\r" + std::string(16, ' ') + "\r");
    }
}

TEST_F(XmodemTest, ReceiverAsksAgainForBadBlocksAndStoresARepeatOnce) {
    saveFile = (dir / "got.bas").string();
    const std::string one = Text128('1'), two = Text128('2'), three = Text128('3');
    const struct {
        const char* name;
        std::function<std::string(size_t, int, std::string)> shape;
        int naks;  // NAKs beyond the start signal
    } cases[] = {
        {"wrong checksum",
         [](size_t i, int a, std::string b) {
             if (i == 1 && a == 0) b[131] = char(b[131] + 1);
             return b;
         },
         1},
        {"complement does not match",
         [](size_t i, int a, std::string b) {
             if (i == 1 && a == 0) b[2] = 0;
             return b;
         },
         1},
        {"unexpected number",
         [](size_t i, int a, std::string b) {
             if (i == 1 && a == 0) return Block(7, b.substr(3, 128));
             return b;
         },
         1},
        {"cut short",
         [](size_t i, int a, std::string b) {
             if (i == 1 && a < 2) b.resize(70);  // twice: the byte timeout ends each
             return b;
         },
         2},
        {"a repeat of the last block",
         [&](size_t i, int a, std::string b) {
             // Block 1 sent again before block 2: acknowledged, not stored twice.
             if (i == 1 && a == 0) return Block(1, one) + b;
             return b;
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardSender board;
        board.data = {one, two, three};
        board.shape = c.shape;
        line.Board = std::ref(board);
        ASSERT_EQ(Receive(), XmodemResult::Done);
        EXPECT_EQ(ReadFile(*saveFile), one + two + three + "\r\n");
        EXPECT_EQ(board.naks, 1 + c.naks);
        EXPECT_EQ(board.cans, 0);
    }
}

TEST_F(XmodemTest, TenBadTriesOfABlockEndTheReceiveWithCan) {
    saveFile = (dir / "got.bas").string();
    BoardSender board;
    board.data = {Text128('1'), Text128('2')};
    board.shape = [](size_t i, int, std::string b) {
        if (i == 1) b[131] = char(b[131] ^ 0x55);
        return b;
    };
    line.Board = std::ref(board);
    EXPECT_EQ(Receive(), XmodemResult::TimedOut);
    EXPECT_EQ(board.naks, 1 + 9);  // the start, then nine asks again; the tenth gets CAN
    EXPECT_EQ(board.cans, 1);
    EXPECT_TRUE(screen.ends_with(TimeoutRecvLine));
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(fs::exists(*saveFile));
}

// What is left of a bad block may still be arriving when the receiver decides to ask again:
// it waits for the line to go quiet before its NAK, so none of it is taken for a block start
// or for the end of the file. One case per hazard; each saves the whole file or nothing.
TEST_F(XmodemTest, AfterABadBlockTheReceiverWaitsForQuietBeforeItsNak) {
    saveFile = (dir / "got.bas").string();
    const std::string one = Text128('1'), three = Text128('3');
    // Block 2 with a byte inserted before data byte `at`: the block's last bytes are left over.
    const auto inserted = [](size_t at) {
        return [at](size_t i, int a, std::string b) {
            if (i == 1 && a == 0) b.insert(3 + at, "x");
            return b;
        };
    };
    const struct {
        const char* name;
        std::string two;  // block 2's data
        std::function<std::string(size_t, int, std::string)> shape;
        bool noisy;  // after the bad block the board sends a byte every 5 ms, for ever
        bool whole;  // the whole file saved; otherwise nothing
    } cases[] = {
        {"a byte inserted", Text128('2'), inserted(64), false, true},
        // Its checksum, 0x04, is left over: once taken for the end of the file.
        {"0x04 among the leftovers", Text128('B', 127) + "F", inserted(127), false, true},
        {"SOH among the leftovers", Text128('2', 127) + "\x01", inserted(126), false, true},
        {"a byte dropped", Text128('2'),
         [](size_t i, int a, std::string b) {
             if (i == 1 && a == 0) b.erase(60, 1);
             return b;
         },
         false, true},
        {"a line that never goes quiet", Text128('2'),
         [](size_t i, int a, std::string b) {
             if (i == 1 && a == 0) b[131] = char(b[131] + 1);
             return b;
         },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(*saveFile);
        screen.clear();
        dialogs = 0;
        BoardSender board;
        board.data = {one, c.two, three};
        board.shape = c.shape;
        int64_t lastNoise = line.clock;
        line.Board = [&](FakeLine& l) {
            board(l);
            if (c.noisy && board.next == 1 && board.attempt > 0 && l.clock - lastNoise >= 5) {
                l.Reply("x");
                lastNoise = l.clock;
            }
        };
        const XmodemResult r = Receive();
        if (c.whole) {
            EXPECT_EQ(r, XmodemResult::Done);
            EXPECT_EQ(ReadFile(*saveFile), one + c.two + three + "\r\n");
            EXPECT_EQ(board.naks, 2);  // the start, and block 2 once
            EXPECT_EQ(board.cans, 0);
        } else {
            EXPECT_EQ(r, XmodemResult::TimedOut);
            EXPECT_EQ(engine.Failure, XmodemFailure::LineNeverQuiet);
            EXPECT_EQ(board.cans, 1);
            EXPECT_EQ(dialogs, 0);
            EXPECT_FALSE(fs::exists(*saveFile));
            EXPECT_TRUE(screen.ends_with(TimeoutRecvLine));
        }
    }
}

// A board that keeps sending: past the largest file a send takes, the receive is cancelled
// with CAN, the screen says why, and nothing is saved. A file of just that size is taken.
TEST_F(XmodemTest, ReceiveStopsPastTheLargestFile) {
    saveFile = (dir / "got.bas").string();
    engine.MaxReceiveBytes = 1 << 20;
    for (const size_t blocks : {size_t(8192), size_t(8193)}) {
        SCOPED_TRACE(blocks);
        fs::remove(*saveFile);
        screen.clear();
        dialogs = 0;
        BoardSender board;
        board.data.assign(blocks, Text128('Z', 126) + "\r\n");
        line.Board = std::ref(board);
        const XmodemResult r = Receive();
        if (blocks == 8192) {
            EXPECT_EQ(r, XmodemResult::Done);
            EXPECT_EQ(fs::file_size(*saveFile), 1u << 20);
            continue;
        }
        EXPECT_EQ(r, XmodemResult::TooLarge);
        EXPECT_EQ(engine.Failure, XmodemFailure::TooLarge);
        EXPECT_EQ(board.acks, 8192);
        EXPECT_EQ(board.cans, 1);
        EXPECT_EQ(dialogs, 0);
        EXPECT_FALSE(fs::exists(*saveFile));
        EXPECT_TRUE(screen.ends_with(
            std::string(16, ' ') + "\r** too large: the file is over 1 MiB, nothing saved **\r\n"))
            << screen.substr(screen.size() - 80);
    }
    EXPECT_EQ(XmodemEngine(line.link).MaxReceiveBytes, MaxTextFileSize);
}

TEST_F(XmodemTest, ReceiveTimeoutsAndCancelSaveNothing) {
    saveFile = (dir / "got.bas").string();
    {
        SCOPED_TRACE("a board that never starts");
        line.Board = nullptr;
        const int64_t t0 = line.clock;
        EXPECT_EQ(Receive(), XmodemResult::TimedOut);
        EXPECT_GE(line.clock - t0, 3000);
        EXPECT_EQ(screen, TimeoutRecvLine);
        EXPECT_EQ(line.sent, "\x15");
    }
    {
        SCOPED_TRACE("a board that stops after one block");
        screen.clear();
        BoardSender board;
        board.data = {Text128('1'), Text128('2')};
        board.stopAfterFirstBlock = true;
        line.Board = std::ref(board);
        EXPECT_EQ(Receive(), XmodemResult::TimedOut);
        EXPECT_EQ(screen, "  128\r" + TimeoutRecvLine);
    }
    {
        SCOPED_TRACE("Ctrl-C: CAN after the current block, progress erased");
        screen.clear();
        line.sent.clear();
        BoardSender board;
        board.data = {Text128('1'), Text128('2'), Text128('3')};
        line.Board = [&](FakeLine& l) {
            board(l);
            if (board.acks == 1) engine.Cancel();
        };
        EXPECT_EQ(Receive(), XmodemResult::Cancelled);
        EXPECT_EQ(board.cans, 1);
        EXPECT_EQ(line.sent, "\x15\x06\x18");
        EXPECT_EQ(screen, "  128\r" + std::string(16, ' ') + "\r");
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(fs::exists(*saveFile));
}

// A board that ends the file before any block came (EOT at once, a stray byte then EOT, EOT
// after a bad block) sent no data: the receive fails, nothing is asked or saved, and the file
// that was there (a backup) stays as it was. The EOT is still answered.
TEST_F(XmodemTest, AnEndBeforeAnyBlockSavesNothing) {
    const std::string backup = plotwyn::test::BackupProgram();
    WriteFile(dir / "backup.bas", backup);
    saveFile = (dir / "backup.bas").string();
    for (const auto& c : plotwyn::test::NoDataEndings()) {
        SCOPED_TRACE(c.Name);
        screen.clear();
        line.sent.clear();
        line.fresh.clear();
        dialogs = 0;
        size_t naks = 0;
        line.Board = [&](FakeLine& l) {
            for (char b : l.fresh)
                if (b == '\x15' && naks < c.Answers.size()) l.Reply(c.Answers[naks++]);
            l.fresh.clear();
        };
        EXPECT_EQ(Receive(), XmodemResult::NoData);
        EXPECT_EQ(engine.Failure, XmodemFailure::NoData);
        EXPECT_EQ(naks, c.Answers.size());
        EXPECT_TRUE(line.sent.ends_with("\x06")) << "the EOT is answered";
        EXPECT_EQ(dialogs, 0);
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(ReadFile(dir / "backup.bas") == backup);
        EXPECT_TRUE(screen.ends_with(std::string(16, ' ') +
                                     "\r** the board sent no data, nothing saved **\r\n"))
            << screen;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
}

TEST_F(XmodemTest, SaveDialogCancelledOrUnwritablePlace) {
    BoardSender board;
    board.data = {Text128('1')};
    line.Board = std::ref(board);
    saveFile = std::nullopt;
    EXPECT_EQ(Receive(), XmodemResult::DialogCancelled);
    EXPECT_TRUE(messages.empty());

    BoardSender again;
    again.data = {Text128('1')};
    line.Board = std::ref(again);
    saveFile = (dir / "no-such-folder" / "x.bas").string();
    EXPECT_EQ(Receive(), XmodemResult::WriteFailed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "\r      Exception writing to file " + *saveFile + "      \r");
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// A save goes through a temporary file beside the target and a rename: whatever fails, the
// file that was there stays whole and nothing is left beside it. Each case runs the receive
// and the save in a child process, which may lack rights or live under a file-size limit.
TEST_F(XmodemTest, SavingOverAFileNeverDestroysIt) {
    std::string theirs;  // 300 blocks, each a line ending in CR LF: saved as it came
    for (int i = 0; i < 300; ++i) theirs += Text128(char('A' + i % 26), 126) + "\r\n";
    const std::string old = std::string(38400, 'k') + "\r\n";
    enum Said { Nothing, WriteError, InPlace };
    const struct {
        const char* name;
        std::function<fs::path()> setUp;  // makes the files; returns the name to save as
        bool sizeLimit;                   // ulimit -f 4, SIGXFSZ ignored
        bool asNobody;                    // without the right to write the folder
        XmodemResult result;
        Said said;
        std::function<void()> check;
    } cases[] = {
        {"a file-size limit",
         [&] {
             WriteFile(dir / "keep.bas", old);
             return dir / "keep.bas";
         },
         true, false, XmodemResult::WriteFailed, WriteError,
         [&] { EXPECT_TRUE(ReadFile(dir / "keep.bas") == old); }},
        {"a new file under a file-size limit is not left half-made",
         [&] { return dir / "new.bas"; }, true, false, XmodemResult::WriteFailed, WriteError,
         [&] { EXPECT_FALSE(fs::exists(dir / "new.bas")); }},
        {"permissions are kept",
         [&] {
             WriteFile(dir / "keep.bas", old);
             ::chmod((dir / "keep.bas").c_str(), 0640);
             return dir / "keep.bas";
         },
         false, false, XmodemResult::Done, Nothing,
         [&] {
             EXPECT_TRUE(ReadFile(dir / "keep.bas") == theirs);
             EXPECT_EQ(ModeOf(dir / "keep.bas"), 0640u);
         }},
        {"a new file gets the usual permissions", [&] { return dir / "new.bas"; }, false, false,
         XmodemResult::Done, Nothing,
         [&] {
             EXPECT_TRUE(ReadFile(dir / "new.bas") == theirs);
             EXPECT_EQ(ModeOf(dir / "new.bas"), 0644u);  // umask 022
         }},
        {"through a link to its target",
         [&] {
             fs::create_directories(dir / "real");
             WriteFile(dir / "real" / "keep.bas", old);
             fs::create_symlink("real/keep.bas", dir / "link.bas");
             return dir / "link.bas";
         },
         false, false, XmodemResult::Done, Nothing,
         [&] {
             EXPECT_TRUE(fs::is_symlink(dir / "link.bas"));
             EXPECT_TRUE(ReadFile(dir / "real" / "keep.bas") == theirs);
             EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), {}), 1);
         }},
        {"a folder we may not write: in place, and said so",
         [&] {
             WriteFile(dir / "keep.bas", old);
             ::chmod((dir / "keep.bas").c_str(), 0666);
             ::chmod(dir.c_str(), ::geteuid() == 0 ? 0755 : 0555);
             return dir / "keep.bas";
         },
         false, true, XmodemResult::Done, InPlace,
         [&] {
             ::chmod(dir.c_str(), 0755);
             EXPECT_TRUE(ReadFile(dir / "keep.bas") == theirs);
         }},
        {"a folder we may not write, under a file-size limit",
         [&] {
             WriteFile(dir / "keep.bas", old);
             ::chmod((dir / "keep.bas").c_str(), 0666);
             ::chmod(dir.c_str(), ::geteuid() == 0 ? 0755 : 0555);
             return dir / "keep.bas";
         },
         true, true, XmodemResult::WriteFailed, WriteError,
         [&] {
             ::chmod(dir.c_str(), 0755);
             EXPECT_TRUE(ReadFile(dir / "keep.bas") == old);
         }},
        {"a FIFO is not written into, and nothing hangs",
         [&] {
             ::mkfifo((dir / "fifo").c_str(), 0666);
             return dir / "fifo";
         },
         false, false, XmodemResult::WriteFailed, WriteError,
         [&] { EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path target = c.setUp();
        // Everything in the folder but the file saved to.
        const auto others = [&] {
            std::set<fs::path> names;
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path() != target) names.insert(e.path());
            return names;
        };
        const std::set<fs::path> before = others();
        saveFile = target.string();
        const std::string inPlace = InPlaceText(*saveFile);
        const std::string writeError =
            "\r      Exception writing to file " + *saveFile + "      \r";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::umask(022);
            if (c.sizeLimit) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{4096, 4096};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(90);
            }
            if (c.asNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(91);
            if (c.asNobody && ::access(dir.c_str(), W_OK) == 0) ::_exit(92);
            BoardSender board;
            for (size_t i = 0; i < theirs.size(); i += 128)
                board.data.push_back(theirs.substr(i, 128));
            line.Board = std::ref(board);
            const XmodemResult r = Receive();
            const Said said = messages.empty()                                    ? Nothing
                              : messages.size() == 1 && messages[0] == inPlace    ? InPlace
                              : messages.size() == 1 && messages[0] == writeError ? WriteError
                                                                                  : Said(9);
            ::_exit(int(r) * 10 + int(said));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), int(c.result) * 10 + int(c.said));
        c.check();
        // No temporary file is left beside the target, whatever happened.
        EXPECT_EQ(others(), before);
    }
}

TEST_F(XmodemTest, RequestFromTheWatchRunsOnceAndClearsItsFlags) {
    XmodemWatch watch;
    watch.Open(250);
    for (char c : std::string("xmodem send\r\n")) watch.Observe(uint8_t(c));
    ASSERT_TRUE(watch.XmodemReq());
    engine.Cancel();  // a Ctrl-C typed before the transfer does not count
    saveFile = (dir / "got.bas").string();
    BoardSender board;
    board.data = {Text128('1')};
    line.Board = std::ref(board);
    { line.link.SetPort({{}, 1200}); }
    EXPECT_EQ(engine.RunRequested(watch), XmodemResult::Done);
    EXPECT_EQ(engine.TransferTimeout, 3003);
    EXPECT_FALSE(watch.XmodemReq() || watch.XmodemSendReq() || watch.XmodemRecvReq());
    EXPECT_EQ(ReadFile(*saveFile), Text128('1') + "\r\n");
}

TEST(TransferTimeoutTest, FollowsTheRate) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 3000},    {300, 3013},  {1200, 3003},
                                                 {3930, 3001}, {3931, 3000}, {4000000, 3000}};
    for (auto [baud, ms] : cases) EXPECT_EQ(TransferTimeoutFor(baud), ms) << baud;
}

}  // namespace
