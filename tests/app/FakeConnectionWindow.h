#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/MainWindow.h"
#include "link/Clock.h"
#include "tests/LinkBytes.h"
#include "tests/LinkHosts.h"
#include "terminal/TerminalAccess.h"
#include "tests/app/TestDialogs.h"

namespace plotwyn::test {

/// A main window, activated, whose tests fake a connection without a device: no serial thread
/// serves it, and there is no device file to vanish, so Timer4 never closes the faked port
/// (under a slow run it would otherwise open a modal box in the middle of a test).
class FakeConnectionWindow : public ::testing::Test {
  protected:
    FakeConnectionWindow() {
        linkHost.Serve(form.Station().Sess().SerialLink());
        form.Station().SetReportsHost(&reports);
        form.ApplicationActivate();
    }
    ~FakeConnectionWindow() override { form.Station().SetReportsHost(&reports.Window()); }

    /// The window's report host, except that the faked port's device is always there.
    class DeviceThere final : public ErrorReportsHost {
      public:
        explicit DeviceThere(ErrorReportsHost& window) : window_(window) {}
        void Show(const std::string& text, const std::string& advice) override {
            window_.Show(text, advice);
        }
        std::string Advise(const PendingErrorRecord& error) override {
            return window_.Advise(error);
        }
        std::string LogFileName() override { return window_.LogFileName(); }
        bool DeviceExists(const std::string&) override { return true; }
        ErrorReportsHost& Window() { return window_; }

      private:
        ErrorReportsHost& window_;
    };

    Screen& scr() { return TerminalAccess::ScreenOf(form.Station().Sess().Term()); }
    /// The command menu's item named `name`.
    QAction* Item(const char* name) { return form.PopupMenu1().Item(name); }
    Link& link() { return form.Station().Sess().SerialLink(); }
    std::string Sent() { return TakeSent(link()); }
    void Feed(std::string_view bytes) {
        for (char c : bytes) form.Station().Sess().Term().FeedByte(uint8_t(c));
    }
    /// One main tick with the event loop freshly idle, so it is never thinned out.
    void RunTick() {
        form.Ticks().SetLastIdleTime(TickCount());
        form.Ticks().Timer1Timer();
    }

    /// The messages the window showed, in order.
    std::vector<std::string> messages;
    TestLinkHost linkHost;
    /// The dialogs: messages are recorded, the rest show unless a test answers them.
    TestDialogs dialogs{[this](const std::string& m) { messages.push_back(m); }};
    TForm1 form{&dialogs};
    DeviceThere reports{*form.Station().ReportsHost()};
};

}  // namespace plotwyn::test
