#pragma once
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <cstdint>
#include <string_view>

#include "graphics/GfxInterpreter.h"
#include "graphics/GfxLayer.h"
#include "terminal/EscInterpreter.h"
#include "terminal/Screen.h"
#include "terminal/ScreenFont.h"
#include "terminal/TerminalHooks.h"

namespace plotwyn {

class Link;

/// One terminal: screen model, both interpreters and the graphics layer, wired together.
/// The rest of the program reads the parts and changes them through the operations here.
/// Everything runs on the user-interface thread.
class Terminal {
  public:
    /// A terminal that replies, logs and pastes through `hooks` (and so on the hooks' link).
    explicit Terminal(TerminalHooks& hooks);
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    /// The link replies and typed keys go to.
    Link& ReplyLink() const { return link_; }
    /// The log and paste state the terminal consults.
    TerminalHooks& Hooks() const { return hooks_; }
    /// The screen model: grid, cursor, attributes, colours and the text layer's pixels.
    const Screen& TextScreen() const { return screen_; }
    /// The graphics layer over the text.
    const GfxLayer& Graphics() const { return gfxLayer_; }
    /// The escape-sequence interpreter.
    const EscInterpreter& Esc() const { return esc_; }
    /// The graphics-command interpreter.
    const GfxInterpreter& Gfx() const { return gfx_; }

    /// Sizes the grid and both layers for `font` at columns x rows and sets glyph placement.
    /// Leaves the layers blank; the caller resets or clears as its situation needs.
    void ApplyLayout(const ScreenFont& font, int32_t columns, int32_t rows);
    /// The grid size the next ApplyLayout takes up.
    void SetGridSize(int32_t columns, int32_t rows) { screen_.SetGridSize(columns, rows); }
    /// Puts U+00D8 on the digit zero, or the plain zero back.
    void SetSlashedZero(bool on);

    /// The receive path for one byte: ENQ answered with ACK; every other byte through EscFeed,
    /// GfxFeed and PutChar.
    void FeedByte(uint8_t b) {
        if (b == 5) {
            hooks_.Reply(std::string_view("\x06", 1));
            return;
        }
        const std::string_view s1 = esc_.EscFeed(b);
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
        if (!esc_.PassesText() || !gfx_.PassesText()) return 0;
        return screen_.PutPrintable(s, n);
    }

    /// Text put on the screen past the interpreters: the offline echo of keys, the
    /// transfers' lines.
    void PutChar(uint8_t b) { screen_.PutChar(b); }
    void PutString(std::string_view s) { screen_.PutString(s); }

    /// The full terminal reset.
    void ResetTerminal();
    /// The picture before the first activation: blank grid, red ink on a hidden graphics
    /// layer, cursor home.
    void BlankScreen();
    /// Draws the start-up hint `text` in italics over the second text row, in the text
    /// colours, and puts the cursor on row 4 below it.
    void ShowStartHint(const QString& text);
    /// The hint the window starts with (the replay tool starts with it too, to show a capture
    /// made from the start as the window showed it).
    static constexpr const char* StartHint = "  press Alt-M to view command menu...";
    /// Clears the whole grid, whatever the scrolling region.
    void ClearText() { screen_.ClearArea(1, 1, screen_.Columns(), screen_.Rows()); }
    /// Clears and hides the graphics layer.
    void ClearGraphics() { gfxLayer_.ClearLayer(); }
    /// One step of scroll-off: while the cursor is below row 1, the whole grid scrolls up a
    /// row and the cursor with it.
    void ScrollOffRow();

    /// Colours and the cursor, as the menu, the hot keys and the settings set them.
    void SetPalette(const PaletteTable& palette) { screen_.SetPalette(palette); }
    void SetPaletteEntry(size_t index, uint32_t colour) { screen_.SetPaletteEntry(index, colour); }
    void SetFontColour(int32_t index) { screen_.SetFontColour(index); }
    void SetDimMode(int32_t mode) { screen_.SetDimMode(mode); }
    void SetCursorEnabled(bool on) { screen_.SetCursorEnabled(on); }
    /// The cursor block has been placed for the last move.
    void ClearCursorMoved() { screen_.ClearCursorMoved(); }
    /// Cell drawing pauses while the receive ring is nearly full.
    void SetRxBacklog(bool on) { screen_.SetRxBacklog(on); }
    /// The time stamp of the last escape sequence, set when the timers start, on connecting
    /// and as a paste starts.
    void SetLastEscTime(int64_t t) { esc_.SetLastEscTime(t); }

    /// One more bell for the bell thread, and a single one (a volume change) in place of any
    /// waiting.
    void RingBell() { screen_.RingBell(); }
    void RingBellOnce() { screen_.RingBellOnce(); }
    /// The bells waiting: the bell thread counts them down.
    BellCounter& BellQueue() { return screen_.BellQueue(); }

    /// What changed in each layer since the last call, for the panel to repaint.
    QRegion TakeTextDirty() { return screen_.Layer().TakeDirty(); }
    QRect TakeGraphicsDirty() { return gfxLayer_.TakeDirty(); }

    /// The terminal panel's picture: text layer with the visible graphics layer over it.
    QImage Compose() const;

  private:
    friend struct TerminalAccess;

    void FeedGfx(uint8_t c) {
        const std::string_view s2 = gfx_.GfxFeed(c);
        for (char d : s2) screen_.PutChar(uint8_t(d));
    }

    Link& link_;
    TerminalHooks& hooks_;
    Screen screen_;
    GfxLayer gfxLayer_;
    EscInterpreter esc_;
    GfxInterpreter gfx_;
};

}  // namespace plotwyn
