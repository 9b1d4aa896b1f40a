/*
 * Joins the link, terminal, transfers, log and settings into one session and runs the timed work
 * between them. Tick measures the receive ring, takes the status facts and then moves received
 * bytes through PumpReceive into the terminal, whose hooks lead back to the paste and the log. An
 * XMODEM request stops that flow until TransferStep runs the transfer. Settings go from config_ to
 * the parts in ApplySettings and come back through GatherSettings before a save.
 */
#include "session/Session.h"

#include <algorithm>
#include <mutex>

#include "link/Clock.h"
#include "settings/ScreenFit.h"

namespace plotwyn {

Session::Hooks::Hooks(Session& session) : TerminalHooks(session.link_), session_(session) {}

bool Session::Hooks::PasteRunning() const {
    return session_.paste_.Running();
}

bool Session::Hooks::LogActive() const {
    return session_.log_.LogActive;
}

void Session::Hooks::LogChar(uint8_t c) {
    session_.log_.LogChar(c);
}

void Session::Hooks::StopLogging() {
    session_.log_.StopLogging();
}

void Session::Hooks::CancelPaste() {
    session_.paste_.CancelPaste();
}

void Session::TransferHost::PutString(std::string_view s) {
    session_.term_.PutString(s);
}

// Members are built in declaration order: link_, which the hooks' constructor reads, then hooks_,
// then term_. paste_ and log_ follow term_, so the hooks may be called only once the whole session
// is built.
Session::Session(Link& link) : link_(link), hooks_(*this), term_(hooks_) {}

int Session::TransferStep(int interval) {
    if (watch_.XmodemReq()) {
        xmodem_.RunRequested(watch_);
        return interval;
    }
    // A paste starts as if the board's editor had just sent an escape sequence.
    if (paste_.Starting()) term_.SetLastEscTime(link_.Now());
    // LastEscTime is read here, so the stamp for a starting paste has to be set before this call.
    return paste_.PastePump(interval, term_.Esc().LastEscTime());
}

Session::~Session() = default;

SavedPicture Session::SaveScreenPicture() {
    return SavePicture(term_.Compose(), picturesDir_.empty() ? PicturesFolder() : picturesDir_,
                       QDateTime::currentDateTime());
}

void Session::LoadSettings(const std::string& configPath, const std::string& palettePath,
                           const MessageFn& show, std::optional<GridMax> fitTo) {
    configExitSave_ = plotwyn::LoadSettings(config_, configPath, palettePath, show);
    if (fitTo) {
        // Each value is in range on its own; together they must still give a window that
        // fits the monitor.
        ClampSettings(config_);
        // Copied before the fit, which may shrink config_, so that the message can name the wanted
        // grid as well as the one in use.
        const int32_t columns = config_.Columns, rows = config_.Rows;
        const GridFit fit = FitGridToArea(
            config_, *fitTo, [](const Settings& s) { return MeasureCell(MakeScreenFont(s)); });
        if (fit != GridFit::Fits && show) show(GridFitText(fit, columns, rows, config_));
    }
    ApplySettings();
}

void Session::ApplySettings() {
    // A damaged file may have stopped part-way; nothing out of range reaches the screen.
    ClampSettings(config_);
    currentFont_ = MakeScreenFont(config_);
    term_.SetGridSize(config_.Columns, config_.Rows);
    slashedZero_ = config_.SlashedZero;
    ApplyScreenSettings(config_, term_);
    hot_.SetBellVolume(config_.BellVolume);
    link_.SetLastPort({config_.LastPortName, config_.LastBaudRate, config_.LastPortLine});
    link_.SetLastBaudStored(true);
}

// The swap of black and white is not read back from a part: SetSwapBlackWhite writes it straight
// into config_.
void Session::GatherSettings() {
    const Screen& scr = term_.TextScreen();
    StoreScreenFont(config_, currentFont_);
    config_.Columns = scr.Columns();
    config_.Rows = scr.Rows();
    config_.SlashedZero = slashedZero_;
    GatherScreenSettings(config_, scr);
    config_.BellVolume = hot_.BellVolume();
    const PortFacts last = link_.LastPort();
    config_.LastPortName = last.Name;
    config_.LastBaudRate = last.Baud;
    config_.LastPortLine = last.Line;
}

bool Session::SaveSettings(const std::string& configPath, const MessageFn& show) {
    GatherSettings();
    // Config is up to date even when the file is left alone; this refusal returns false without
    // calling `show`.
    if (configExitSave_ == ExitSave::LeaveFile) return false;
    return SaveConfig(config_, configPath, show);
}

void Session::LoadOptions(const std::string& path) {
    optionsPath_ = path;
    plotwyn::LoadOptions(opts_, path);
    log_.TimeStamps = opts_.LogTimeStamps;
    // Overwrites Enabled, so a reconnect asked for on the command line must be applied after this.
    reconnect_.Enabled = opts_.Reconnect;
}

bool Session::SetLogTimeStamps(bool on) {
    opts_.LogTimeStamps = on;
    log_.TimeStamps = on;
    // With no options file there is nothing to fail, so the result is true. The whole of opts_ is
    // written, but not a reconnect_.Enabled that was set directly for one run.
    return optionsPath_.empty() || SaveOptions(opts_, optionsPath_);
}

bool Session::SetReconnect(bool on) {
    opts_.Reconnect = on;
    reconnect_.Enabled = on;
    return optionsPath_.empty() || SaveOptions(opts_, optionsPath_);
}

int Session::BacklogStep() {
    const int fill = link_.RxFillPercent();
    // The gap keeps drawing from flickering on and off: 99 pauses it, a fall to 96 changes
    // nothing, and 94 resumes it.
    if (fill > 98)
        term_.SetRxBacklog(true);
    else if (fill < 95)
        term_.SetRxBacklog(false);
    return fill;
}

void Session::XmodemWatchStep(int32_t elapsedMs) {
    watch_.Tick(elapsedMs);
}

void Session::ScrollOffStep() {
    if (!hot_.ScrollOff()) return;
    term_.ScrollOffRow();
    hot_.SetScrollOff(term_.TextScreen().CursorRow() > 1 &&
                      link_.Since(keys_.LastKeyTime()) < 1000);
}

int64_t Session::ReceiveStep(int64_t startTick, int64_t sliceMs) {
    // Tried before the hold check, so replies still go out while the display is held.
    if (!link_.RetryHeldReplies()) return 0;
    if (hot_.RxHold() || TransferRequested()) return 0;
    // The slice counts from startTick, not from here: with 12 ms already used, 18 of the default
    // 30 remain.
    return PumpReceive(term_, watch_, startTick, sliceMs);
}

SessionFacts Session::Facts() const {
    SessionFacts f;
    const Screen& scr = term_.TextScreen();
    f.LastChar = scr.LastChar();
    f.CursorRow = scr.CursorRow();
    f.CursorCol = scr.CursorCol();
    f.LastKey = keys_.LastKey();
    f.PastePos = paste_.PastePos();
    f.PasteLength = paste_.PasteLength();
    f.EscAgeMs = link_.Since(term_.Esc().LastEscTime());
    f.LogActive = log_.LogActive;
    f.LampTest = hot_.LampTest();
    return f;
}

TickReport Session::Tick(int32_t elapsedMs, int64_t startTick, int64_t sliceMs) {
    TickReport r;
    r.RxFill = BacklogStep();
    // Taken ahead of the scroll-off too, so the cursor row shown is the one before this tick moved
    // anything.
    r.Before = Facts();
    XmodemWatchStep(elapsedMs);
    ScrollOffStep();
    r.Taken = ReceiveStep(startTick, sliceMs);
    r.ReplyHeld = ReplyHeld();
    return r;
}

// Offline and outside a device call this is false however old the last pass is; offline but inside
// a call, 301 ms counts as stalled and 300 does not.
bool Session::SerialStalled() const {
    // Without a serial thread there is nothing that could stall.
    // Offline the thread waits for a port without passes; it stalls only inside a device call.
    return link_.SerialThreadRunning() &&
           (link_.LinkState(std::memory_order_acquire) == LinkOnline ||
            link_.DeviceCall(std::memory_order_relaxed) != DeviceCallNone) &&
           link_.Since(link_.ThreadPassTime()) > 300;
}

void Session::PrimeTimes(int64_t now) {
    link_.SetLastRxTime(now);
    link_.SetLastTxTime(now);
    link_.SetThreadPassTime(now);
    link_.SetConnectTime(now);
    term_.SetLastEscTime(now);
    paste_.PrimeTimes(now);
    keys_.PrimeTimes(now);
}

void Session::Connected() {
    term_.SetLastEscTime(link_.Now());
    // A hold left from the previous connection would make ReceiveStep take nothing from the new
    // one.
    hot_.SetRxHold(false);
}

void Session::BeginShutdown() {
    // Disarmed before the link goes offline, or a later watch step would take the shutdown for a
    // lost device and reopen it.
    reconnect_.UserClosed();
    log_.LogActive = false;
    link_.SetLinkState(LinkOffline, std::memory_order_release);
    link_.SetDiagMode(Diagnostics::Off);
}

}  // namespace plotwyn
