#include "session/Session.h"

#include <algorithm>
#include <mutex>

#include "link/Clock.h"
#include "settings/ScreenFit.h"

namespace plotwyn {

Session::Hooks::Hooks(Session& session) : TerminalHooks(session.SerialLink), session_(session) {}

bool Session::Hooks::PasteRunning() const {
    return session_.Paste.Running();
}

bool Session::Hooks::LogActive() const {
    return session_.Log.LogActive;
}

void Session::Hooks::LogChar(uint8_t c) {
    session_.Log.LogChar(c);
}

void Session::Hooks::StopLogging() {
    session_.Log.StopLogging();
}

void Session::Hooks::CancelPaste() {
    session_.Paste.CancelPaste();
}

void Session::TransferHost::PutString(std::string_view s) {
    session_.Term.PutString(s);
}

Session::Session(Link& link) : SerialLink(link), hooks_(*this), Term(hooks_) {}

int Session::TransferStep(int interval) {
    if (Watch.XmodemReq()) {
        Xmodem.RunRequested(Watch);
        return interval;
    }
    // A paste starts as if the board's editor had just sent an escape sequence.
    if (Paste.Starting()) Term.SetLastEscTime(SerialLink.Now());
    return Paste.PastePump(interval, Term.Esc().LastEscTime());
}

Session::~Session() = default;

SavedPicture Session::SaveScreenPicture() {
    return SavePicture(Term.Compose(), PicturesDir.empty() ? PicturesFolder() : PicturesDir,
                       QDateTime::currentDateTime());
}

void Session::LoadSettings(const std::string& configPath, const std::string& palettePath,
                           const MessageFn& show, std::optional<GridMax> fitTo) {
    ConfigExitSave = plotwyn::LoadSettings(Config, configPath, palettePath, show);
    if (fitTo) {
        // Each value is in range on its own; together they must still give a window that
        // fits the monitor.
        ClampSettings(Config);
        const int32_t columns = Config.Columns, rows = Config.Rows;
        const GridFit fit = FitGridToArea(
            Config, *fitTo, [](const Settings& s) { return MeasureCell(MakeScreenFont(s)); });
        if (fit != GridFit::Fits && show) show(GridFitText(fit, columns, rows, Config));
    }
    ApplySettings();
}

void Session::ApplySettings() {
    // A damaged file may have stopped part-way; nothing out of range reaches the screen.
    ClampSettings(Config);
    CurrentFont = MakeScreenFont(Config);
    Term.SetGridSize(Config.Columns, Config.Rows);
    SlashedZero = Config.SlashedZero;
    ApplyScreenSettings(Config, Term);
    BellVolume.store(Config.BellVolume);
    SerialLink.SetLastPort({Config.LastPortName, Config.LastBaudRate, Config.LastPortLine});
    SerialLink.SetLastBaudStored(true);
}

void Session::GatherSettings() {
    const Screen& scr = Term.TextScreen();
    StoreScreenFont(Config, CurrentFont);
    Config.Columns = scr.Columns();
    Config.Rows = scr.Rows();
    Config.SlashedZero = SlashedZero;
    GatherScreenSettings(Config, scr);
    Config.BellVolume = BellVolume.load();
    const PortFacts last = SerialLink.LastPort();
    Config.LastPortName = last.Name;
    Config.LastBaudRate = last.Baud;
    Config.LastPortLine = last.Line;
}

bool Session::SaveSettings(const std::string& configPath, const MessageFn& show) {
    GatherSettings();
    if (ConfigExitSave == ExitSave::LeaveFile) return false;
    return SaveConfig(Config, configPath, show);
}

void Session::LoadOptions(const std::string& path) {
    OptionsPath = path;
    plotwyn::LoadOptions(Opts, path);
    Log.TimeStamps = Opts.LogTimeStamps;
    Reconnect.Enabled = Opts.Reconnect;
}

bool Session::SetLogTimeStamps(bool on) {
    Opts.LogTimeStamps = on;
    Log.TimeStamps = on;
    return OptionsPath.empty() || SaveOptions(Opts, OptionsPath);
}

bool Session::SetReconnect(bool on) {
    Opts.Reconnect = on;
    Reconnect.Enabled = on;
    return OptionsPath.empty() || SaveOptions(Opts, OptionsPath);
}

int Session::BacklogStep() {
    const int fill = SerialLink.RxFillPercent();
    if (fill > 98)
        Term.SetRxBacklog(true);
    else if (fill < 95)
        Term.SetRxBacklog(false);
    return fill;
}

void Session::XmodemWatchStep(int32_t elapsedMs) {
    Watch.Tick(elapsedMs);
}

void Session::ScrollOffStep() {
    if (!ScrollOff) return;
    Term.ScrollOffRow();
    ScrollOff = Term.TextScreen().CursorRow() > 1 && ElapsedMs(Keys.LastKeyTime()) < 1000;
}

int64_t Session::ReceiveStep(int64_t startTick, int64_t sliceMs) {
    if (!SerialLink.RetryHeldReplies()) return 0;
    if (RxHold || TransferRequested()) return 0;
    return PumpReceive(Term, Watch, startTick, sliceMs);
}

SessionFacts Session::Facts() const {
    SessionFacts f;
    const Screen& scr = Term.TextScreen();
    f.LastChar = scr.LastChar();
    f.CursorRow = scr.CursorRow();
    f.CursorCol = scr.CursorCol();
    f.LastKey = Keys.LastKey();
    f.PastePos = Paste.PastePos();
    f.PasteLength = Paste.PasteLength();
    f.EscAgeMs = ElapsedMs(Term.Esc().LastEscTime());
    f.LogActive = Log.LogActive;
    f.LampTest = LampTest;
    return f;
}

TickReport Session::Tick(int32_t elapsedMs, int64_t startTick, int64_t sliceMs) {
    TickReport r;
    r.RxFill = BacklogStep();
    r.Before = Facts();
    XmodemWatchStep(elapsedMs);
    ScrollOffStep();
    r.Taken = ReceiveStep(startTick, sliceMs);
    r.ReplyHeld = ReplyHeld();
    return r;
}

bool Session::SerialStalled() const {
    // Without a serial thread there is nothing that could stall.
    // Offline the thread waits for a port without passes; it stalls only inside a device call.
    return SerialLink.SerialThreadRunning() &&
           (SerialLink.LinkState(std::memory_order_acquire) == LinkOnline ||
            SerialLink.DeviceCall(std::memory_order_relaxed) != DeviceCallNone) &&
           ElapsedMs(SerialLink.ThreadPassTime()) > 300;
}

void Session::PrimeTimes(int64_t now) {
    SerialLink.SetLastRxTime(now);
    SerialLink.SetLastTxTime(now);
    SerialLink.SetThreadPassTime(now);
    SerialLink.SetConnectTime(now);
    Term.SetLastEscTime(now);
    Paste.PrimeTimes(now);
    Keys.PrimeTimes(now);
}

void Session::Connected() {
    Term.SetLastEscTime(TickCount());
    RxHold = false;
}

void Session::BeginShutdown() {
    Reconnect.UserClosed();
    Log.LogActive = false;
    SerialLink.SetLinkState(LinkOffline, std::memory_order_release);
    SerialLink.SetDiagMode(Diagnostics::Off);
}

}  // namespace plotwyn
