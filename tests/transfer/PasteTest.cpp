// The paste pump on a virtual clock: what goes to the board at each Timer3 event, in line and
// character mode, and when it waits.
#include <gtest/gtest.h>

#include <mutex>

#include "tests/transfer/FakeLine.h"
#include "transfer/Paste.h"

using namespace plotwyn;
using plotwyn::test::FakeLine;

namespace {

class PasteTest : public ::testing::Test {
  protected:
    PasteTest() : paste(line.link) { SetBaud(115200); }

    void SetBaud(int32_t baud) { line.link.SetPort({{}, baud}); }
    /// One Timer3 event `interval` ms after the last; returns what it queued.
    std::string Event() {
        line.clock += interval;
        interval = Pump();
        const size_t before = line.sent.size();
        line.Drain();
        return line.sent.substr(before);
    }
    /// The pump as the session runs it: a paste starting sets the escape time stamp.
    int Pump() {
        if (paste.Starting()) lastEscTime = line.clock;
        return paste.PastePump(interval, lastEscTime);
    }
    /// Events until the paste ends (or `limit` events), with what each queued.
    std::vector<std::string> RunToEnd(int limit = 100000) {
        std::vector<std::string> out;
        for (int i = 0; i < limit && paste.Running(); ++i) out.push_back(Event());
        return out;
    }
    /// A board that has printed nothing for a while and no escape sequence for longer.
    void QuietBoard() {
        line.link.SetLastRxTime(line.clock - 5000);
        lastEscTime = line.clock - 5000;
    }
    /// Starts a paste and runs its first event, which sends the first byte on its own (the
    /// first second of a paste goes a character at a time); then makes the board quiet so
    /// the next events go a line at a time. Returns what the first event sent.
    std::string StartInLineMode(std::string text) {
        line.sent.clear();
        if (!paste.StartPaste(std::move(text))) return "not started";
        interval = Pump();
        line.Drain();
        QuietBoard();
        return line.sent;
    }

