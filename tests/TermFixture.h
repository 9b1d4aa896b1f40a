#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "link/Link.h"
#include "tests/LinkHosts.h"
#include "tests/LinkBytes.h"
#include "terminal/Terminal.h"
#include "terminal/TerminalAccess.h"

namespace plotwyn::test {

/// Hooks that record what the terminal asked of the rest of the program.
class RecordingHooks : public TerminalHooks {
  public:
    using TerminalHooks::TerminalHooks;
    bool PasteRunning() const override { return pasteRunning; }
    bool LogActive() const override { return logActive; }
    void LogChar(uint8_t b) override { logged.push_back(char(b)); }
    void StopLogging() override { logActive = false; }
    void CancelPaste() override { pasteRunning = false; }
    void DiagLine(std::string_view line) override { diag += std::string(line) + "\n"; }

    bool pasteRunning = false;
    bool logActive = false;
    std::string logged;
    std::string diag;
};

/// A fresh terminal in the state right after a reset: "DejaVu Sans Mono" 16 px, connected.
struct TestTerminal {
    explicit TestTerminal(int cols = 80, int rows = 24) : hooks(link), term(hooks) {
        linkHost.Serve(link);
        ScreenFont font;
        font.Font.setFamily("DejaVu Sans Mono");
        font.Font.setPixelSize(16);
        term.ApplyLayout(font, cols, rows);
        term.ResetTerminal();
        link.SetLinkState(LinkOnline);
    }

    /// Feeds bytes through the receive path; the board reads as it goes, so a reply held for
    /// room goes out after what was queued before it.
    void Feed(std::string_view bytes) {
        for (char c : bytes) {
            term.FeedByte(uint8_t(c));
            if (link.ReplyHeld()) {
                taken += TakeSent(link);
                link.RetryHeldReplies();
            }
        }
    }
    /// Everything queued for sending so far, taken out of the ring.
    std::string Sent() {
        std::string s = std::move(taken) + TakeSent(link);
        taken.clear();
        return s;
    }

    TestLinkHost linkHost;
    Link link;
    RecordingHooks hooks;
    Terminal term;
    /// What the board has read while Feed ran.
    std::string taken;
};

/// Test fixture around a fresh terminal.
class TermFixture : public ::testing::Test, public TestTerminal {
  protected:
    explicit TermFixture(int cols = 80, int rows = 24) : TestTerminal(cols, rows) {}

    std::string Row(int r) const { return term.TextScreen().ScreenTextRow(r); }
    /// Row text with trailing spaces removed.
    std::string Trimmed(int r) const {
        std::string s = Row(r);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    Screen& scr() { return TerminalAccess::ScreenOf(term); }
};

}  // namespace plotwyn::test
