// Any bytes from the board while the terminal receives a file. The first byte sets how many
// bytes arrive per wait and whether Ctrl-C is typed after a few blocks. Time is virtual, so a
// silent board costs nothing. Whatever comes, the receive ends, and every block stored is one
// the board really sent whole and in order, with its complement and checksum right.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "link/Link.h"
#include "transfer/Xmodem.h"

using namespace plotwyn;

namespace {

bool SentWhole(std::string_view input, uint8_t number, std::string_view data) {
    std::string block{char(XSoh), char(number), char(255 - number)};
    uint8_t sum = 0;
    for (char c : data) sum = uint8_t(sum + uint8_t(c));
    block.append(data);
    block.push_back(char(sum));
    return input.find(block) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t chunk = 1 + (data[0] & 0x3F);
    const int cancelAfter = (data[0] & 0x40) ? 1 + (data[0] >> 7) : -1;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    // Time is virtual: the board's waits move it on.
    struct VirtualClock final : Clock {
        int64_t now = 0;
        int64_t Now() const override { return now; }
    };
    static VirtualClock* clock = new VirtualClock;
    static Link* link = new Link(*clock);
    clock->now = 0;
    link->RxFlush();
    link->TxRing().ReadIndex.store(link->TxRing().WriteIndex.load());
    link->SetLinkState(LinkOnline);
    // Counts the blocks and notes the save question, which it cancels.
    struct Host : XmodemHost {
        int64_t blocks = 0;
        bool asked = false;
        void Progress(const XmodemProgress& p) override { blocks = p.Blocks; }
        std::optional<std::string> AskSaveFile() override {
            asked = true;
            return std::nullopt;
        }
    } host;
    XmodemEngine engine(*link, &host);
    // Time is virtual; the terminal's answers go nowhere; the board's bytes come in pieces.
    struct Board final : LinkHost {
        void IdleWait(Link&, int64_t ms) override { clock.now += ms; }
        void Sleep(int64_t ms) override { clock.now += ms; }
        void ProcessMessages() override {
            link.TxRing().ReadIndex.store(link.TxRing().WriteIndex.load());
            const size_t n = std::min(chunk, input.size() - fed);
            for (size_t i = 0; i < n; ++i) link.RxRing().Push(uint8_t(input[fed + i]));
            fed += n;
            if (cancelAfter >= 0 && blocks >= cancelAfter) engine.Cancel();
        }
        Board(Link& l, VirtualClock& k, std::string_view in, size_t c, int ca, const int64_t& b,
              XmodemEngine& e)
            : link(l), clock(k), input(in), chunk(c), cancelAfter(ca), blocks(b), engine(e) {}
        Link& link;
        VirtualClock& clock;
        std::string_view input;
        size_t chunk;
        int cancelAfter;
        const int64_t& blocks;
        XmodemEngine& engine;
        size_t fed = 0;
    } board(*link, *clock, input, chunk, cancelAfter, host.blocks, engine);
    link->SetHost(&board);
    const bool& asked = host.asked;
    engine.TransferTimeout = 3000;

    const XmodemResult result = engine.ReceiveFile();

    const std::string& got = engine.ReceivedData();
    if (got.size() % XmodemBlockSize != 0) std::abort();
    for (size_t i = 0; i < got.size(); i += XmodemBlockSize)
        if (!SentWhole(input, uint8_t(i / XmodemBlockSize + 1),
                       std::string_view(got).substr(i, XmodemBlockSize)))
            std::abort();
    if (asked != (result == XmodemResult::DialogCancelled)) std::abort();
    if (asked && input.find(char(XEot)) == std::string_view::npos) std::abort();
    link->SetHost(nullptr);
    return 0;
}
