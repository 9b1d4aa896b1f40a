/*
 * Checks that a composed terminal picture survives the round trip to a PNG on disk, that a name
 * already taken gets a numbered suffix, and where the default folder lies. The fixture makes a
 * temporary directory for each test and removes it with its contents afterwards, so name clashes
 * come only from the test's own saves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "terminal/SavedPicture.h"
#include "tests/TermFixture.h"

using namespace plotwyn;
namespace fs = std::filesystem;

namespace {

class SavedPictureTest : public test::TermFixture {
  protected:
    SavedPictureTest() {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/plotwyn-pictures-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~SavedPictureTest() override { fs::remove_all(dir); }
    std::string dir;
    // A fixed time makes the file name predictable: 06:45:12 on 15 December 2026 gives
    // 20261215-064512.
    const QDateTime when{QDate(2026, 12, 15), QTime(6, 45, 12)};
};

// The saved file holds the composed text and graphics layers pixel for pixel, at the layers'
// size, under a time-stamped name that never overwrites an earlier picture.
TEST_F(SavedPictureTest, SavesTheComposedLayersUnderAStampedName) {
    Feed("\x1b[31mRED\x1b[0m text\r\n\x10INK 2\r\x10LINE 0,0,200,100\r\x10PLOT 5,60\r");
    const QImage composed = term.Compose();
    ASSERT_FALSE(composed.isNull());

    const SavedPicture first = SavePicture(composed, dir, when);
    ASSERT_TRUE(first.Ok);
    EXPECT_EQ(first.Path, dir + "/Plotwyn64-20261215-064512.png");
    const QImage back(QString::fromStdString(first.Path));
    EXPECT_EQ(back.size(), composed.size());
    // A PNG may load in another pixel format than the composed image has, so both are converted
    // before comparing.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
              composed.convertToFormat(QImage::Format_RGB32));

    const SavedPicture second = SavePicture(composed, dir, when);
    ASSERT_TRUE(second.Ok);
    EXPECT_EQ(second.Path, dir + "/Plotwyn64-20261215-064512-2.png");

    // A folder that cannot take the file: nothing claims success.
    const SavedPicture failed = SavePicture(composed, dir + "/missing/folder", when);
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(failed.Path, dir + "/missing/folder/Plotwyn64-20261215-064512.png");
}

TEST_F(SavedPictureTest, PicturesFolderFallsBackToHome) {
    // The environment belongs to the whole process, so both values are put back at the end. A null
    // result means the variable was unset, which differs from set but empty.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(dir));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir + "/config"));
    EXPECT_EQ(PicturesFolder(), dir);
    fs::create_directories(dir + "/Pictures");
    EXPECT_EQ(PicturesFolder(), dir + "/Pictures");
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
