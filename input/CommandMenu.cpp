#include "input/CommandMenu.h"

#include <algorithm>

#include "terminal/Screen.h"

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
    return r;
}

namespace {
void SwapEnds(Screen& screen) {
    for (size_t i : {size_t(0), size_t(15)})
        screen.SetPaletteEntry(i, 0xFFFFFFu - (screen.Palette()[i] & 0xFFFFFFu));
}
}  // namespace

bool ChooseFontColour(int32_t code, Screen& screen, bool& swapBlackWhite) {
    if (code < 1 || code > FontColourSwap) return false;
    if (swapBlackWhite) {
        SwapEnds(screen);
        swapBlackWhite = false;
    }
    screen.SetFontColour(std::min(code, 7));
    if (code == FontColourSwap) {
        SwapEnds(screen);
        swapBlackWhite = true;
    }
    return true;
}

}  // namespace plotwyn
