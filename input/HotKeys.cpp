/*
 * Classifies a released key as one hot key command and carries that command out on the terminal,
 * the link, the host window or the state kept here. Classification touches no state; the switch in
 * Run does the work. Control-string bytes are not queued here: they go back through the caller's
 * string, and the keyboard sends them in its own send step. Receive hold, scroll-off, lamp test
 * and bell volume are kept here and read by others through the getters.
 */
#include "input/HotKeys.h"

#include <algorithm>

#include "link/Clock.h"
#include "link/Link.h"
#include "terminal/Terminal.h"

namespace plotwyn {

// The groups are tried in order and a key that matches nothing in one falls through to the next.
// Ctrl+Alt+1 therefore skips the first group, matches the second as DtrOn and never reaches the
// Ctrl meaning of 1.
HotKey ClassifyHotKey(const KeyData& key) {
    const int vk = key.Vk();
    if (vk == Vk::Scroll) return HotKey::RxHoldToggle;
    if (key.Alt && !key.Ctrl && !key.Shift) {
        switch (vk) {
            case 'A':
                return HotKey::RxFlush;
            case 'B':
                return HotKey::Break;
            case 'C':
                return HotKey::ClearGraphics;
            case 'D':
                return HotKey::ClearText;
            case 'L':
                return HotKey::Logging;
            case 'M':
                return HotKey::Menu;
            case 'P':
                return HotKey::Paste;
            case 'R':
                return HotKey::Reset;
            case 'U':
                return HotKey::CursorToggle;
            case 'Z':
                return HotKey::CancelPaste;
            case Vk::Comma:
                return HotKey::VolumeDown;
            case Vk::Period:
                return HotKey::VolumeUp;
            default:
                break;
        }
    }
    if (key.Alt && !key.Shift) {
        switch (vk) {
            case Vk::Up:
            case '6':
                return HotKey::ScrollOff;
            case '1':
                return HotKey::DtrOn;
            case '2':
                return HotKey::DtrOff;
            case '3':
                return HotKey::RtsOn;
            case '4':
                return HotKey::RtsOff;
            case '7':
                return HotKey::ControlString;
            case '8':
                return HotKey::RxHoldToggle;
            default:
                break;
        }
    }
    // A digit added to this group also needs an entry in the swallow test of
    // Keyboard::FormKeyDown, or its press types a character before the release runs the command.
    if (key.Ctrl && !key.Alt && !key.Shift) {
        switch (vk) {
            case Vk::Space:
                return HotKey::Connect;
            case '1':
                return HotKey::DoubleBuffering;
            case '2':
                return HotKey::LampTest;
            case '8':
                return HotKey::Information;
            case '9':
                return HotKey::Bell;
            default:
                break;
        }
    }
    return HotKey::None;
}

// A null host is replaced by the do-nothing member, so Run calls through host_ without testing it.
HotKeys::HotKeys(Terminal& term, InputHost* host) : term_(term), host_(host ? host : &noHost_) {}

// Returns the command even when Run had nothing to do, such as Break while offline. Only the
// control string writes to `s`; other commands leave it as the caller passed it.
HotKey HotKeys::FormKeyUp(const KeyData& key, std::string& s) {
    const HotKey command = ClassifyHotKey(key);
    Run(command, s);
    return command;
}

void HotKeys::ChangeVolume(int delta) {
    // The sum is formed in 32 bits before it is clamped: 3 - 5 gives -2 and then 0, where a
    // uint8_t would wrap to 254. At the top, 98 + 5 gives 103 and then 100.
    const int32_t volume = std::clamp(int32_t(BellVolume()) + delta, 0, 100);
    SetBellVolume(uint8_t(volume));
    host_->ShowVolumeBox(VolumeBoxText(volume));
    // One tone at the new loudness.
    term_.RingBellOnce();
}

void HotKeys::Run(HotKey command, std::string& s) {
    Link& link = term_.ReplyLink();
    const Screen& scr = term_.TextScreen();
    const bool online = link.LinkState(std::memory_order_acquire) == LinkOnline;
    switch (command) {
        case HotKey::None:
            break;
        case HotKey::RxHoldToggle:
            rxHold_ = !rxHold_;
            break;
        case HotKey::RxFlush:
            link.RxFlush();
            break;
        case HotKey::Break:
            if (online) host_->SendBreak();
            break;
        case HotKey::ClearGraphics:
            term_.ClearGraphics();
            break;
        case HotKey::ClearText:
            term_.ClearText();
            break;
        case HotKey::Logging:
            host_->ToggleLogging();
            break;
        case HotKey::Menu:
            host_->ShowCommandMenu();
            break;
        case HotKey::Paste:
            host_->PasteFromClipboard();
            break;
        case HotKey::Reset:
            term_.ResetTerminal();
            break;
        case HotKey::CursorToggle:
            term_.SetCursorEnabled(!scr.CursorEnabled());
            break;
        case HotKey::CancelPaste:
            // Works during a paste because the keyboard runs hot keys without asking whether one
            // is active.
            if (term_.Hooks().PasteRunning()) term_.Hooks().CancelPaste();
            break;
        case HotKey::VolumeDown:
            ChangeVolume(-5);
            break;
        case HotKey::VolumeUp:
            ChangeVolume(+5);
            break;
        case HotKey::ScrollOff:
            // Refused while received data is held. A hold switched on later does not clear a flag
            // that is already set.
            if (!rxHold_) scrollOff_ = true;
            break;
        case HotKey::DtrOn:
        case HotKey::DtrOff:
            // Both commands share this body and the comparison supplies the level: DtrOff passes
            // false. Offline the command is dropped, not remembered for the next connection.
            if (online) host_->SetDtr(command == HotKey::DtrOn);
            break;
        case HotKey::RtsOn:
        case HotKey::RtsOff:
            if (online) host_->SetRts(command == HotKey::RtsOn);
            break;
        case HotKey::ControlString: {
            std::string text;
            // A cancelled prompt leaves `s` alone and raises no error, since decoding is then
            // skipped. "A/13//" puts the three bytes A, CR and / in `s`; "/300" gives 300 mod 256
            // = 44, a comma. A "/" without a digit leaves `s` empty and sets the pending error.
            if (host_->AskControlString(text) && !DecodeControlString(text, s))
                link.SetPendingError(ErrorControlDigits);
            break;
        }
        case HotKey::Connect:
            host_->ConnectOrDisconnect();
            break;
        case HotKey::DoubleBuffering:
            host_->ShowText(host_->ToggleDoubleBuffering()
                                ? "\r      Double Buffering is ON      \r"
                                : "\r      Double Buffering is OFF      \r");
            break;
        case HotKey::LampTest:
            lampTest_ = !lampTest_;
            host_->ShowText(lampTest_ ? "\r      lamp test is ON      \r"
                                      : "\r      lamp test is OFF      \r");
            break;
        case HotKey::Information: {
            InfoFacts facts;
            facts.CellWidth = scr.CellWidth();
            facts.CellHeight = scr.CellHeight();
            // Read once into the record, and the test below uses that copy, so the state shown and
            // the presence of a terminal name agree even if the link changes meanwhile.
            facts.LinkState = link.LinkState(std::memory_order_acquire);
            facts.ConnectedMs = link.Since(link.ConnectTime());
            facts.RxAgoMs = link.Since(link.LastRxTime());
            facts.TxAgoMs = link.Since(link.LastTxTime());
            facts.BuildDate = BuildDateText();
            facts.BuildTime = BuildTimeText();
            if (facts.LinkState == LinkOnline) {
                facts.TtyName = TtyName(link.PortHandle());
            }
            // Has to run before InfoText, because the font and the paste times come from the host.
            host_->FillInfo(facts);
            host_->ShowText(InfoText(facts));
            break;
        }
        case HotKey::Bell:
            term_.RingBell();
            break;
    }
}

}  // namespace plotwyn
