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

TEST(RingTest, QueueStringAdmissionRule) {
    test::TestLinkHost host;
    auto link = std::make_unique<Link>();
    link->SetHost(&host);
    const std::string s255(255, 'x');
    EXPECT_TRUE(link->QueueString(s255));
    EXPECT_TRUE(link->QueueString(s255));  // 255 < 255 + 16
    EXPECT_EQ(link->TxRing().Used(), 510);
    EXPECT_EQ(host.sleeps, 0);
    // Needs fewer than 17 queued; nobody drains, so it gives up after about 200 ms.
    host.realSleep = true;
    const int64_t t0 = TickCount();
    EXPECT_FALSE(link->QueueString("y"));
    EXPECT_GE(ElapsedMs(t0), 200);
    EXPECT_EQ(link->TxRing().Used(), 510);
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
