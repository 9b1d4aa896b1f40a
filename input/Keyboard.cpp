/*
 * Turns the window's key events into bytes for the board, or into a local echo while the link is
 * offline. A press first goes through FormKeyDown, which sends fixed sequences and may swallow the
 * key; if it does not, each character goes through FormKeyPress. A release sends function keys and
 * runs the hot keys, then uses the same send step as key down. Both sending paths drop their bytes
 * during a paste, and hold none back for later when a transfer is requested.
 */
#include "input/Keyboard.h"

#include "link/Clock.h"
#include "link/Link.h"
#include "transfer/Xmodem.h"
#include "transfer/XmodemWatch.h"
#include "terminal/Terminal.h"

namespace plotwyn {

// Digits and letters pass unchanged because Qt gives them their ASCII codes, which are also the
// codes the tables use. Function keys are shifted by a constant: F10 becomes 112 + 9 = 121.
int VirtualKey(int qtKey) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return Vk::F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
        case Qt::Key_Backspace:
            return Vk::Back;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as Backtab, so both end up sending a plain tab.
        case Qt::Key_Backtab:
            return Vk::Tab;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return Vk::Return;
        case Qt::Key_Escape:
            return Vk::Escape;
        case Qt::Key_Space:
            return Vk::Space;
        case Qt::Key_PageUp:
            return Vk::Prior;
        case Qt::Key_PageDown:
            return Vk::Next;
        case Qt::Key_End:
            return Vk::End;
        case Qt::Key_Home:
            return Vk::Home;
        case Qt::Key_Left:
            return Vk::Left;
        case Qt::Key_Up:
            return Vk::Up;
        case Qt::Key_Right:
            return Vk::Right;
        case Qt::Key_Down:
            return Vk::Down;
        case Qt::Key_Insert:
            return Vk::Insert;
        case Qt::Key_Delete:
            return Vk::Delete;
        case Qt::Key_ScrollLock:
            return Vk::Scroll;
        case Qt::Key_Comma:
        case Qt::Key_Less:
            return Vk::Comma;
        case Qt::Key_Period:
        case Qt::Key_Greater:
            return Vk::Period;
        // Qt reports the shifted symbol; the tables think in physical keys.
        case Qt::Key_ParenRight:
            return '0';
        case Qt::Key_Exclam:
            return '1';
        case Qt::Key_At:
            return '2';
        case Qt::Key_NumberSign:
            return '3';
        case Qt::Key_Dollar:
            return '4';
        case Qt::Key_Percent:
            return '5';
        case Qt::Key_AsciiCircum:
            return '6';
        case Qt::Key_Ampersand:
            return '7';
        case Qt::Key_Asterisk:
            return '8';
        case Qt::Key_ParenLeft:
            return '9';
        default:
            return 0;
    }
}

KeyData KeyData::FromQt(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                        bool autoRepeat) {
    KeyData k;
    k.Key = key;
    k.Shift = modifiers.testFlag(Qt::ShiftModifier);
    k.Ctrl = modifiers.testFlag(Qt::ControlModifier);
    k.Alt = modifiers.testFlag(Qt::AltModifier);
    k.Text = text;
    k.AutoRepeat = autoRepeat;
    return k;
}

Keyboard::Keyboard(Terminal& term, XmodemWatch& watch, XmodemEngine& xmodem, InputHost* host)
    : term_(term), watch_(watch), xmodem_(xmodem), host_(host ? host : &noHost_) {}

// Return, Backspace and Escape get fixed codes whatever text Qt attached. An empty result means
// the press types nothing.
std::string Keyboard::PressChars(const KeyData& key) {
    switch (key.Key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return "\r";
        case Qt::Key_Backspace:
            return "\b";
        case Qt::Key_Escape:
            return "\x1b";
        default:
            break;
    }
    if (key.Ctrl && key.Key >= 0x20 && key.Key <= 0x7E) {
        // The X11 control mapping, taken from the key itself: test tools and some layouts
        // deliver Ctrl+C with the text "c" instead of "\x03".
        const int k = key.Key;
        // Letters and the symbols from '@' up keep their low five bits: 'C' is 0x43 and gives 3,
        // '[' is 0x5B and gives 27. Digits 3 to 7 map to 27 to 31, and characters without a
        // control code, such as 9, stand for themselves.
        char c;
        if (k >= '@' || k == ' ')
            c = char(k & 0x1F);
        else if (k == '2')
            c = 0;
        else if (k >= '3' && k <= '7')
            c = char(k - '3' + 27);
        else if (k == '8')
            c = 127;
        else if (k == '/')
            c = 31;
        else
            c = char(k);
        // Built with an explicit length so that a NUL, as from Ctrl+Space, is kept as one
        // character.
        return std::string(1, c);
    }
    std::string out;
    for (QChar q : key.Text) {
        // The board speaks 8-bit codes; characters beyond Latin-1 have none.
        if (q.unicode() <= 0xFF) out.push_back(char(q.unicode()));
    }
    return out;
}

