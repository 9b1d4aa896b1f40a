// The engine with any XMODEM peer (the plain setting), and what the board mode gained beside
// it: CRC-16, 1K blocks, resending, the end confirmed, and cancels either way. A peer is
// played inside the link's event handling, on a virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/FileText.h"
#include "tests/transfer/FakeLine.h"
#include "tests/transfer/FakeXmodemHost.h"
#include "tests/transfer/XmodemBytes.h"
#include "transfer/Xmodem.h"

using namespace plotwyn;
using plotwyn::test::FakeLine;
using plotwyn::test::ReadFile;
using plotwyn::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Written out here rather than with the engine's own function, so a wrong CRC shows.
uint16_t Crc16(std::string_view data) {
    uint32_t crc = 0;
    for (const char c : data) {
        crc ^= uint32_t(uint8_t(c)) << 8;
        for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
    }
    return uint16_t(crc);
}

std::string PlainBlock(uint8_t number, std::string_view data, bool crc) {
    std::string b{char(data.size() == 1024 ? XStx : XSoh), char(number), char(255 - number)};
    b += data;
    if (crc) {
        const uint16_t c = Crc16(data);
        b += {char(c >> 8), char(c & 0xff)};
    } else {
        uint8_t sum = 0;
        for (const char c : data) sum = uint8_t(sum + uint8_t(c));
        b.push_back(char(sum));
    }
    return b;
}

/// Bytes of every value, `n` of them, not ending in SUB.
std::string Binary(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(char(uint8_t(i * 7 + i / 256)));
    if (!s.empty() && s.back() == '\x1a') s.back() = 'x';
    return s;
}

/// A plain receiver: asks with `start`, answers each sending of a block with what `answer`
/// says (ACK by default) and each EOT with the next of `endAnswers` (silence after them).
struct PlainReceiver {
    std::string start = "C";
    std::function<std::string(int sending)> answer;
    std::vector<std::string> endAnswers = {"\x06"};
    std::vector<std::string> blocks;  // every block as it came, resent ones included
    int eots = 0;
    std::string buf;
    bool started = false;

    void operator()(FakeLine& line) {
        if (!started) {
            started = true;
            line.Reply(start);
        }
        buf += line.fresh;
        line.fresh.clear();
        const size_t check = start == "C" ? 2 : 1;
        while (!buf.empty()) {
            const uint8_t b = uint8_t(buf[0]);
            if (b == XSoh || b == XStx) {
                const size_t n = 3 + (b == XStx ? 1024 : 128) + check;
                if (buf.size() < n) return;
                blocks.push_back(buf.substr(0, n));
                buf.erase(0, n);
                line.Reply(answer ? answer(int(blocks.size())) : "\x06");
            } else {
                if (b == XEot && size_t(eots++) < endAnswers.size())
                    line.Reply(endAnswers[eots - 1]);
                buf.erase(0, 1);
            }
        }
    }
};

/// A plain sender: starts on 'C' (CRC-16, unless `checksumOnly`) or NAK (checksum), sends
/// `data` in blocks of `blockSize` padded with SUB, moves on at ACK, sends again at NAK, and
/// ends with EOT. `shape` may change a block on its first sending.
struct PlainSender {
    std::string data;
    size_t blockSize = 128;
    bool checksumOnly = false;
    std::function<std::string(size_t index, int attempt, std::string block)> shape;
    bool crc = false;
    bool started = false;
    size_t next = 0;
    int attempt = 0;
    std::string asked;  // the start bytes seen
    int cans = 0;

