/*
 * Plays tones through the real sound library without needing a sound card, by giving it a
 * configuration in which "default" is either a file or a card that is not there. What lands in the
 * file is compared with ToneSamples.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "bell/AlsaTone.h"
#include "bell/Tone.h"
#include "link/Clock.h"

using namespace plotwyn;

namespace {

// Points the sound library's "default" device at a configuration written for the test.
class AlsaConfig {
  public:
    explicit AlsaConfig(const std::string& defaultPcm) {
        path_ = dir_.filePath("asound.conf").toStdString();
        std::ofstream(path_) << defaultPcm;
        setenv("ALSA_CONFIG_PATH", path_.c_str(), 1);
    }
    // The body runs before the members go, so the variable is dropped before the directory it
    // points into is deleted.
    ~AlsaConfig() { unsetenv("ALSA_CONFIG_PATH"); }
    std::string File(const char* name) const { return dir_.filePath(name).toStdString(); }

  private:
    QTemporaryDir dir_;
    std::string path_;
};

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(AlsaTone, WritesTheToneToTheDefaultDevice) {
    QTemporaryDir dir;
    const std::string out = dir.filePath("tone.raw").toStdString();
    AlsaConfig config(
        "pcm.!default {\n"
        "  type file\n"
        "  slave.pcm { type null }\n"
        "  file \"" +
        out +
        "\"\n"
        "  format \"raw\"\n"
        "}\n");
    ASSERT_TRUE(PlayTone(440, 100, 100, true));
    const std::vector<uint8_t> written = ReadAll(out);
    // 100 ms in 4800 bytes is 48 per millisecond: one byte a sample at 48 kHz.
    ASSERT_EQ(written.size(), 4800u);
    // 128 is silence in unsigned 8-bit sound; starting and ending there avoids a click.
    EXPECT_EQ(written.front(), 128);
    EXPECT_EQ(written.back(), 128);
    const auto [lo, hi] = std::minmax_element(written.begin(), written.end());
    // Both limits lie 106 from the middle value of 128.
    EXPECT_GE(*lo, 22);
    EXPECT_LE(*hi, 234);
    EXPECT_EQ(written, ToneSamples(440, 100, 100, true));

    // A short tone still goes out as one 50 ms write; a long one in 200 ms passes.
    std::remove(out.c_str());
    ASSERT_TRUE(PlayTone(440, 10, 100, true));
    // 10 ms alone would be 480 bytes; 50 ms makes 2400.
    EXPECT_EQ(ReadAll(out).size(), 2400u);
    std::remove(out.c_str());
    ASSERT_TRUE(PlayTone(440, 450, 100, true));
    EXPECT_EQ(ReadAll(out), ToneSamples(440, 450, 100, true));
}

TEST(AlsaTone, NoSoundDeviceIsQuietAndQuick) {
    AlsaConfig config("pcm.!default { type hw card 97 }\n");
    // The sound library prints its errors to stderr by default, so silence has to be checked
    // there.
    testing::internal::CaptureStderr();
    const int64_t start = TickCount();
    EXPECT_FALSE(PlayTone(440, 100, 100, true));
    EXPECT_FALSE(PlayTone(440, 100, 100, true));
    EXPECT_LT(ElapsedMs(start), 1000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