// Later tests overwrite the result of earlier ones, so their order decides which modifier wins. A
// true result means only that no key press may follow, not that something was sent: the send step
// may still drop the bytes.
bool Keyboard::FormKeyDown(const KeyData& key) {
    lastKeyTime_ = term_.ReplyLink().Now();
    // Returning false is harmless here, since FormKeyPress makes the same test and drops the
    // characters.
    if (host_->CopyViewVisible()) return false;
    const int vk = key.Vk();
    std::string s;
    bool swallow = false;
    // With Alt held these keys send nothing, which leaves Alt+Up to the scroll-off hot key.
    if (!key.Alt) {
        switch (vk) {
            case Vk::Tab:
                s = "\t";
                // Only single codes are recorded for the status row; the escape sequences leave
                // the previous value standing.
                lastKey_ = 9;
                break;
            case Vk::Prior:
                s = "\x1b[5~";
                break;
            case Vk::Next:
                s = "\x1b[6~";
                break;
            case Vk::End:
                s = "\x1b[4~";
                break;
            case Vk::Home:
                s = "\x1b[1~";
                break;
            case Vk::Left:
                s = "\x1b[D";
                break;
            case Vk::Up:
                s = "\x1b[A";
                break;
            case Vk::Right:
                s = "\x1b[C";
                break;
            case Vk::Down:
                s = "\x1b[B";
                break;
            case Vk::Insert:
                s = "\x1b[2~";
                break;
            case Vk::Delete:
                s = "\x7f";
                lastKey_ = 127;
                break;
            case Vk::F10:
            case Vk::Scroll:
                // Both keys act on release: F10 sends its sequence there and Scroll Lock toggles
                // the receive hold.
                swallow = true;
                break;
            default:
                break;
        }
    }
    if (key.Ctrl && vk == Vk::Return) {
        s = "\n";
        lastKey_ = 10;
    }
    if (key.Ctrl && vk == Vk::Key0) {
        // A string made from the literal "\0" would be empty and send nothing, hence the explicit
        // count.
        s.assign(1, '\0');
        lastKey_ = 0;
    }
    // Alt results come last so they win when Ctrl is held as well.
    if (key.Alt && vk == Vk::Return) {
        s = "\r\n";
        lastKey_ = 255;
    }
    if (key.Alt && vk == Vk::Key0) {
        s.assign(1, '\0');
        lastKey_ = 0;
    }
    // Without this, Tab would go out twice, once from here and once as a typed character.
    if (!s.empty()) swallow = true;
    // Ctrl+Space is the connect key; unswallowed it would also type a NUL, since 0x20 & 0x1F is 0.
    if (key.Ctrl && vk == Vk::Space) swallow = true;
    // Ctrl+1, 2, 8 and 9 are hot keys; without this they would also type 1, NUL, DEL or 9.
    if (key.Ctrl && !key.Alt && !key.Shift && (vk == '1' || vk == '2' || vk == '8' || vk == '9'))
        swallow = true;
    // Wider than the hot key table on purpose of the test itself: Alt+Q runs no command, yet types
    // nothing either.
    if (key.Alt && (vk == Vk::Space || (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') ||
                    vk == Vk::Comma || vk == Vk::Period))
        swallow = true;
    SendStep(s, true);
    return swallow;
}

void Keyboard::FormKeyPress(uint8_t ch) {
    if (host_->CopyViewVisible()) return;
    lastKey_ = ch;
    // Placed before the paste and link tests, so Ctrl+C reaches the transfer engine in those
    // states too.
    if (ch == 3) xmodem_.Cancel();
    if (term_.Hooks().PasteRunning()) return;
    Link& link = term_.ReplyLink();
    if (link.LinkState(std::memory_order_acquire) == LinkOffline) {
        // Codes 7 to 13, such as bell, backspace, tab and the line ends, go to the terminal to act
        // on. Other control codes are spelled out: 3 shows as <03> and 27 as <27>. The largest is
        // 31, so two digits are enough.
        if (ch <= 6 || (ch >= 14 && ch <= 31)) {
            const char shown[5] = {'<', char('0' + ch / 10), char('0' + ch % 10), '>', 0};
            term_.PutString(shown);
        } else {
            term_.PutChar(ch);
        }
        const int64_t now = link.Now();
        link.SetLastRxTime(now);
        link.SetLastTxTime(now);
        return;
    }
    // Typed bytes are discarded while a transfer is requested, so they cannot mix with its data.
    if (!watch_.XmodemRecvReq() && !watch_.XmodemSendReq())
        link.QueueInput(std::string_view(reinterpret_cast<const char*>(&ch), 1));
}

void Keyboard::FormKeyUp(const KeyData& key) {
    lastKeyTime_ = term_.ReplyLink().Now();
    const int vk = key.Vk();
    if (host_->CopyViewVisible()) {
        // The view closes on release because the press has by then been dropped. Closing it on the
        // press would let the same Enter or Escape go on to the board.
        if (vk == Vk::Return || vk == Vk::Escape) host_->CloseCopyView();
        return;
    }
    std::string s;
    if (!key.Alt && !key.Ctrl && vk >= Vk::F1 && vk <= Vk::F12) {
        static constexpr const char* kPlain[12] = {"11", "12", "13", "14", "15", "17",
                                                   "18", "19", "20", "21", "23", "24"};
        // Indexed like the plain table: Shift+F3 is index 2 and sends ESC [25~. A null entry means
        // the shifted key sends nothing.
        static constexpr const char* kShifted[12] = {
            nullptr, nullptr, "25", "26", "28", "29", "31", "32", "33", "34", nullptr, nullptr};
        const int i = vk - Vk::F1;
        const char* code = key.Shift ? kShifted[i] : kPlain[i];
        if (code) s = std::string("\x1b[") + code + "~";
        // Called before the send step below queues the sequence, so the watch is opened before the
        // board can answer.
        if (!key.Shift && (vk == Vk::F11 || vk == Vk::F12)) watch_.Open(250);
    }
    // Runs even during a paste, which is what lets Alt+Z cancel it. The host receives `s` with any
    // function key sequence already in it and may replace it.
    host_->RunHotKeys(key, s);
    SendStep(s, false);
}

void Keyboard::KeyPressEvent(const KeyData& key) {
    if (FormKeyDown(key)) return;
    // The cast keeps Latin-1 codes above 127 positive where char is signed: 0xE9 arrives as 233.
    for (char c : PressChars(key)) FormKeyPress(uint8_t(c));
}

void Keyboard::KeyReleaseEvent(const KeyData& key) {
    // Only releases are filtered. Repeated presses pass through, so a held letter or cursor key
    // keeps sending.
    if (key.AutoRepeat) return;
    FormKeyUp(key);
}

void Keyboard::SendStep(std::string_view s, bool fromKeyDown) {
    // The empty test also protects the reads of s[0] below.
    if (s.empty() || term_.Hooks().PasteRunning()) return;
    Link& link = term_.ReplyLink();
    if (link.LinkState(std::memory_order_acquire) == LinkOffline) {
        if (s[0] == '\x1b') {
            // Made visible: the ESC itself draws nothing, so the frame shows what was sent.
            term_.PutString(" esc\"");
            term_.PutString(s);
            term_.PutString("\" ");
        } else if (fromKeyDown && s[0] == '\0') {
            // Reached by Ctrl+0 and Alt+0. A control string that starts with NUL comes from a
            // release and is echoed as it is.
            term_.PutString("<00>");
        } else {
            term_.PutString(s);
        }
        return;
    }
    if (!watch_.XmodemRecvReq() && !watch_.XmodemSendReq()) link.QueueInput(s);
}

}  // namespace plotwyn
