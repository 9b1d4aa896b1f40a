#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "tests/app/FakeConnectionWindow.h"
#include "app/TerminalPanel.h"
#include "link/Clock.h"
#include "link/Link.h"

using namespace plotwyn;
using namespace plotwyn::test;

namespace {

class WindowKeysTest : public FakeConnectionWindow {
  protected:
    int InkedPixelsInRow(int row) {
        const QRgb bg = PaletteToRgb(scr().Palette()[0]);
        int n = 0;
        for (int y = (row - 1) * scr().CellHeight(); y < row * scr().CellHeight(); ++y)
            for (int x = 0; x < scr().Layer().Width(); ++x) n += scr().Layer().PixelAt(x, y) != bg;
        return n;
    }
};

TEST_F(WindowKeysTest, KeysOnTheWindowReachTheBoardWhileConnected) {
    link().SetLinkState(LinkOnline);
    const struct {
        const char* name;
        Qt::Key key;
        char ascii;  // when set, typed as this character (the text QTest attaches)
        Qt::KeyboardModifiers mods;
        std::string sent;
    } cases[] = {
        {"A", Qt::Key_A, 'A', Qt::NoModifier, "A"},
        {"Up", Qt::Key_Up, 0, Qt::NoModifier, "\x1b[A"},
        {"Ctrl+C", Qt::Key_C, 0, Qt::ControlModifier, "\x03"},
        {"Tab", Qt::Key_Tab, 0, Qt::NoModifier, "\t"},
        {"Enter", Qt::Key_Return, 0, Qt::NoModifier, "\r"},
        {"F5", Qt::Key_F5, 0, Qt::NoModifier, "\x1b[15~"},
    };
    for (const auto& c : cases) {
        if (c.ascii)
            QTest::keyClick(&form, c.ascii, c.mods);
        else
            QTest::keyClick(&form, c.key, c.mods);
        EXPECT_EQ(Sent(), c.sent) << c.name;
    }
    EXPECT_TRUE(form.Station().Sess().Xmodem().XmodemCancel());

    // The status row shows the keyboard's last key.
    QTest::keyClick(&form, 'A');
    RunTick();
    EXPECT_TRUE(form.Status()->Label1->text().endsWith("key=41"))
        << form.Status()->Label1->text().toStdString();
    EXPECT_LE(ElapsedMs(form.Station().Sess().Keys().LastKeyTime()), 1000);
}

// A board that stops reading: typed keys fill the queue up to a tenth of a second of line time
// and the rest are dropped at once and counted; nothing waits. When the board takes a little,
// Ctrl+C goes behind no more than that tenth of a second.
TEST_F(WindowKeysTest, KeysAtAStalledBoardAreDroppedPastTheCap) {
    link().SetPort({"/dev/ttyFAKE", 115200, "8-N-1"});
    link().SetLinkState(LinkOnline);
    for (int i = 0; i < 1500; ++i) QTest::keyClick(&form, 'k');
    EXPECT_EQ(link().TxRing().Used(), 1152);
    EXPECT_EQ(link().InputDropped(), 1500 - 1152);
    EXPECT_EQ(linkHost.sleeps, 0);
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(link().InputDropped(), 1500 - 1152 + 1);
    uint8_t taken[2];
    link().TxRing().Advance(link().TxRing().Peek(taken, 2));
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    const std::string sent = Sent();
    EXPECT_EQ(sent, std::string(1150, 'k') + "\x03");
}

TEST_F(WindowKeysTest, TabIsNeverTakenAsAFocusMove) {
    link().SetLinkState(LinkOnline);
    // Any focusable child would otherwise take Tab as "next field".
    auto* field = new QLineEdit(&form);
    form.show();
    form.setFocus();
    QTest::keyClick(&form, Qt::Key_Tab);
    QTest::keyClick(&form, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Sent(), "\t\t");
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(WindowKeysTest, OfflineKeysEchoOnTheScreen) {
    scr().SetCursor(1, 6);
    QTest::keyClick(&form, Qt::Key_F1);
    QTest::keyClick(&form, 'A');
    RunTick();
    EXPECT_EQ(scr().ScreenTextRow(6).substr(0, 11), " esc\"[11~\" ");
    EXPECT_EQ(scr().ScreenTextAt(12, 6), 'A');
    EXPECT_GT(InkedPixelsInRow(6), 0);
    EXPECT_EQ(Sent(), "");

    // F11 arms the window's XMODEM watch.
    QTest::keyClick(&form, Qt::Key_F11);
    EXPECT_EQ(form.Station().Sess().Watch().XmodemWindow(), 250);
}

TEST_F(WindowKeysTest, CopyViewTakesKeysAndEscapeGivesThemBack) {
    link().SetLinkState(LinkOnline);
    form.CopyView().Memo1()->setPlainText("some text");
    form.CopyView().Memo1()->setEnabled(true);
    form.CopyView().Memo1()->resize(300, 200);
    form.CopyView().Memo1()->show();
    QTest::keyClick(form.CopyView().Memo1(), 'A');
    QTest::keyClick(&form, Qt::Key_F1);
    EXPECT_EQ(Sent(), "");

    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_Escape);
    EXPECT_TRUE(form.CopyView().Memo1()->isHidden());
    EXPECT_FALSE(form.CopyView().Memo1()->isEnabled());
    EXPECT_TRUE(form.CopyView().Memo1()->toPlainText().isEmpty());
    EXPECT_EQ(form.CopyView().Memo1()->size(), QSize(94, 90));
    EXPECT_EQ(Sent(), "");  // the closing Escape goes nowhere

    QTest::keyClick(&form, 'A');
    EXPECT_EQ(Sent(), "A");
}

// Alt+S saves the panel's text and graphics as composed, at the panel's size, without the
// cursor block, and names the file in a box that goes after about 3 s. Nothing reaches the
// board.
TEST_F(WindowKeysTest, AltSSavesThePictureAndNamesItBriefly) {
    char tmpl[] = "/tmp/plotwyn-shots-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    form.Station().Sess().SetPicturesDir(dir);
    link().SetLinkState(LinkOnline);
    for (char c : std::string("HELLO\r\n\x10INK 3\r\x10LINE 0,0,300,150\r"))
        form.Station().Sess().Term().FeedByte(uint8_t(c));
    RunTick();

    QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(Sent(), "");
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const QImage saved(QString::fromStdString(files[0].string()));
    const QImage composed = form.Station().Sess().Term().Compose();
    EXPECT_EQ(saved.size(), form.Panel1()->size());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              composed.convertToFormat(QImage::Format_RGB32));

    EXPECT_FALSE(form.Panel1()->PictureBox()->isHidden());
    EXPECT_TRUE(form.Panel1()->PictureBox()->text().contains(
        QString::fromStdString(files[0].filename().string())));
    EXPECT_TRUE(form.Panel1()->Panel2()->isHidden());  // not the bell box
    EXPECT_TRUE(form.Panel1()->PictureBoxTimer()->isActive());
    EXPECT_EQ(form.Panel1()->PictureBoxTimer()->interval(), 3000);
    // The faked connection has no device: over a slow wait the missing-device check would
    // raise its box.
    link().SetLinkState(LinkOffline);
    form.Panel1()->PictureBoxTimer()->start(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Panel1()->PictureBox()->isHidden(); }, 2000));
    std::filesystem::remove_all(dir);
}

}  // namespace
