#include <signal.h>

#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/MainWindow.h"
#include "app/SignalEnd.h"
#include "link/Clock.h"
#include "settings/Config.h"

using namespace plotwyn;
namespace fs = std::filesystem;

// Each stop signal ends the program the way closing the window does: the settings are written.
TEST(SignalEnd, StopSignalsCloseTheWindowAndSaveTheSettings) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        fs::remove(ConfigFile());
        {
            TForm1 form([](const std::string&) {});
            SignalEnd end(&form);
            form.Sess->BellVolume = 35;
            form.show();
            ASSERT_TRUE(form.isVisible());
            raise(number);
            const int64_t start = TickCount();
            while (form.isVisible() && ElapsedMs(start) < 5000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(end.Received(), 1);
        }
        ASSERT_TRUE(fs::exists(ConfigFile()));
        Settings saved;
        ASSERT_TRUE(LoadConfig(saved, ConfigFile()));
        EXPECT_EQ(saved.BellVolume, 35);
    }
    fs::remove(ConfigFile());
}