    FakeLine line;
    int64_t lastEscTime = 0;
    PasteEngine paste;
    int interval = PasteIdleInterval;
};

TEST_F(PasteTest, WhatAPasteSends) {
    const struct {
        const char* name;
        std::string clipboard;
        std::string sent;
    } cases[] = {
        {"a plain word goes unchanged, no CR", "PRINT 1", "PRINT 1"},
        {"bit 7 of a plain text stays", "caf\xe9", "caf\xe9"},
        {"CR LF lines end in one CR", "10 A\r\n20 B\r\n", "10 A\r20 B\r"},
        {"blanks and blank lines at the end go", "10 A  \n20 B \n\n  \n", "10 A\r20 B\r"},
        {"byte 26 at the end is kept", "10 A\n\x1a", "10 A\r\x1a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string all = StartInLineMode(c.clipboard);
        for (const std::string& s : RunToEnd()) all += s;
        EXPECT_EQ(all, c.sent);
        EXPECT_EQ(interval, PasteRunInterval);
        Event();
        EXPECT_EQ(interval, PasteIdleInterval);  // back to idle at the next event
    }
}

TEST_F(PasteTest, NothingStartsWithoutText) {
    EXPECT_FALSE(paste.StartPaste(""));
    EXPECT_FALSE(paste.StartPaste("\r\n  \r\n\x01"));
    EXPECT_FALSE(paste.Running());
    ASSERT_TRUE(paste.StartPaste("A"));
    EXPECT_FALSE(paste.StartPaste("B")) << "a second paste while one runs";
    EXPECT_EQ(paste.PasteText(), "A");
}

TEST_F(PasteTest, LineModePiecesFollowTheRate) {
    const std::string longLine = std::string(100, 'x') + "\r\n";
    // The first byte goes alone; the 99 after it in pieces; the event after the last piece
    // ends the paste.
    const struct {
        int32_t baud;
        std::vector<std::string> pieces;
    } cases[] = {
        {115200, {std::string(80, 'x'), std::string(19, 'x') + "\r", ""}},
        {230400, {std::string(40, 'x'), std::string(40, 'x'), std::string(19, 'x') + "\r", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        SetBaud(c.baud);
        EXPECT_EQ(StartInLineMode(longLine), "x");
        // The board stays silent: every event sends the next piece.
        EXPECT_EQ(RunToEnd(), c.pieces);
    }
}

TEST_F(PasteTest, LineModeWaitsForTheEchoOfEachLine) {
    EXPECT_EQ(StartInLineMode("10 A\r20 B\r30 C\r"), "1");
    EXPECT_EQ(Event(), "0 A\r");
    EXPECT_EQ(line.link.PasteLinesPending(), 1);
    // The board echoes, but the line feed has not come yet: the next line waits.
    line.link.SetLastRxTime(line.clock);
    EXPECT_EQ(Event(), "");
    line.link.SetLastRxTime(line.clock);
    EXPECT_EQ(Event(), "");
    // The serial thread counts the echoed line feed down.
    line.link.PasteLineEchoed();
    EXPECT_EQ(Event(), "20 B\r");
    // An echo that never comes is taken as lost after 180 ms of quiet.
    line.link.SetLastRxTime(line.clock);
    int64_t waited = 0;
    std::string next;
    while ((next = Event()).empty()) waited += interval;
    EXPECT_EQ(next, "30 C\r");
    EXPECT_GE(waited, 180 - PasteRunInterval);
    EXPECT_LE(waited, 180 + PasteRunInterval);
}

TEST_F(PasteTest, CharacterModeWhileTheBoardSendsEscapeSequences) {
    ASSERT_TRUE(paste.StartPaste("AB\rC\r"));
    interval = Pump();  // first event: the first byte goes
    line.Drain();
    EXPECT_EQ(line.sent, "A");
    EXPECT_EQ(Event(), "B");
    EXPECT_EQ(Event(), "\r");
    // After a CR: the CR 300 ms old and the board quiet for 300 ms.
    int64_t sinceCr = 0;
    std::string next;
    for (int i = 0; i < 10; ++i) {
        line.link.SetLastRxTime(line.clock);  // the board redraws its line
        lastEscTime = line.clock;
        ASSERT_EQ(Event(), "");
    }
    sinceCr = 0;
    while ((next = Event()).empty()) {
        sinceCr += interval;
        lastEscTime = line.clock;  // still the editor
    }
    EXPECT_EQ(next, "C");
    EXPECT_GE(sinceCr, 300 - 2 * PasteRunInterval);
    EXPECT_EQ(Event(), "\r");
    Event();
    EXPECT_FALSE(paste.Running());
}

TEST_F(PasteTest, CancelAndLostLinkEndThePaste) {
    StartInLineMode("10 A\r20 B\r");
    EXPECT_EQ(Event(), "0 A\r");
    paste.CancelPaste();
    EXPECT_FALSE(paste.Running());
    EXPECT_EQ(paste.PasteText(), "");
    EXPECT_EQ(Event(), "");
    EXPECT_EQ(interval, PasteIdleInterval);

    StartInLineMode("10 A\r20 B\r");
    line.link.SetLinkState(LinkOffline);
    EXPECT_EQ(Event(), "");
    EXPECT_FALSE(paste.Running());
    line.link.SetLinkState(LinkOnline);
    EXPECT_EQ(Event(), "") << "reconnecting does not resume it";
}

TEST_F(PasteTest, AMegabyteGoesThroughWhole) {
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i)
        text += std::to_string(i) + " PRINT \"" + std::string(i % 70, '*') + "\"\r";
    std::string all = StartInLineMode(text);
    while (paste.Running()) {
        all += Event();
        QuietBoard();
    }
    EXPECT_TRUE(all == text) << "sent " << all.size() << " of " << text.size() << " bytes";
}

}  // namespace
