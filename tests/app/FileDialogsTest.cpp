// The program's file dialogs: what they show and what they must never do.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/FileDialogs.h"

using namespace plotwyn;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Asks `icons` for the icon and type of `path` on a thread of its own; false when no answer
// comes within a few seconds (the thread is then left behind, stuck where it is).
bool AnswersInTime(const QAbstractFileIconProvider* icons, const QString& path) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> answered = done->get_future();
    std::thread([icons, path, done] {
        const QFileInfo info(path);
        (void)icons->icon(info);
        (void)icons->type(info);
        done->set_value();
    }).detach();
    return answered.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
}

}  // namespace

TEST(FileDialogsTest, IconsAndTypesComeFromNamesWithoutOpeningFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("a"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("b"));
    // Two files of one name, a picture and a text: only reading them could tell them apart.
    WriteFile(dir.filePath("a/sniff"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'));
    WriteFile(dir.filePath("b/sniff"), "10 PRINT \"HELLO\"\n");
    const QString fifo = dir.filePath("a/pipe.bas");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    for (FileDialogKind kind : {FileDialogKind::XmodemLoad, FileDialogKind::XmodemSave,
                                FileDialogKind::PasteOpen, FileDialogKind::LogSave}) {
        QFileDialog dialog;
        PrepareFileDialog(dialog, kind);
        const QAbstractFileIconProvider* icons = dialog.iconProvider();
        ASSERT_NE(icons, nullptr);
        EXPECT_EQ(icons->type(QFileInfo(dir.filePath("a/sniff"))),
                  icons->type(QFileInfo(dir.filePath("b/sniff"))));
        for (const QString& path :
             {fifo, dir.filePath("a"), QStringLiteral("/proc/self/status"),
              QStringLiteral("/proc/self/mem"), QStringLiteral("/sys/kernel/uevent_seqnum")})
            EXPECT_TRUE(AnswersInTime(icons, path)) << path.toStdString();
    }
}

TEST(FileDialogsTest, FiltersShowTheirCaptionsAndKeepTheirPatterns) {
    for (FileDialogKind kind : {FileDialogKind::XmodemLoad, FileDialogKind::PasteOpen}) {
        QFileDialog dialog;
        PrepareFileDialog(dialog, kind);
        const auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(combo, nullptr);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        EXPECT_EQ(shown,
                  QStringList({"Basic Files (*.BAS)", "Text Files (*.TXT)", "All Files (*.*)"}));
        const QStringList filters = dialog.nameFilters();
        ASSERT_EQ(filters.size(), 3);
        EXPECT_TRUE(filters[0].endsWith("(*.bas *.BAS *.[bB][aA][sS])"));
        EXPECT_TRUE(filters[1].endsWith("(*.txt *.TXT *.[tT][xX][tT])"));
        EXPECT_TRUE(filters[2].endsWith("(*)"));
    }
}

namespace {

// The dialogs start in the program's folder only for a build: a writable folder in the home
// folder. The installed program run as root may write /usr/bin, and starts at home all the same.
TEST(FileDialogsTest, OnlyABuildFolderIsWhereTheDialogsStart) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* dir : {"home/src/build", "home-other", "elsewhere"})
        ASSERT_TRUE(QDir(root.path()).mkpath(dir));
    const QString home = root.filePath("home");
    const struct {
        const char* program;
        bool start;
    } cases[] = {
        {"home/src/build", true}, {"home", true},
        {"elsewhere", false},     // writable, but not the user's (as /usr/bin for root)
        {"home/missing", false},  // no such folder
        {"home-other", false},    // a name that only starts like the home folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartsInProgramFolder(root.filePath(c.program), home), c.start) << c.program;
    EXPECT_FALSE(StartsInProgramFolder(root.filePath("elsewhere"), "/"));
}

}  // namespace
