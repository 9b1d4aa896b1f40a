#pragma once
#include <QImage>
#include <cstdint>

#include "graphics/GfxInterpreter.h"
#include "graphics/GfxLayer.h"
#include "terminal/EscInterpreter.h"
#include "terminal/Screen.h"
#include "terminal/ScreenFont.h"
#include "terminal/TerminalHooks.h"

namespace plotwyn {

class Link;

/// One terminal: screen model, both interpreters and the graphics layer, wired together.
/// Everything runs on the user-interface thread.
class Terminal {
  public:
    /// A terminal that replies, logs and pastes through `hooks` (and so on the hooks' link).
    explicit Terminal(TerminalHooks& hooks);
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    Link& link;
    TerminalHooks& hooks;
    Screen screen;
    GfxLayer gfxLayer;
    EscInterpreter esc;
    GfxInterpreter gfx;

    /// Sizes the grid and both layers for `font` at columns x rows and sets glyph placement.
    /// Leaves the layers blank; the caller resets or clears as its situation needs.
    void ApplyLayout(const ScreenFont& font, int32_t columns, int32_t rows);
    /// Puts U+00D8 on the digit zero, or the plain zero back.
    void SetSlashedZero(bool on);

    /// The receive path for one byte: ENQ answered with ACK; every other byte through EscFeed,
    /// GfxFeed and PutChar.
    void FeedByte(uint8_t b) {
        if (b == 5) {
            hooks.Reply(std::string_view("\x06", 1));
            return;
        }
        const std::string_view s1 = esc.EscFeed(b);
        if (s1.size() == 1) {
            FeedGfx(uint8_t(s1[0]));
            return;
        }
        for (char c : s1) FeedGfx(uint8_t(c));
    }

    /// FeedByte for the bytes of `s` from the start while they are printable text that both
    /// interpreters would pass straight on and PutChar would only put in cells: the same
    /// result, a run at a time. Returns how many it took (0: feed the next byte to FeedByte).
    size_t FeedText(const uint8_t* s, size_t n) {
        if (!esc.PassesText() || !gfx.PassesText()) return 0;
        return screen.PutPrintable(s, n);
    }

    /// The full terminal reset.
    void ResetTerminal();

    /// The terminal panel's picture: text layer with the visible graphics layer over it.
    QImage Compose() const;

  private:
    void FeedGfx(uint8_t c) {
        const std::string_view s2 = gfx.GfxFeed(c);
        for (char d : s2) screen.PutChar(uint8_t(d));
    }
};

}  // namespace plotwyn