    void SendCurrent(FakeLine& line) {
        if (next * blockSize >= data.size()) {
            line.Reply("\x04");
            return;
        }
        std::string part = data.substr(next * blockSize, blockSize);
        part.resize(blockSize, '\x1a');
        std::string b = PlainBlock(uint8_t(next + 1), part, crc);
        if (shape) b = shape(next, attempt, b);
        ++attempt;
        line.Reply(b);
    }
    void operator()(FakeLine& line) {
        std::string in;
        in.swap(line.fresh);
        for (const char c : in) {
            const uint8_t b = uint8_t(c);
            if (b == XCan) {
                ++cans;
            } else if (!started) {
                if (b != XNak && b != XCrcAsk) continue;
                asked.push_back(c);
                if (b == XCrcAsk && checksumOnly) continue;
                started = true;
                crc = b == XCrcAsk;
                SendCurrent(line);
            } else if (b == XAck) {
                if (next * blockSize >= data.size()) continue;
                ++next;
                attempt = 0;
                SendCurrent(line);
            } else if (b == XNak) {
                SendCurrent(line);
            }
        }
    }
};

class XmodemPlainTest : public ::testing::Test, protected plotwyn::test::FakeXmodemHost {
  protected:
    XmodemPlainTest() : engine(line.link, this) {
        dir = fs::temp_directory_path() /
              ("xmodem-plain-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        engine.SetSettings({.Plain = true});
        loadFile = (dir / "out.bin").string();
        saveFile = (dir / "in.bin").string();
    }
    ~XmodemPlainTest() override { fs::remove_all(dir); }

    void Reset() {
        line.sent.clear();
        line.fresh.clear();
        screen.clear();
        fs::remove(*saveFile);
        engine.BeginTransfer();
    }

    FakeLine line;
    XmodemEngine engine;
    fs::path dir;
};

TEST(XmodemCrcTest, KnownValues) {
    EXPECT_EQ(XmodemCrc16("123456789"), 0x31C3);
    EXPECT_EQ(XmodemCrc16(""), 0);
    const std::string data = Binary(1024);
    EXPECT_EQ(XmodemCrc16(data), Crc16(data));
}

// The receiver's first byte decides: NAK, the checksum; 'C', CRC-16, and with 1K blocks
// asked for, STX blocks while more than 896 bytes are left. The file goes byte for byte
// (no clean-up as for the board), the last block padded with SUB, then EOT.
TEST_F(XmodemPlainTest, SendsWhatTheReceiverAskedFor) {
    const struct {
        const char* name;
        std::string start;
        bool oneK;
        size_t size;
        std::vector<size_t> blockSizes;
    } cases[] = {
        {"checksum", "\x15", false, 300, {128, 128, 128}},
        {"CRC-16", "C", false, 300, {128, 128, 128}},
        {"1K asked, but the receiver wants the checksum", "\x15", true, 300, {128, 128, 128}},
        {"1K with CRC-16, a short tail in small blocks", "C", true, 2100, {1024, 1024, 128}},
        {"1K with CRC-16, a long tail in one more 1K block", "C", true, 2000, {1024, 1024}},
        {"one byte", "C", true, 1, {128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        const std::string file = Binary(c.size);
        WriteFile(*loadFile, file);
        engine.SetSettings({.Plain = true, .OneK = c.oneK});
        PlainReceiver peer;
        peer.start = c.start;
        line.Board = std::ref(peer);
        EXPECT_EQ(engine.SendFile(), XmodemResult::Done);
        EXPECT_EQ(engine.UsedCrc(), c.start == "C");
        ASSERT_EQ(peer.blocks.size(), c.blockSizes.size());
        std::string padded = file;
        size_t pos = 0;
        for (size_t i = 0; i < peer.blocks.size(); ++i) {
            padded.resize(std::max(padded.size(), pos + c.blockSizes[i]), '\x1a');
            EXPECT_TRUE(peer.blocks[i] == PlainBlock(uint8_t(i + 1),
                                                     padded.substr(pos, c.blockSizes[i]),
                                                     c.start == "C"))
                << "block " << i + 1 << " of " << peer.blocks[i].size() << " bytes";
            pos += c.blockSizes[i];
        }
        EXPECT_EQ(peer.eots, 1);
        EXPECT_EQ(line.sent.find("XMODEM"), std::string::npos) << "no board command";
        EXPECT_NE(line.sent[0], '\x18') << "no CAN handshake";
    }
}

// A refused block goes again, up to ten times; a refused end goes again, up to five; an
// end never answered is taken for done, unconfirmed; the receiver's CAN CAN ends the send at
// once; a receiver that never starts ends it after a minute.
TEST_F(XmodemPlainTest, SendRetriesAndGivesUp) {
    WriteFile(*loadFile, Binary(200));
    const struct {
        const char* name;
        std::string start;
        std::function<std::string(int)> answer;
        std::vector<std::string> endAnswers;
        XmodemResult result;
        XmodemFailure failure;
        size_t sendings;  // blocks sent, repeats included
        int eots;
        int64_t atMostMs;
    } cases[] = {
        {"block 1 refused once",
         "C",
         [](int n) { return n == 1 ? "\x15" : "\x06"; },
         {"\x06"},
         XmodemResult::Done,
         XmodemFailure::None,
         3,
         1,
         1000},
        {"block 2 refused for good",
         "\x15",
         [](int n) { return n == 1 ? "\x06" : "\x15"; },
         {"\x06"},
         XmodemResult::TimedOut,
         XmodemFailure::BlockRefused,
         11,
         0,
         1000},
        {"the end refused once, as many receivers confirm it",
         "C",
         nullptr,
         {"\x15", "\x06"},
         XmodemResult::Done,
         XmodemFailure::None,
         2,
         2,
         1000},
        {"the end refused for good",
         "C",
         nullptr,
         {"\x15", "\x15", "\x15", "\x15", "\x15", "\x15"},
         XmodemResult::TimedOut,
         XmodemFailure::EndRefused,
         2,
         5,
         1000},
        // Taken for done, but not confirmed: no EOT goes after it, to whatever may read the
        // line once the receiver has ended.
        {"the end never answered",
         "C",
         nullptr,
         {},
         XmodemResult::Done,
         XmodemFailure::None,
         2,
         1,
         3000 + 1000},
        {"CAN CAN for a block",
         "C",
         [](int) { return "\x18\x18"; },
         {},
         XmodemResult::TimedOut,
         XmodemFailure::PeerCancelled,
         1,
         0,
         1000},
        {"no receiver",
         "",
         nullptr,
         {},
         XmodemResult::TimedOut,
         XmodemFailure::NoAnswer,
         0,
         0,
         61000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        PlainReceiver peer;
        peer.start = c.start;
        peer.answer = c.answer;
        peer.endAnswers = c.endAnswers;
        line.Board = std::ref(peer);
        const int64_t t0 = line.clock;
        EXPECT_EQ(engine.SendFile(), c.result);
        EXPECT_EQ(engine.Failure, c.failure);
        EXPECT_EQ(peer.blocks.size(), c.sendings);
        EXPECT_EQ(peer.eots, c.eots);
        EXPECT_LE(line.clock - t0, c.atMostMs);
        EXPECT_EQ(engine.EndConfirmed(), c.result == XmodemResult::Done && !c.endAnswers.empty());
    }
}

// Asks with 'C', and after three unanswered tries with NAK; takes 128- and 1024-byte blocks
// with CRC-16 or the checksum; a bad block is asked for again; the file is saved as it came,
// less the SUB bytes that pad its last block (SUB inside the file stays).
TEST_F(XmodemPlainTest, ReceivesFromAnySender) {
    const std::string file = Binary(127) + "\x1a" + Binary(1500) +
                             "\x1a\x1a"
                             "END";
    const struct {
        const char* name;
        size_t blockSize;
        bool checksumOnly;
        std::function<std::string(size_t, int, std::string)> shape;
        std::string asks;
        bool crc;
    } cases[] = {
        {"CRC-16", 128, false, nullptr, "C", true},
        {"1K blocks", 1024, false, nullptr, "C", true},
        {"a sender that knows only the checksum", 128, true, nullptr, "CCC\x15", false},
        {"a bad block asked for again", 1024, false,
         [](size_t i, int a, std::string b) {
             if (i == 1 && a == 0) b[100] ^= 1;
             return b;
         },
         "C", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        PlainSender peer;
        peer.data = file;
        peer.blockSize = c.blockSize;
        peer.checksumOnly = c.checksumOnly;
        peer.shape = c.shape;
        line.Board = std::ref(peer);
        EXPECT_EQ(engine.ReceiveFile(), XmodemResult::Done);
        line.link.ProcessMessages();
        EXPECT_EQ(peer.asked, c.asks);
        EXPECT_EQ(engine.UsedCrc(), c.crc);
        EXPECT_TRUE(ReadFile(*saveFile) == file) << ReadFile(*saveFile).size();
        EXPECT_EQ(line.sent.back(), '\x06');
    }
}

// Cancels either way: the user's goes out at once as a run of CAN bytes, without waiting for
// the block under way; the other side's CAN CAN ends the transfer at once. Nothing is saved.
TEST_F(XmodemPlainTest, CancelsEndATransferAtOnce) {
    WriteFile(*loadFile, Binary(5000));
    const std::string cancel(XmodemEngine::PlainCancel);
    ASSERT_GE(cancel.size(), 2u);
    const struct {
        const char* name;
        bool sending;
        bool byUser;
    } cases[] = {
        {"the user, sending", true, true},
        {"the user, receiving", false, true},
        {"the receiver", true, false},
        {"the sender", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        PlainReceiver receiver;
        PlainSender sender;
        sender.data = Binary(5000);
        int64_t cancelAt = 0;
        // After the first block the other side goes quiet, or cancels; or the user cancels
        // while the engine waits.
        line.Board = [&](FakeLine& l) {
            const size_t before = receiver.blocks.size();
            if (c.sending && before == 0) receiver(l);
            if (!c.sending && sender.next == 0) sender(l);
            const bool firstDone = c.sending ? receiver.blocks.size() == 1 : sender.next == 1;
            if (!firstDone || cancelAt) return;
            cancelAt = l.clock;
            if (c.byUser) {
                engine.Cancel();
            } else if (c.sending) {
                l.fresh.clear();
            } else {
                l.Reply("\x18\x18");
            }
        };
        if (c.sending && !c.byUser) receiver.answer = [](int) { return "\x18\x18"; };
        const XmodemResult r = c.sending ? engine.SendFile() : engine.ReceiveFile();
        line.link.ProcessMessages();
        ASSERT_NE(cancelAt, 0);
        EXPECT_LE(line.clock - cancelAt, 1000);
        if (c.byUser) {
            EXPECT_EQ(r, XmodemResult::Cancelled);
            EXPECT_TRUE(line.sent.ends_with(cancel));
        } else {
            EXPECT_EQ(r, XmodemResult::TimedOut);
            EXPECT_EQ(engine.Failure, XmodemFailure::PeerCancelled);
        }
        EXPECT_FALSE(fs::exists(*saveFile));
    }
}

// A sender that never starts: 'C' three times, then NAK, a minute in all; one that stops in
// the middle is asked again ten times. Neither saves anything.
TEST_F(XmodemPlainTest, ASilentSenderEndsTheReceive) {
    {
        SCOPED_TRACE("never starts");
        Reset();
        line.Board = nullptr;
        const int64_t t0 = line.clock;
        EXPECT_EQ(engine.ReceiveFile(), XmodemResult::TimedOut);
        EXPECT_EQ(engine.Failure, XmodemFailure::NoAnswer);
        EXPECT_EQ(line.sent, "CCC" + std::string(17, '\x15'));
        EXPECT_LE(line.clock - t0, 61000);
    }
    {
        SCOPED_TRACE("stops after a block");
        Reset();
        PlainSender peer;
        peer.data = Binary(1000);
        line.Board = [&](FakeLine& l) {
            if (!peer.started) peer(l);
        };
        EXPECT_EQ(engine.ReceiveFile(), XmodemResult::TimedOut);
        EXPECT_EQ(engine.Failure, XmodemFailure::NoAnswer);
        EXPECT_TRUE(line.sent.starts_with("C\x06" + std::string(9, '\x15')));
    }
    EXPECT_FALSE(fs::exists(*saveFile));
}

// ---- board mode --------------------------------------------------------------------------

// The board's CAN CAN ends a transfer at once, in place of the timeout; no 'C' is ever taken
// for a CRC request (the board's echo of its command holds one).
TEST(XmodemBoardTest, TheBoardsCanCanEndsATransferAtOnce) {
    FakeLine line;
    plotwyn::test::FakeXmodemHost host;
    XmodemEngine engine(line.link, &host);
    const fs::path file = fs::temp_directory_path() / ("cancan-" + std::to_string(::getpid()));
    WriteFile(file, "10 PRINT 1\n");
    host.loadFile = file.string();
    host.saveFile = file.string() + ".got";
    for (const bool sending : {true, false}) {
        SCOPED_TRACE(sending ? "sending" : "receiving");
        line.sent.clear();
        host.screen.clear();
        std::string buf;
        line.Board = [&](FakeLine& l) {
            buf += l.fresh;
            l.fresh.clear();
            if (buf == "\x18") l.Reply("\x06");
            if (buf.ends_with("XMODEM RECEIVE\r")) l.Reply("XMODEM RECEIVE\r\nC\x15");
            if (buf.size() >= 132 || buf == "\x15") l.Reply("\x18\x18");
            if (buf.size() >= 132 || buf == "\x15" || buf.ends_with("XMODEM RECEIVE\r")) buf += "*";
        };
        engine.BeginTransfer();
        const int64_t t0 = line.clock;
        EXPECT_EQ(sending ? engine.SendFile() : engine.ReceiveFile(), XmodemResult::TimedOut);
        EXPECT_EQ(engine.Failure, XmodemFailure::PeerCancelled);
        EXPECT_LT(line.clock - t0, 1000);
        EXPECT_NE(host.screen.find("** cancelled by the board **"), std::string::npos)
            << host.screen;
        EXPECT_FALSE(engine.UsedCrc());
    }
    EXPECT_FALSE(fs::exists(host.saveFile.value()));
    fs::remove(file);
}

// After the board's EOT (the command-line tool waits for its answer, the window does not): ACK
// or silence, done; NAK, EOT again, and silence after a NAK is no confirmation.
TEST(XmodemBoardTest, TheEndIsSentAgainWhenRefused) {
    const struct {
        const char* name;
        std::vector<std::string> answers;
        XmodemResult result;
        int eots;  // sent by the wait, after the first
    } cases[] = {
        {"ACK", {"\x06"}, XmodemResult::Done, 0},
        {"silence", {}, XmodemResult::Done, 0},
        {"NAK, then ACK", {"\x15", "\x06"}, XmodemResult::Done, 1},
        {"NAK, then silence", {"\x15"}, XmodemResult::TimedOut, 1},
        {"NAK for good", std::vector<std::string>(9, "\x15"), XmodemResult::TimedOut, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLine line;
        XmodemEngine engine(line.link);
        size_t next = 0;
        line.Board = [&](FakeLine& l) {
            for (const char ch : l.fresh)
                if (ch == '\x04' && next < c.answers.size()) l.Reply(c.answers[next++]);
            l.fresh.clear();
        };
        line.link.QueueWaiting("\x04");
        EXPECT_EQ(engine.AwaitEndAnswer(), c.result);
        if (c.result != XmodemResult::Done) {
            EXPECT_EQ(engine.Failure, XmodemFailure::EndRefused);
        }
        EXPECT_EQ(line.sent, std::string(size_t(c.eots + 1), '\x04'));
    }
}

}  // namespace
