// Waiting for a lost board: when it waits, what it opens, and the board that keeps going away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "session/Reconnect.h"
#include "tests/FakeClock.h"

using namespace plotwyn;
using plotwyn::test::FakeClock;
namespace fs = std::filesystem;

namespace {

// A staged machine: which device paths exist, which open, and a clock the test moves. The
// fixture is the watch's host.
class ReconnectTest : public ::testing::Test, protected ReconnectHost {
  protected:
    ReconnectTest() {
        watch.Enabled = true;
        watch.ByIdDir = "/nonexistent/by-id";
    }
    bool Exists(const std::string& p) override {
        return realFiles ? ReconnectHost::Exists(p) : present.count(p) != 0;
    }
    bool Open(const std::string& p, int32_t baud, const std::string& line) override {
        opens.push_back(p + " " + std::to_string(baud) + " " + line);
        if (!opens_ok) return false;
        online = true;
        return true;
    }
    void Say(const std::string& text) override { said.push_back(text); }
    /// One error-report tick, with the link as it is now.
    void Tick(int64_t ms = 300) {
        now += ms;
        watch.Step(online, online ? port : "", online ? 115200 : 0, "7-E-1");
    }
    void Connect(const std::string& p) {
        port = p;
        present.insert(p);
        online = true;
        Tick();
    }
    void Lose() {
        online = false;
        present.erase(port);
        Tick();
    }

    FakeClock now{1000};
    ReconnectWatch watch{now, this};
    /// Device paths are looked up in the file system, not in `present`.
    bool realFiles = false;
    std::set<std::string> present;
    std::string port;
    bool online = false;
    bool opens_ok = true;
    std::vector<std::string> opens;
    std::vector<std::string> said;
};

TEST_F(ReconnectTest, WaitsForTheSamePathAndReopensWithTheSameSettings) {
    Connect("/dev/ttyACM0");
    Lose();
    EXPECT_TRUE(watch.Waiting());
    EXPECT_EQ(watch.WaitingFor(), "/dev/ttyACM0");
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_TRUE(opens.empty()) << "nothing is tried while the device is missing";

    // Back, but the first opens fail (permissions still being set): quietly tried again.
    present.insert("/dev/ttyACM0");
    opens_ok = false;
    Tick();
    Tick();
    EXPECT_EQ(opens.size(), 2u);
    EXPECT_TRUE(watch.Waiting());
    opens_ok = true;
    Tick();
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens.back(), "/dev/ttyACM0 115200 7-E-1");
    EXPECT_FALSE(watch.Waiting());
    EXPECT_EQ(watch.Reconnects(), 1);
    EXPECT_TRUE(said.empty());

    // Lost again long after: waited for again.
    Tick(6000);
    Lose();
    EXPECT_TRUE(watch.Waiting());
    EXPECT_TRUE(said.empty());
}

TEST_F(ReconnectTest, NoWaitWhenOffOrClosedByTheUserOrStopped) {
    watch.Enabled = false;
    Connect("/dev/ttyUSB0");
    Lose();
    EXPECT_FALSE(watch.Waiting());

    watch.Enabled = true;
    Connect("/dev/ttyUSB0");
    watch.UserClosed();  // DISCONNECT, Ctrl+Space
    online = false;
    Tick();
    EXPECT_FALSE(watch.Waiting());

    Connect("/dev/ttyUSB0");
    Lose();
    ASSERT_TRUE(watch.Waiting());
    watch.StopWaiting();  // Ctrl+Space while waiting
    present.insert("/dev/ttyUSB0");
    Tick();
    EXPECT_TRUE(opens.empty());

    // Switching the option off ends a wait.
    Connect("/dev/ttyUSB0");
    Lose();
    ASSERT_TRUE(watch.Waiting());
    watch.Enabled = false;
    present.insert("/dev/ttyUSB0");
    Tick();
    EXPECT_FALSE(watch.Waiting());
    EXPECT_TRUE(opens.empty());

    // A connection made by hand while waiting ends the wait and is the one watched.
    watch.Enabled = true;
    Connect("/dev/ttyUSB0");
    Lose();
    Connect("/dev/ttyUSB1");
    EXPECT_FALSE(watch.Waiting());
    Lose();
    EXPECT_EQ(watch.WaitingFor(), "/dev/ttyUSB1");
}

// A board that resets whenever it is opened drops off the bus again at once: one reconnect,
// one message, no loop.
TEST_F(ReconnectTest, ABoardThatGoesAwayAgainAtOnceEndsTheWait) {
    Connect("/dev/ttyACM0");
    Lose();
    present.insert("/dev/ttyACM0");
    Tick();
    ASSERT_EQ(opens.size(), 1u);
    Tick(2000);
    Lose();  // within 5 s of the reconnect
    EXPECT_FALSE(watch.Waiting());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("/dev/ttyACM0"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("went away again"), std::string::npos) << said[0];
    for (int i = 0; i < 20; ++i) {
        present.insert("/dev/ttyACM0");
        Tick();
    }
    EXPECT_EQ(opens.size(), 1u);
    EXPECT_EQ(said.size(), 1u);

    // A connection by hand is waited for again; the 5 s apply only after a reconnect.
    Connect("/dev/ttyACM0");
    Lose();
    EXPECT_TRUE(watch.Waiting());
    EXPECT_EQ(said.size(), 1u);
}

// An adapter that comes back under another ttyUSB number is found by its stable name.
TEST_F(ReconnectTest, TheStableNameFindsTheAdapterUnderItsNewName) {
    const fs::path root = fs::temp_directory_path() / ("reconnect-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "by-id");
    const std::string a = (root / "ttyUSB0").string(), b = (root / "ttyUSB1").string();
    std::ofstream(a) << "";
    const std::string stable = (root / "by-id" / "usb-FTDI_FT232R_A1-if00-port0").string();
    fs::create_symlink("../ttyUSB0", stable);
    watch.ByIdDir = (root / "by-id").string();
    realFiles = true;
    EXPECT_EQ(watch.ByIdNameOf(a), stable);
    EXPECT_EQ(watch.ByIdNameOf(b), "");

    Connect(a);
    online = false;
    fs::remove(stable);
    fs::remove(a);
    Tick();
    ASSERT_TRUE(watch.Waiting());
    EXPECT_EQ(watch.WaitingFor(), stable);
    std::ofstream(b) << "";  // another adapter appears: not ours
    Tick();
    EXPECT_TRUE(opens.empty());
    fs::create_symlink("../ttyUSB1", stable);  // ours, under a new name
    Tick();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0], b + " 115200 7-E-1");
    fs::remove_all(root);
}

}  // namespace
