#include "input/HotKeys.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "link/Clock.h"
#include "link/Link.h"
#include "terminal/Terminal.h"

namespace plotwyn {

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

std::string DurationText(int64_t ms) {
    const int64_t d = ms / 86400000;
    const int64_t rest = ms % 86400000;
    const int64_t h = rest / 3600000;
    const int64_t m = rest % 3600000 / 60000;
    const int64_t s = rest % 60000 / 1000;
    const int64_t r = ms % 1000;
    char buf[80];
    if (d == 1)
        std::snprintf(buf, sizeof buf, "%lld day, %.2lldh %.2lldm %.2llds", (long long)d,
                      (long long)h, (long long)m, (long long)s);
    else if (d != 0)
        std::snprintf(buf, sizeof buf, "%lld days, %.2lldh %.2lldm %.2llds", (long long)d,
                      (long long)h, (long long)m, (long long)s);
    else if (h != 0)
        std::snprintf(buf, sizeof buf, "%lldh %.2lldm %.2llds", (long long)h, (long long)m,
                      (long long)s);
    else if (m != 0)
        std::snprintf(buf, sizeof buf, "%lldm %.2llds", (long long)m, (long long)s);
    else if (s == 1)
        return "1 second";
    else if (s != 0)
        return std::to_string(s) + " seconds";
    else
        return std::to_string(r) + " ms";
    return buf;
}

bool DecodeControlString(std::string_view text, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '/') {
            out.push_back(text[i++]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '/') {
            out.push_back('/');
            i += 2;
            continue;
        }
        size_t digits = 0;
        int value = 0;
        while (digits < 3 && i + 1 + digits < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[i + 1 + digits]))) {
            value = value * 10 + (text[i + 1 + digits] - '0');
            ++digits;
        }
        if (digits == 0) {
            out.clear();
            return false;
        }
        out.push_back(char(value % 256));
        i += 1 + digits;
    }
    return true;
}

std::string VolumeBoxText(int32_t bellVolume) {
    const int32_t bars = std::clamp(bellVolume, 0, 100) / 5;
    return "BELL volume:\r" + std::string(size_t(bars), '|') + std::string(size_t(20 - bars), '-');
}

std::string InfoText(const InfoFacts& f) {
    const std::string pad = "      ";
    const int64_t h = f.FontHeight, p = f.FontSize;
    const std::string size = h < p ? std::to_string(std::llabs(p)) + " points   (" +
                                         std::to_string(std::llabs(h)) + " px)"
                                   : std::to_string(std::llabs(h)) + " pixels   (" +
                                         std::to_string(std::llabs(p)) + " pt)";
    std::string t = "\r" + pad + f.FontName + pad + "\r" + pad + size + pad + "\r" + "\r";
    t += pad + "cell :  " + std::to_string(f.CellWidth) + " wide  x  " +
         std::to_string(f.CellHeight) + " high" + pad + "\r";
    if (f.LinkState != 0) {
        const int64_t d = std::max<int64_t>(0, f.PasteLastTime - f.PasteStartTime);
        t += "\r" + pad + "connected for " + DurationText(f.ConnectedMs) + pad + "\r";
        t += pad + "last RxD was " + DurationText(f.RxAgoMs) + " ago" + pad + "\r";
        t += pad + "last TxD was " + DurationText(f.TxAgoMs) + " ago" + pad + "\r" + "\r";
        t += pad + "last paste took " + std::to_string(d / 1000) + "." +
             std::to_string(d % 1000 / 100) + " seconds" + pad + "\r";
    }
    if (f.LinkState == 2) t += "\r" + pad + "TTYname :  " + f.TtyName + pad + "\r";
    t += "\r" + pad + "compiled :" + pad + "\r" + pad + f.BuildDate + "  at  " + f.BuildTime + pad +
         "\r" + pad + std::to_string(sizeof(void*) * 8) + "-bit mode" + pad + "\r";
    return t;
}

