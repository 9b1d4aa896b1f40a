#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/MainWindow.h"
#include "tests/app/TestDialogs.h"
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
            test::TestDialogs quiet{[](const std::string&) {}};
            TForm1 form(&quiet);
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

// Under a file-size limit a write past it fails with EFBIG, which the log and the save handle
// as they handle a full disk, instead of the signal ending the program with the settings unsaved.
TEST(SignalEnd, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
    QWidget window;
    SignalEnd end(&window);
    const fs::path file = fs::temp_directory_path() / ("fsize-" + std::to_string(::getpid()));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const rlimit small{4096, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string data(8192, 'x');
    const ssize_t first = ::write(fd, data.data(), data.size());
    const ssize_t second = ::write(fd, data.data(), data.size());
    const int error = errno;
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::close(fd);
    fs::remove(file);
    EXPECT_EQ(first, 4096);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(error, EFBIG);
}
