// The options file beside the settings file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/Options.h"

using namespace plotwyn;
namespace fs = std::filesystem;

namespace {

class OptionsTest : public ::testing::Test {
  protected:
    OptionsTest() {
        dir = fs::temp_directory_path() / ("options-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        path = (dir / "conf" / "Plotwyn64.options").string();
    }
    ~OptionsTest() override { fs::remove_all(dir); }
    void Write(const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Read() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
    std::string path;
};

TEST_F(OptionsTest, LivesBesideTheSettingsFile) {
    EXPECT_EQ(OptionsFileFor("/home/a/.config/Plotwyn64.cfg"), "/home/a/.config/Plotwyn64.options");
    EXPECT_EQ(OptionsFileFor("settings"), "settings.options");
}

TEST_F(OptionsTest, MissingFileKeepsTheDefaultsAndSavingMakesTheFolder) {
    Options o;
    EXPECT_TRUE(LoadOptions(o, path));
    EXPECT_EQ(o, Options{});
    EXPECT_FALSE(fs::exists(path)) << "loading makes nothing";

    o.Reconnect = true;
    ASSERT_TRUE(SaveOptions(o, path));
    EXPECT_EQ(Read(), "log-time-stamps=0\nreconnect=1\n");
    Options back;
    ASSERT_TRUE(LoadOptions(back, path));
    EXPECT_EQ(back, o);
}

TEST_F(OptionsTest, ReadsWhatItKnowsAndPassesOverTheRest) {
    const struct {
        const char* text;
        bool stamps, reconnect;
    } cases[] = {
        {"log-time-stamps=1\r\nreconnect=1\r\n", true, true},
        {" reconnect = 1 \n# a comment\nlog-time-stamps\ncolour=7\n", false, true},
        {"reconnect=yes\nlog-time-stamps=2\n\n=1\n", false, false},
        {"reconnect=1\nreconnect=0\n", false, false},
        {"\x01\xff=\x80\nreconnect=1", false, true},
    };
    for (const auto& c : cases) {
        Write(c.text);
        Options o;
        EXPECT_TRUE(LoadOptions(o, path)) << c.text;
        EXPECT_EQ(o.LogTimeStamps, c.stamps) << c.text;
        EXPECT_EQ(o.Reconnect, c.reconnect) << c.text;
    }
    // A folder where the file should be cannot be read or written.
    fs::remove(path);
    fs::create_directories(path);
    Options o;
    EXPECT_FALSE(SaveOptions(o, path));
}

// Something else than a regular file where the options file should be (a FIFO, read or not,
// a device, a folder) is neither read nor written, and nothing waits for it: the start goes on
// with the options it had. Each try runs in a child that may take 5 s, so a blocked open fails
// the test instead of hanging it.
TEST_F(OptionsTest, SpecialFilesAreNeitherReadNorWrittenAndNothingBlocks) {
    fs::create_directories(dir / "conf");
    const fs::path fifo = dir / "conf" / "fifo.options";
    const fs::path readFifo = dir / "conf" / "read-fifo.options";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(readFifo.c_str(), 0600), 0);
    // Something holds the FIFO open for writing and never writes: a read would wait on it.
    const int reader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = ::open(readFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    fs::create_symlink("/dev/null", dir / "conf" / "device.options");
    fs::create_directories(dir / "conf" / "folder.options");
    for (const fs::path& p :
         {fifo, readFifo, dir / "conf" / "device.options", dir / "conf" / "folder.options"}) {
        SCOPED_TRACE(p.filename().string());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(5);
            Options o;
            o.Reconnect = true;
            const bool loaded = LoadOptions(o, p.string());
            const bool saved = SaveOptions(Options{}, p.string());
            ::_exit((loaded ? 1 : 0) + (saved ? 2 : 0) + (o.Reconnect ? 0 : 4));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "hung";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read, 2: written, 4: options changed";
    }
    char buf[16];
    EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "nothing was written into the FIFO";
    ::close(writer);
    ::close(reader);
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_empty(dir / "conf" / "folder.options"));
}

// A file its owner made read-only is left as it is, and no temporary file beside it: a save
// through a temporary file and a rename would replace it behind the owner's back. Run as
// "nobody" when the tests run as root, who may write anything.
TEST_F(OptionsTest, AFileWeMayNotWriteIsLeftAsItIs) {
    Write("reconnect=1\n");
    ::chmod(path.c_str(), 0444);
    for (const fs::path& folder : {dir, dir / "conf"}) ::chmod(folder.c_str(), 0777);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        if (::access(path.c_str(), W_OK) == 0) ::_exit(4);
        ::_exit(SaveOptions(Options{}, path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(), "reconnect=1\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "conf"), {}), 1);
}

}  // namespace
