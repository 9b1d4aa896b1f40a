// The raw capture: what the serial thread hands over reaches the file whole and in order, the
// chosen file changes only when the capture stops, and a file that cannot be made or written
// ends the capture with a report, leaving the old file and no temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "link/Link.h"
#include "tests/FileText.h"
#include "tests/serial/PtyBoard.h"
#include "transfer/RawCapture.h"

using namespace plotwyn;
using plotwyn::test::ReadFile;
using plotwyn::test::WriteFile;
namespace fs = std::filesystem;

namespace {

class RawCaptureTest : public ::testing::Test {
  protected:
    RawCaptureTest() {
        dir = fs::temp_directory_path() /
              ("capture-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        file = (dir / "board.bin").string();
    }
    ~RawCaptureTest() override {
        capture.Stop();
        fs::remove_all(dir);
    }
    /// Hands `bytes` over as the serial thread does, in reads of at most 250 bytes.
    void Receive(const std::string& bytes) {
        for (size_t at = 0; at < bytes.size(); at += 250) {
            const std::string chunk = bytes.substr(at, 250);
            if (link.Capture().On())
                link.Capture().Put(reinterpret_cast<const uint8_t*>(chunk.data()),
                                   int32_t(chunk.size()));
        }
    }
    /// The files in the folder but the capture's own.
    std::vector<std::string> Strays() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != "board.bin") out.push_back(e.path().filename().string());
        return out;
    }

    fs::path dir;
    std::string file;
    Link link;
    RawCapture capture{link};
};

TEST_F(RawCaptureTest, EveryByteInOrderAndTheFileReplacedOnlyAtTheStop) {
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes.push_back(char(i * 7 + i / 256));
    WriteFile(file, "old capture");
    ASSERT_TRUE(capture.Start(file));
    EXPECT_TRUE(capture.Running());
    Receive(bytes.substr(0, 100000));
    EXPECT_EQ(ReadFile(file), "old capture") << "the chosen file waits for the stop";
    Receive(bytes.substr(100000));
    EXPECT_TRUE(capture.Stop());
    EXPECT_FALSE(capture.Running());
    EXPECT_TRUE(ReadFile(file) == bytes);
    EXPECT_TRUE(Strays().empty());
    // Stopped, nothing more is taken.
    EXPECT_FALSE(link.Capture().On());
    EXPECT_EQ(link.PendingErrorNumber(), ErrorNone);
}

TEST_F(RawCaptureTest, FailuresEndTheCaptureWithAReportAndLeaveTheOldFile) {
    const struct {
        const char* name;
        bool folderAsTarget;
        bool fileSizeLimit;
        int32_t error;
    } cases[] = {
        {"a folder where the file should be", true, false, ErrorCaptureCreate},
        // A full disk, stood for by a file-size limit.
        {"the disk full", false, true, ErrorCaptureWrite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        if (c.folderAsTarget) {
            fs::create_directories(file);
        } else {
            WriteFile(file, "old capture");
        }
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const rlimit small{4096, old.rlim_max};
        if (c.fileSizeLimit) {
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const bool started = capture.Start(file);
        Receive(std::string(10000, 'x'));
        const bool ended = test::WaitFor([&] { return !capture.Running(); }) && !capture.Stop();
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(started, !c.folderAsTarget);
        EXPECT_TRUE(ended);
        const PendingErrorRecord report = link.TakePendingError();
        EXPECT_EQ(report.Number, c.error);
        EXPECT_EQ(report.Text, file);
        if (!c.folderAsTarget) {
            EXPECT_EQ(ReadFile(file), "old capture");
        }
        EXPECT_TRUE(Strays().empty());
        EXPECT_FALSE(link.Capture().On());
    }
}

TEST(CaptureTapTest, AChunkWithoutRoomMarksTheCaptureOverrunAndNothingMoreIsTaken) {
    CaptureTap tap;
    std::vector<uint8_t> chunk(250, 'a');
    tap.Open();
    int32_t put = 0;
    while (put + 250 <= CaptureTap::Size - 1) {
        tap.Put(chunk.data(), 250);
        put += 250;
    }
    EXPECT_FALSE(tap.Overrun());
    tap.Put(chunk.data(), 250);
    EXPECT_TRUE(tap.Overrun());
    // What was handed over before stays whole for the writer to take.
    const auto take = [&] {
        int32_t held = 0;
        const uint8_t* data = nullptr;
        while (int32_t n = tap.PeekSpan(data)) {
            held += n;
            tap.Advance(n);
        }
        return held;
    };
    EXPECT_EQ(take(), put);
    tap.Put(chunk.data(), 250);
    EXPECT_EQ(take(), 0) << "an overrun capture takes nothing more";
    // Closed and opened again, it starts empty and takes bytes again.
    tap.Close();
    EXPECT_FALSE(tap.On());
    tap.Open();
    EXPECT_FALSE(tap.Overrun());
    tap.Put(chunk.data(), 250);
    EXPECT_EQ(take(), 250);
}

}  // namespace
