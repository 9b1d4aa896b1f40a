/*
 * Derives the command menu's visible, enabled and checked items from a state snapshot, and applies
 * a chosen font colour to the terminal. The caller keeps the swap flag between colour choices.
 */
#include "input/CommandMenu.h"

#include <algorithm>

#include "terminal/Terminal.h"

namespace plotwyn {

MenuRules PopupMenuRules(const MenuState& state) {
    MenuRules r;
    r.ConnectVisible = state.LinkState == 0;
    r.DisconnectVisible = state.LinkState != 0;
    r.LogVisible = !state.LogActive;
    r.StopLogVisible = state.LogActive;
    r.PasteVisible = !state.PasteRunning;
    r.CancelPasteVisible = state.PasteRunning;
    r.PasteItemsEnabled = state.LinkState != 0;
    r.DiagChecked = std::clamp(state.DiagMode, 0, 2);
    r.CaptureChecked = state.CaptureRunning;
    return r;
}

namespace {
void SwapEnds(Terminal& term) {
    // Complementing 24 bits is its own inverse: 0x000000 gives 0xFFFFFF, and back.
    for (size_t i : {size_t(0), size_t(15)})
        term.SetPaletteEntry(i, 0xFFFFFFu - (term.TextScreen().Palette()[i] & 0xFFFFFFu));
}
}  // namespace

bool ChooseFontColour(int32_t code, Terminal& term, bool& swapBlackWhite) {
    if (code < 1 || code > FontColourSwap) return false;
    if (swapBlackWhite) {
        SwapEnds(term);
        swapBlackWhite = false;
    }
    // Code 8 is limited to 7, so the swap starts from white text.
    term.SetFontColour(std::min(code, 7));
    if (code == FontColourSwap) {
        SwapEnds(term);
        swapBlackWhite = true;
    }
    return true;
}

}  // namespace plotwyn
