#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "link/Link.h"

namespace plotwyn::test {

/// Everything queued for the board so far, taken out of the send ring.
inline std::string TakeSent(Link& link) {
    std::string out;
    uint8_t b;
    while (link.TxRing().Pop(b)) out.push_back(char(b));
    return out;
}

/// Everything still waiting in the receive ring, taken out of it.
inline std::string TakeReceived(Link& link) {
    std::string out;
    uint8_t b;
    while (link.RxRing().Pop(b)) out.push_back(char(b));
    return out;
}

/// What the receive ring holds, left in it.
inline std::string PeekReceived(const Link& link) {
    std::string out;
    const auto& ring = link.RxRing();
    const int32_t n = ring.Used();
    int32_t r = ring.ReadIndex.load();
    for (int32_t i = 0; i < n; ++i) {
        out.push_back(char(ring.Buffer[size_t(r)]));
        r = RxRingType::Wrap(r + 1);
    }
    return out;
}

/// Puts bytes in the receive ring as the serial thread would; fails the test when it is full.
inline void PushReceived(Link& link, std::string_view bytes) {
    for (char c : bytes) ASSERT_TRUE(link.RxRing().Push(uint8_t(c)));
}

}  // namespace plotwyn::test
