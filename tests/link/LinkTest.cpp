#include <gtest/gtest.h>

#include <poll.h>

#include <string>

#include "link/Clock.h"
#include "link/Link.h"
#include "tests/LinkHosts.h"

using namespace plotwyn;

TEST(RingTest, RxRingHoldsOneLessThanItsSize) {
    auto link = std::make_unique<Link>();
    int stored = 0;
    for (int i = 0; i < RxRingSize; ++i) stored += link->RxRing().Push(uint8_t(i));
    EXPECT_EQ(stored, RxRingSize - 1);
    EXPECT_EQ(link->RxRing().Used(), RxRingSize - 1);
    EXPECT_EQ(link->RxFillPercent(), 99);
}

TEST(RingTest, FillPercentUsesIntegerArithmetic) {
    auto link = std::make_unique<Link>();
    for (int i = 0; i < 2621; ++i) link->RxRing().Push(0);
    EXPECT_EQ(link->RxFillPercent(), 0);
    link->RxRing().Push(0);
    EXPECT_EQ(link->RxFillPercent(), 1);
}

TEST(RingTest, QueueStringAdmissionRuleNeverWaits) {
    test::TestLinkHost host;
    auto link = std::make_unique<Link>();
    link->SetHost(&host);
    const std::string s255(255, 'x');
    EXPECT_TRUE(link->QueueString(s255));
    EXPECT_TRUE(link->QueueString(s255));  // 255 < 255 + 16
    EXPECT_EQ(link->TxRing().Used(), 510);
    // Needs fewer than 17 queued: refused at once, nothing queued, nothing slept.
    EXPECT_FALSE(link->QueueString("y"));
    EXPECT_EQ(link->TxRing().Used(), 510);
    EXPECT_EQ(host.sleeps, 0);
}

TEST(RingTest, TxCapIsATenthOfASecondOfLineTime) {
    const struct {
        int32_t baud;
        int32_t cap;
    } cases[] = {{0, 525},       {9600, 525},      {57600, 576},
                 {115200, 1152}, {1000000, 10000}, {4000000, 16383}};
    for (const auto& c : cases) {
        auto link = std::make_unique<Link>();
        link->SetPort({"/dev/ttyX", c.baud, "8-N-1"});
        EXPECT_EQ(link->TxCap(), c.cap) << c.baud;
        link->ForgetPort();
        EXPECT_EQ(link->TxCap(), 525) << c.baud;
    }
}

// Keys and mouse reports go whole while they fit under the cap, or are dropped at once and
// counted; so a Ctrl+C typed after a burst waits behind at most the cap's worth of bytes.
TEST(RingTest, KeysOverTheCapAreDroppedAtOnceAndCounted) {
    test::TestLinkHost host;
    auto link = std::make_unique<Link>();
    link->SetHost(&host);
    link->SetPort({"/dev/ttyX", 115200, "8-N-1"});
    int admitted = 0;
    for (int i = 0; i < 3000; ++i) admitted += link->QueueInput("k");
    EXPECT_EQ(admitted, 1152);
    EXPECT_EQ(link->InputDropped(), 3000 - 1152);
    EXPECT_FALSE(link->QueueInput("\x1b[A"));  // never a part of a sequence
    EXPECT_EQ(link->TxRing().Used(), 1152);
    // The board takes a few bytes: Ctrl+C goes, behind no more than 100 ms of line time.
    uint8_t b[3];
    link->TxRing().Advance(link->TxRing().Peek(b, 3));
    EXPECT_TRUE(link->QueueInput("\x03"));
    EXPECT_LE(link->TxRing().Used() - 1, 1152);
    EXPECT_EQ(host.sleeps, 0);
}