std::string BuildDateText() {
    // __DATE__ is "Mmm dd yyyy" with the day padded by a space.
    static constexpr const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::string date = __DATE__;
    const int month = int(std::string_view(months).find(date.substr(0, 3)) / 3) + 1;
    const int day = std::atoi(date.substr(4, 2).c_str());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s/%.2d/%.2d", date.substr(7, 4).c_str(), month, day);
    return buf;
}

std::string BuildTimeText() {
    return __TIME__;
}

HotKeys::HotKeys(Terminal& term, HotKeyState state, HotKeyHost* host)
    : term_(term), state_(state), host_(host ? host : &noHost_) {}

HotKey HotKeys::FormKeyUp(const KeyData& key, std::string& s) {
    const HotKey command = ClassifyHotKey(key);
    Run(command, s);
    return command;
}

void HotKeys::ChangeVolume(int delta) {
    const int32_t volume = std::clamp(int32_t(state_.BellVolume.load()) + delta, 0, 100);
    state_.BellVolume.store(uint8_t(volume));
    host_->ShowVolumeBox(VolumeBoxText(volume));
    // One tone at the new loudness.
    term_.screen.BellQueue.store(1);
}

void HotKeys::Run(HotKey command, std::string& s) {
    Link& link = term_.link;
    Screen& scr = term_.screen;
    const bool online = link.LinkState.load(std::memory_order_acquire) == LinkOnline;
    switch (command) {
        case HotKey::None:
            break;
        case HotKey::RxHoldToggle:
            state_.RxHold = !state_.RxHold;
            break;
        case HotKey::RxFlush:
            link.RxFlush();
            break;
        case HotKey::Break:
            if (online) host_->SendBreak();
            break;
        case HotKey::ClearGraphics:
            term_.gfxLayer.ClearLayer();
            break;
        case HotKey::ClearText:
            scr.ClearArea(1, 1, scr.Columns, scr.Rows);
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
            scr.CursorEnabled = !scr.CursorEnabled;
            break;
        case HotKey::CancelPaste:
            if (term_.hooks.PasteRunning()) term_.hooks.CancelPaste();
            break;
        case HotKey::VolumeDown:
            ChangeVolume(-5);
            break;
        case HotKey::VolumeUp:
            ChangeVolume(+5);
            break;
        case HotKey::ScrollOff:
            if (!state_.RxHold) state_.ScrollOff = true;
            break;
        case HotKey::DtrOn:
        case HotKey::DtrOff:
            if (online) host_->SetDtr(command == HotKey::DtrOn);
            break;
        case HotKey::RtsOn:
        case HotKey::RtsOff:
            if (online) host_->SetRts(command == HotKey::RtsOn);
            break;
        case HotKey::ControlString: {
            std::string text;
            if (host_->AskControlString(text) && !DecodeControlString(text, s))
                link.SetPendingError(16);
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
            state_.LampTest = !state_.LampTest;
            host_->ShowText(state_.LampTest ? "\r      lamp test is ON      \r"
                                            : "\r      lamp test is OFF      \r");
            break;
        case HotKey::Information: {
            InfoFacts facts;
            facts.CellWidth = scr.CellWidth;
            facts.CellHeight = scr.CellHeight;
            facts.LinkState = link.LinkState.load(std::memory_order_acquire);
            facts.ConnectedMs = ElapsedMs(link.ConnectTime.load());
            facts.RxAgoMs = ElapsedMs(link.LastRxTime.load());
            facts.TxAgoMs = ElapsedMs(link.LastTxTime.load());
            facts.BuildDate = BuildDateText();
            facts.BuildTime = BuildTimeText();
            if (facts.LinkState == LinkOnline) {
                char name[256];
                if (ttyname_r(link.PortHandle.load(), name, sizeof name) == 0) facts.TtyName = name;
            }
            host_->FillInfo(facts);
            host_->ShowText(InfoText(facts));
            break;
        }
        case HotKey::Bell:
            term_.screen.BellQueue.fetch_add(1);
            break;
    }
}

}  // namespace plotwyn
