// The terminal panel's overlays on their own: the stack, the cursor block, the inactive
// picture, the volume box and the picture box.
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/StatusText.h"
#include "app/TerminalPanel.h"
#include "tests/TermFixture.h"

using namespace plotwyn;
using namespace plotwyn::test;

namespace {

// These tests never show the panel, so isVisible() would be false for every child; they ask
// isHidden() instead, which tells whether the child itself was hidden.
class TerminalPanelTest : public TermFixture {
  protected:
    // The fixture's base holds the terminal, so it is built before this panel and destroyed after
    // it.
    TerminalPanel panel{term};
};

TEST_F(TerminalPanelTest, OverlaysStackOverTheLayersWithTheCopyViewUnderTheBoxes) {
    const int w = scr().Layer().Width();
    EXPECT_EQ(panel.size(), QSize(w, scr().Layer().Height()));
    EXPECT_EQ(panel.VTcursor()->geometry(), QRect(0, 0, scr().CellWidth(), scr().CellHeight()));
    EXPECT_EQ(panel.Image3()->size(), QSize(150, 150));
    // A bare panel shows only its layers.
    for (QWidget* hidden :
         {static_cast<QWidget*>(panel.Image3()), static_cast<QWidget*>(panel.VTcursor()),
          static_cast<QWidget*>(panel.Panel2()), static_cast<QWidget*>(panel.PictureBox())})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_FALSE(panel.Image3()->isEnabled());
    // As a child of the box, the label moves and hides with it.
    EXPECT_EQ(panel.Label9()->parentWidget(), panel.Panel2());

    QWidget copyView(&panel);
    copyView.setObjectName("Memo1");
    QWidget under(&panel);  // made last, left at the bottom
    panel.StackOverlays(&copyView);
    QStringList order;
    // Qt keeps children() in stacking order and raising or lowering a widget moves it in the list,
    // so the names read from bottom to top.
    for (QObject* child : panel.children())
        if (auto* w = qobject_cast<QWidget*>(child)) order << w->objectName();
    // The empty first name is `under`: without restacking, the widget made last would lie on top
    // of the others.
    EXPECT_EQ(order, QStringList({"", "Image1", "Image2", "Image3", "VTcursor", "Memo1", "Panel2",
                                  "PictureBox"}));
}

TEST_F(TerminalPanelTest, ChangesAreReportedOnlyWhenAWidgetChanges) {
    // The block starts out red, so setting red again is no change.
    EXPECT_FALSE(panel.SetCursorColour(ClRed));
    EXPECT_TRUE(panel.SetCursorColour(ClLime));
    EXPECT_EQ(panel.VTcursor()->palette().color(QPalette::WindowText), ClLime);
    EXPECT_FALSE(panel.SetCursorColour(ClLime));
    // The first call of each pair makes a change and the second repeats it; only the first may
    // report true.
    EXPECT_TRUE(panel.ShowCursorBlock(true));
    EXPECT_FALSE(panel.ShowCursorBlock(true));
    EXPECT_TRUE(panel.ShowCursorBlock(false));
    EXPECT_FALSE(panel.ShowCursorBlock(false));
    EXPECT_TRUE(panel.PlaceCursorBlock(QPoint(30, 40)));
    EXPECT_FALSE(panel.PlaceCursorBlock(QPoint(30, 40)));
    EXPECT_EQ(panel.VTcursor()->pos(), QPoint(30, 40));

    // The inactive picture goes to the top right to show and back to the left when it goes.
    EXPECT_FALSE(panel.ShowInactivePicture(false));
    EXPECT_TRUE(panel.ShowInactivePicture(true));
    EXPECT_FALSE(panel.Image3()->isHidden());
    // 150 is the picture's own width, checked in the test above, so its right edge meets the
    // panel's.
    EXPECT_EQ(panel.Image3()->pos(), QPoint(panel.width() - 150, 0));
    EXPECT_FALSE(panel.ShowInactivePicture(true));
    EXPECT_TRUE(panel.ShowInactivePicture(false));
    EXPECT_EQ(panel.Image3()->pos(), QPoint(0, 0));
}

TEST_F(TerminalPanelTest, VolumeBoxShowsInTheMiddleForThreeSeconds) {
    panel.ShowVolumeBox("BELL volume:\r|||-----");
    // The carriage return in the message becomes a line feed, which QLabel breaks the line on.
    EXPECT_EQ(panel.Label9()->text(), "BELL volume:\n|||-----");
    EXPECT_FALSE(panel.Panel2()->isHidden());
    EXPECT_EQ(panel.Panel2()->pos(), QPoint((panel.width() - panel.Panel2()->width()) / 2,
                                            (panel.height() - panel.Panel2()->height()) / 2));
    EXPECT_TRUE(panel.VolumeBoxShown());
    // The time is passed in, so the test need not wait: 3000 - 2990 leaves 10 in Tag, and the next
    // step of 15 uses that up and hides the box. True is returned only by the step that ends it.
    EXPECT_FALSE(panel.VolumeBoxStep(2990));
    EXPECT_EQ(panel.Panel2()->Tag, 10);
    EXPECT_TRUE(panel.VolumeBoxStep(15));
    EXPECT_TRUE(panel.Panel2()->isHidden());
    EXPECT_EQ(panel.Panel2()->pos(), QPoint(0, 0));
    EXPECT_FALSE(panel.VolumeBoxShown());
    // With no box showing, a further step reports nothing.
    EXPECT_FALSE(panel.VolumeBoxStep(15));
}

TEST_F(TerminalPanelTest, PictureNoteShowsAtTheTopRightUntilItsTimerEnds) {
    panel.ShowPictureNote("picture saved: a.png\nin /tmp");
    EXPECT_FALSE(panel.PictureBox()->isHidden());
    EXPECT_EQ(panel.PictureBox()->x() + panel.PictureBox()->width(), panel.width());
    EXPECT_EQ(panel.PictureBox()->y(), 0);
    EXPECT_TRUE(panel.PictureBoxTimer()->isActive());
    EXPECT_EQ(panel.PictureBoxTimer()->interval(), 3000);
    // Restarting with 1 ms replaces the interval just checked, so the timer's real path runs
    // without a three second wait.
    panel.PictureBoxTimer()->start(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.PictureBox()->isHidden(); }, 2000));
}

TEST_F(TerminalPanelTest, ANewLayoutPutsTheInactivePictureAtTheNewRightEdge) {
    ScreenFont font;
    font.Font.setFamily("DejaVu Sans Mono");
    font.Font.setPixelSize(16);
    term.ApplyLayout(font, 40, 20);
    // Must follow ApplyLayout, since the panel takes its width from the layer's new size. The
    // picture is placed here although it was never shown.
    panel.FitToNewLayout();
    EXPECT_EQ(panel.width(), scr().Layer().Width());
    EXPECT_EQ(panel.Image3()->x(), panel.width() - 150);
}

}  // namespace