// A reply that does not fit is held, and those after it queue up behind it; when room comes
// they go in order. One that finds no room for 200 ms is dropped and counted, and the next has
// as long again.
TEST(RingTest, HeldRepliesGoInOrderOrAreDroppedAfter200Ms) {
    test::FakeClock clock{1000};
    test::TestLinkHost host;
    host.clock = &clock;
    auto link = std::make_unique<Link>(clock);
    link->SetHost(&host);
    link->SetLinkState(LinkOnline);
    const std::string fill(520, 'f');
    for (size_t i = 0; i < fill.size(); ++i) link->TxRing().Push('f');
    EXPECT_TRUE(link->QueueReply("\x06"));  // 521 <= 525
    EXPECT_FALSE(link->ReplyHeld());
    EXPECT_FALSE(link->QueueReply("R1:abcd"));
    EXPECT_TRUE(link->ReplyHeld());
    // A short one behind it would fit, but order comes first.
    EXPECT_FALSE(link->QueueReply("\x06"));
    EXPECT_FALSE(link->QueueReply("R3:xyz"));
    clock += 199;
    EXPECT_FALSE(link->RetryHeldReplies());
    EXPECT_EQ(link->RepliesDropped(), 0);
    clock += 1;
    // The first has waited 200 ms: dropped. The ACK behind it fits and goes; R3 does not.
    EXPECT_FALSE(link->RetryHeldReplies());
    EXPECT_EQ(link->RepliesDropped(), 1);
    EXPECT_EQ(link->TxRing().Used(), 522);
    clock += 150;
    EXPECT_FALSE(link->RetryHeldReplies());
    EXPECT_EQ(link->RepliesDropped(), 1);  // R3 has waited only 150 ms of its own
    EXPECT_TRUE(link->ReplyHeld());
    // The board reads: R3 goes, and replies flow again.
    uint8_t sink[600];
    link->TxRing().Advance(link->TxRing().Peek(sink, sizeof sink));
    EXPECT_TRUE(link->RetryHeldReplies());
    EXPECT_TRUE(link->QueueReply("R4"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sink), 522).substr(520), "\x06\x06");
    const int32_t n = link->TxRing().Peek(sink, sizeof sink);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sink), size_t(n)), "R3:xyzR4");
    EXPECT_EQ(host.sleeps, 0);
    // Going offline forgets what was held.
    for (int i = 0; i < 600; ++i) link->TxRing().Push('f');
    EXPECT_FALSE(link->QueueReply("R5"));
    link->SetLinkState(LinkOffline);
    EXPECT_TRUE(link->RetryHeldReplies());
}

// XMODEM's blocks wait for room with window events running, and give up after the timeout.
TEST(RingTest, QueueWaitingPumpsEventsThenGivesUp) {
    test::FakeClock clock{0};
    test::TestLinkHost host;
    host.clock = &clock;
    auto link = std::make_unique<Link>(clock);
    link->SetHost(&host);
    link->SetLinkState(LinkOnline);
    EXPECT_TRUE(link->QueueWaiting(std::string(132, 'b')));
    EXPECT_EQ(host.sleeps, 0);
    for (int i = 0; i < 100; ++i) link->TxRing().Push('f');
    EXPECT_FALSE(link->QueueWaiting(std::string(132, 'b')));
    EXPECT_GE(clock, 200);
    EXPECT_LE(clock, 210);
    EXPECT_EQ(link->TxRing().Used(), 232);
}

TEST(RingTest, QueueStringCutsAt255AndWraps) {
    auto link = std::make_unique<Link>();
    link->TxRing().WriteIndex = 16380;
    link->TxRing().ReadIndex = 16380;
    EXPECT_TRUE(link->QueueString(std::string(300, 'a')));
    EXPECT_EQ(link->TxRing().Used(), 255);
    EXPECT_EQ(link->TxRing().WriteIndex.load(), (16380 + 255) % 16384);
}

TEST(RingTest, ReadAndWaitRxByte) {
    auto link = std::make_unique<Link>();
    uint8_t b = 9;
    EXPECT_FALSE(link->ReadRxByte(b, 0));
    EXPECT_EQ(b, 0);
    for (uint8_t c : {'x', 'y', 'C'}) link->RxRing().Push(c);
    EXPECT_TRUE(link->WaitRxByte('C', 3000));
    EXPECT_TRUE(link->RxRing().Empty());
    for (uint8_t c : {'x', 'y', 'z'}) link->RxRing().Push(c);
    EXPECT_FALSE(link->WaitRxByte('C', 50));
    EXPECT_TRUE(link->RxRing().Empty());
}

TEST(RingTest, FlushRingsEmptiesBoth) {
    auto link = std::make_unique<Link>();
    link->RxRing().Push(1);
    link->QueueString("abc");
    link->FlushRings();
    EXPECT_TRUE(link->RxRing().Empty());
    EXPECT_TRUE(link->TxRing().Empty());
    EXPECT_EQ(link->SerialPause(), 0);
}

TEST(RingTest, RxNoticeSignalsOnlyWhenAskedFor) {
    auto link = std::make_unique<Link>();
    const auto signalled = [&] {
        pollfd p{link->RxNoticeFd(), POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    };
    // Not asked: arriving bytes leave the descriptor alone.
    link->RxRing().Push(1);
    link->RxArrived();
    EXPECT_FALSE(signalled());

    // Asked while bytes wait: signalled at once.
    link->ArmRxNotice();
    EXPECT_TRUE(signalled());
    link->TakeRxNotice();
    EXPECT_FALSE(signalled());

    // Asked on an empty ring: the next arrival signals, once.
    link->RxFlush();
    link->ArmRxNotice();
    EXPECT_FALSE(signalled());
    link->RxRing().Push(2);
    link->RxArrived();
    EXPECT_TRUE(signalled());
    link->TakeRxNotice();
    link->RxRing().Push(3);
    link->RxArrived();
    EXPECT_FALSE(signalled());
}
