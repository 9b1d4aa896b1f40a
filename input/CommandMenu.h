#pragma once
#include <cstdint>

namespace plotwyn {

class Terminal;

/// What the command menu looks at each time it opens.
struct MenuState {
    int32_t LinkState = 0;
    bool LogActive = false;
    bool PasteRunning = false;
    /// 0 off, 1 received data to the console, 2 escape and graphics codes.
    int32_t DiagMode = 0;
    /// A raw capture of the received bytes runs.
    bool CaptureRunning = false;
};

/// Which items the command menu shows, enables and checks for a state. Every item not named
/// here is always visible and enabled.
struct MenuRules {
    bool ConnectVisible = false;      // "CONNECT"
    bool DisconnectVisible = false;   // "DISCONNECT"
    bool LogVisible = false;          // "LOG to file"
    bool StopLogVisible = false;      // "STOP logging"
    bool PasteVisible = false;        // the "paste" submenu
    bool CancelPasteVisible = false;  // "CANCEL paste"
    bool PasteItemsEnabled = false;   // "from clipboard", "from text file"
    /// The diagnostics item to check: 0 "off", 1 "Rx Data -> console", 2 "VT and GFX codes".
    int32_t DiagChecked = 0;
    bool CaptureChecked = false;  // "capture received bytes"

    bool operator==(const MenuRules&) const = default;
};

/// The menu's show, enable and check rules, applied just before it opens.
MenuRules PopupMenuRules(const MenuState& state);

/// Font colour codes of the menu: 1 red ... 7 white (ANSI palette order), 8 swap black and
/// white (white text on the inverted black).
constexpr int32_t FontColourSwap = 8;

/// Chooses the font colour `code` (1..8; anything else does nothing and returns false): undoes
/// a black/white swap, sets the default and current foreground, and swaps again for code 8.
/// Text already on the screen keeps its colours. Returns true when the code was taken.
bool ChooseFontColour(int32_t code, Terminal& term, bool& swapBlackWhite);

}  // namespace plotwyn
