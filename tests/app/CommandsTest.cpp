/*
 * Drives a main window through its popup menu items, hot keys, mouse and wheel, and checks what
 * comes of it in the session, the screen, the copy view or the bytes sent. Feed() puts text in as
 * received data, and Sent() hands over what went out since it was last asked, so the order of the
 * checks counts. Tests mostly run as one sequence in which a step starts from the state the step
 * before it left. A test that sets the link online puts it offline again at its end.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <string>

#include "app/X11Keyboard.h"
#include "app/MainWindow.h"
#include "tests/app/FakeConnectionWindow.h"
#include "app/TerminalPanel.h"
#include "link/Clock.h"
#include "link/Link.h"
#include "terminal/TextFind.h"

using namespace plotwyn;
using namespace plotwyn::test;

namespace {

class CommandsTest : public FakeConnectionWindow {
  protected:
    // Columns and rows count from 1, as in the mouse reports. The x is half a cell in, the y just
    // 2 pixels below the top of the row: with cells 8 pixels wide, column 5 gives x = 4 * 8 + 4 =
    // 36.
    QPoint CellCentre(int col, int row) const {
        const Screen& s = form.Station().Sess().Term().TextScreen();
        return {(col - 1) * s.CellWidth() + s.CellWidth() / 2, (row - 1) * s.CellHeight() + 2};
    }
};

}  // namespace

// Each row sets up a whole state, so a row must not depend on the one before it. Connect and
// disconnect follow the link, the two log items follow the logging flag, and paste and cancel
// follow a running paste.
TEST_F(CommandsTest, MenuShowsWhatFitsTheState) {
    struct Case {
        int32_t link;
        bool logging;
        int32_t pastePos;
        Diagnostics diag;
        bool connect, disconnect, log, stopLog, paste, cancel, pasteEnabled;
        // An action name, looked up with Item(): 10A stands for Off, 10B for ReceivedData and 10C
        // for Sequences.
        const char* diagItem;  // the diagnostics item checked
    } cases[] = {
        {LinkOffline, false, 0, Diagnostics::Off, true, false, true, false, true, false, false,
         "MenuItem10A"},
        {LinkOnline, false, 0, Diagnostics::Off, false, true, true, false, true, false, true,
         "MenuItem10A"},
        {LinkOnline, true, 5, Diagnostics::Sequences, false, true, false, true, false, true, true,
         "MenuItem10C"},
        {LinkOffline, true, 0, Diagnostics::ReceivedData, true, false, false, true, true, false,
         false, "MenuItem10B"},
    };
    for (const Case& c : cases) {
        link().SetLinkState(c.link);
        form.Station().Sess().Log().LogActive = c.logging;
        // Ends the paste of the row before. Without this the five characters of the third row
        // would still be pending in the fourth, which expects the paste item and not the cancel
        // item.
        form.Station().Sess().Paste().CancelPaste();
        if (c.pastePos != 0)
            form.Station().Sess().Paste().StartPaste(std::string(size_t(c.pastePos), 'x'));
        link().SetDiagMode(c.diag);
        // The setters above need not touch the menu, so the popup handler is called by hand to
        // bring the items up to date. QAction::isVisible() tells the action's own flag, so the
        // menu itself need not be on the screen.
        form.PopupMenu1Popup();
        EXPECT_EQ(Item("MenuItem1A")->isVisible(), c.connect);
        EXPECT_EQ(Item("MenuItem1B")->isVisible(), c.disconnect);
        EXPECT_EQ(Item("MenuItem2A")->isVisible(), c.log);
        EXPECT_EQ(Item("MenuItem2B")->isVisible(), c.stopLog);
        EXPECT_EQ(Item("MenuItem4A")->isVisible(), c.paste);
        EXPECT_EQ(Item("MenuItem4B")->isVisible(), c.cancel);
        // Enabling goes by the link and not by the paste: in the third row both are enabled while
        // a paste runs, and in the fourth they are disabled although their parent item is shown.
        EXPECT_EQ(Item("MenuItem4A1")->isEnabled(), c.pasteEnabled);
        EXPECT_EQ(Item("MenuItem4A2")->isEnabled(), c.pasteEnabled);
        EXPECT_TRUE(Item(c.diagItem)->isChecked());
        // Everything else stays visible and enabled.
        for (const char* name : {"MenuItem3", "MenuItem5A", "MenuItem5B", "MenuItem8", "MenuItem11",
                                 "MenuItem6", "MenuItem9"}) {
            QAction* a = Item(name);
            EXPECT_TRUE(a->isVisible() && a->isEnabled()) << name;
        }
    }
    link().SetLinkState(LinkOffline);
    form.Station().Sess().Paste().CancelPaste();
}

TEST_F(CommandsTest, MenuItemsAndGroups) {
    EXPECT_TRUE(Item("MenuItem6G")->isChecked());  // WHITE at start
    EXPECT_TRUE(Item("MenuItem7A")->isChecked());
    // Kept from before the swap, since swapping turns the entry into its complement, 0xFFFFFF
    // minus this value, and choosing a colour has to bring back exactly this one.
    const uint32_t black = scr().Palette()[0];

    Item("MenuItem6H")->trigger();  // swap B/W
    EXPECT_TRUE(form.Station().Sess().Config().SwapBlackWhite);
    EXPECT_EQ(scr().Palette()[0], 0xFFFFFFu - black);
    // The background around the text must follow palette entry 0, or a border in the old colour
    // would stay after a swap.
    EXPECT_EQ(form.Shape1()->palette().color(QPalette::Window),
              QColor::fromRgb(PaletteToRgb(scr().Palette()[0])));
    // A colour also ends the swap: both kinds of item act on the same setting, so the tick moves
    // from 6H to 6A and entry 0 goes back.
    Item("MenuItem6A")->trigger();  // Red
    EXPECT_FALSE(form.Station().Sess().Config().SwapBlackWhite);
    EXPECT_EQ(scr().Palette()[0], black);
    EXPECT_EQ(scr().DefaultFg(), 1);
    EXPECT_TRUE(Item("MenuItem6A")->isChecked());
    EXPECT_FALSE(Item("MenuItem6H")->isChecked());

    Item("MenuItem7C")->trigger();
    EXPECT_EQ(scr().DimMode(), 2);
    Item("MenuItem10C")->trigger();
    EXPECT_EQ(link().DiagMode(), Diagnostics::Sequences);
    // Diagnostics go back to Off before any text is fed, as the checks below expect it on the
    // screen in its plain form.
    Item("MenuItem10A")->trigger();

    // Clear/reset: the text layer keeps the cursor and the graphics, and the other way round.
    Feed("text\x1b[3;5H\x10PLOT 1,1\r");
    // Row 1 holds "text", the cursor stands at row 3, column 5, and something is plotted. This
    // item may take only the first of the three.
    Item("MenuItem9B")->trigger();
    EXPECT_EQ(scr().ScreenTextRow(1).substr(0, 4), "    ");
    EXPECT_EQ(scr().CursorRow(), 3);
    EXPECT_TRUE(form.Station().Sess().Term().Graphics().Visible);
    Feed("more");
    // "more" went in at the kept cursor, so it starts at index 4 of row 3, which is column 5. That
    // proves the column survived the text clear as well, and now the text has to survive the
    // graphics clear.
    Item("MenuItem9A")->trigger();
    EXPECT_FALSE(form.Station().Sess().Term().Graphics().Visible);
    EXPECT_EQ(scr().ScreenTextRow(3).substr(4, 4), "more");
    // The byte goes straight into the receive ring and is not processed, so the next item has
    // something to throw away.
    link().RxRing().Push('x');
    Item("MenuItem9C")->trigger();
    EXPECT_EQ(link().RxRing().Used(), 0);
    // Unlike 9B, this one also takes the cursor home: row 1 is expected here, where 9B left it in
    // row 3.
    Item("MenuItem9D")->trigger();
    EXPECT_EQ(scr().ScreenTextRow(3).substr(4, 4), "    ");
    EXPECT_EQ(scr().CursorRow(), 1);

    // A sender that is none of a handler's items does nothing.
    QAction stranger;
    form.PopupMenu1().GroupItemClicked(&stranger);
    EXPECT_EQ(scr().DefaultFg(), 1);
}

TEST_F(CommandsTest, CopyViewShowsScrollbackAndTheScreenAndClosesOnEnterOrEscape) {
    for (int i = 1; i <= 30; ++i) Feed("line " + std::to_string(i) + "\r\n");
    Item("MenuItem3")->trigger();
    ASSERT_FALSE(form.CopyView().Memo1()->isHidden());
    // A right click must not bring up the window's popup while the view is open; closing puts the
    // policy back.
    EXPECT_EQ(form.contextMenuPolicy(), Qt::NoContextMenu);
    const QString text = form.CopyView().Memo1()->toPlainText();
    EXPECT_TRUE(text.contains("\nline 1\nline 2\n"));
    EXPECT_EQ(scr().HistoryLine(scr().HistoryCount() - 1), "line 7");
    EXPECT_TRUE(text.contains("line 30\n"));
    // Line feeds stand between the lines and not after the last, so there is one fewer than
    // history and screen lines together.
    EXPECT_EQ(text.count('\n'), scr().HistoryCount() + scr().Rows() - 1);
    EXPECT_EQ(QString::fromLatin1(scr().CopyText()), text);
    // The view covers the character grid exactly, so its size comes from the cells and not from
    // the panel.
    EXPECT_EQ(form.CopyView().Memo1()->size(),
              QSize(scr().CellWidth() * scr().Columns(), scr().CellHeight() * scr().Rows()));
    // Opened at the bottom: the screen text, not the oldest lines.
    EXPECT_EQ(form.CopyView().Memo1()->verticalScrollBar()->value(),
              form.CopyView().Memo1()->verticalScrollBar()->maximum());

    // While it is up, hot keys and typing do nothing.
    Feed("\x1b[1;1Hkeep");
    // Alt+R clears the screen and the history when the view is closed, as the same key shows
    // further down. Here "keep" has to survive it.
    QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier);
    QTest::keyClick(form.CopyView().Memo1(), 'a');
    EXPECT_EQ(scr().ScreenTextRow(1).substr(0, 4), "keep");
    EXPECT_EQ(Sent(), "");

    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_Escape);
    EXPECT_TRUE(form.CopyView().Memo1()->isHidden());
    // A closed view goes back to a small fixed size, whatever the screen size was while it was
    // open.
    EXPECT_EQ(form.CopyView().Memo1()->size(), QSize(94, 90));
    EXPECT_EQ(form.contextMenuPolicy(), Qt::CustomContextMenu);
    QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(scr().ScreenTextRow(1).substr(0, 4), "    ");
    EXPECT_EQ(scr().HistoryCount(), 0);

    Item("MenuItem3")->trigger();
    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_Return);
    EXPECT_TRUE(form.CopyView().Memo1()->isHidden());
}

// A 2 MB paste into the find box: the box keeps a whole screen's worth (no match can be
// longer), and the find runs on that at once.
TEST_F(CommandsTest, AHugePasteIntoTheFindBoxIsCutToAScreen) {
    // The screen gets the same character as the find text, so a comparison can run on for long
    // before it fails. With 30 * 100 = 3000 of them against 9600 searched for, there can be no
    // match.
    for (int i = 1; i <= 30; ++i) Feed(std::string(100, '=') + "\r\n");
    Item("MenuItem3")->trigger();
    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_FALSE(form.CopyView().FindBar()->isHidden());
    // 2 << 20 is 2097152 characters, far above the limit of the box.
    QApplication::clipboard()->setText(QString(2 << 20, QLatin1Char('=')));
    QTest::keyClick(form.CopyView().FindBox(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form.CopyView().FindBox()->text().size(), MaxFindLength);
    // Written out as 160 columns by 60 rows, 9600 characters, so that a change of the limit shows
    // up here.
    EXPECT_EQ(MaxFindLength, 160 * 60);
    EXPECT_EQ(form.CopyView().FindNote()->text(), "not found");
    // The first Escape closes the find bar and the second the view, so both are needed.
    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_Escape);
    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_Escape);
    EXPECT_TRUE(form.CopyView().Memo1()->isHidden());
}

// One long sequence: a find starts from the selection the step before left, so a step put in or
// taken out shifts the matches expected after it.
TEST_F(CommandsTest, FindInTheCopyView) {
    for (int i = 1; i <= 30; ++i) Feed("line " + std::to_string(i) + "\r\n");
    Item("MenuItem3")->trigger();
    auto selected = [&] {
        return form.CopyView().Memo1()->textCursor().selectedText().toStdString();
    };
    // All matches have the same six characters, so only the position tells one from another.
    auto selectedAt = [&] { return form.CopyView().Memo1()->textCursor().selectionStart(); };

    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_FALSE(form.CopyView().FindBar()->isHidden());
    QTest::keyClicks(form.CopyView().FindBox(), "LINE 2");  // finds as it is typed, in any case
    EXPECT_EQ(selected(), "line 2");
    const int first = selectedAt();
    QTest::keyClick(form.CopyView().FindBox(), Qt::Key_Return);
    EXPECT_EQ(selected(), "line 2");
    EXPECT_EQ(form.CopyView().Memo1()->toPlainText().mid(selectedAt(), 7), "line 20");
    QTest::keyClick(form.CopyView().FindBox(), Qt::Key_F3);
    EXPECT_EQ(form.CopyView().Memo1()->toPlainText().mid(selectedAt(), 7), "line 21");
    QTest::keyClick(form.CopyView().FindBox(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(form.CopyView().Memo1()->toPlainText().mid(selectedAt(), 7), "line 20");
    QTest::keyClick(form.CopyView().FindBox(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(selectedAt(), first);
    // Backwards from the first match goes round to the last one.
    QTest::keyClick(form.CopyView().FindBox(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(form.CopyView().Memo1()->toPlainText().mid(selectedAt(), 7), "line 29");
    EXPECT_EQ(form.CopyView().FindNote()->text(), "from the bottom");
    QTest::keyClick(form.CopyView().FindBox(), Qt::Key_Return);
    EXPECT_EQ(selectedAt(), first);
    EXPECT_EQ(form.CopyView().FindNote()->text(), "from the top");
    EXPECT_FALSE(form.CopyView().Memo1()->isHidden())
        << "Enter in the find bar leaves the view open";

    // Not found: the selection stays where it was.
    QTest::keyClicks(form.CopyView().FindBox(), "x");
    EXPECT_EQ(form.CopyView().FindNote()->text(), "not found");
    EXPECT_EQ(selectedAt(), first);

    // Escape closes the find bar only, also when the view holds the focus; then F3 still finds.
    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_Escape);
    EXPECT_TRUE(form.CopyView().FindBar()->isHidden());
    ASSERT_FALSE(form.CopyView().Memo1()->isHidden());
    // The text typed last has no match, so F3 needs another one to find.
    form.CopyView().FindBox()->setText("line 2");
    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_F3);
    EXPECT_EQ(selectedAt(), first);
    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_F3);
    EXPECT_EQ(form.CopyView().Memo1()->toPlainText().mid(selectedAt(), 7), "line 20");
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(scr().ScreenTextRow(scr().Rows()).substr(0, 4), "    ")
        << "nothing typed reached the screen";

    // With the find bar closed, Escape closes the view; it opens again without the bar.
    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_Escape);
    EXPECT_TRUE(form.CopyView().Memo1()->isHidden());
    Item("MenuItem3")->trigger();
    // Opening the view must not bring back a find bar from an earlier use.
    EXPECT_TRUE(form.CopyView().FindBar()->isHidden());
    QTest::keyClick(form.CopyView().Memo1(), Qt::Key_Return);
    EXPECT_TRUE(form.CopyView().Memo1()->isHidden());
}

TEST_F(CommandsTest, HotKeysInTheWindow) {
    // A known start: one press of Alt+comma takes off 5, giving 45.
    form.Station().Sess().SetBellVolume(50);
    QTest::keyClick(&form, Qt::Key_Comma, Qt::AltModifier);
    EXPECT_EQ(form.Station().Sess().BellVolume(), 45);
    EXPECT_FALSE(form.Panel1()->Panel2()->isHidden());
    // The bar has 20 marks of 5 each, so 45 makes 9 strokes and leaves 11 dashes.
    EXPECT_EQ(form.Panel1()->Label9()->text(),
              QStringLiteral("BELL volume:\n|||||||||-----------"));
    // The box is centred in the panel with whole-number division, so an odd difference leaves the
    // spare pixel on the right or at the bottom.
    EXPECT_EQ(form.Panel1()->Panel2()->pos(),
              QPoint((form.Panel1()->width() - form.Panel1()->Panel2()->width()) / 2,
                     (form.Panel1()->height() - form.Panel1()->Panel2()->height()) / 2));
    EXPECT_EQ(form.Panel1()->Panel2()->Tag, 3000);

    QTest::keyClick(&form, Qt::Key_2, Qt::ControlModifier);
    EXPECT_TRUE(form.Station().Sess().LampTest());
    // Stops the test if nothing was said, as back() must not be called on an empty container.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "\r      lamp test is ON      \r");
    QTest::keyClick(&form, Qt::Key_8, Qt::ControlModifier);
    // Only the cell width is looked for, taken from the screen, since it depends on the font in
    // use.
    EXPECT_NE(messages.back().find("cell :  " + std::to_string(scr().CellWidth()) + " wide"),
              std::string::npos);

    // Answers the text dialog in place of a user. A slash starts a decimal character code: /13
    // becomes CR and /10 becomes LF. The B after /10 is no decimal digit, so it ends the code and
    // is sent as itself.
    dialogs.TextAnswer = [](std::string& text) {
        text = "A/13/10B";
        return true;
    };
    link().SetLinkState(LinkOnline);
    QTest::keyClick(&form, Qt::Key_7, Qt::AltModifier);
    EXPECT_EQ(Sent(), "A\r\nB");
    EXPECT_FALSE(form.Dialogs().ModalOpen());

    // Alt+Up while held does nothing; after Scroll Lock lets go, it scrolls off.
    form.Station().Sess().SetRxHold(true);
    QTest::keyClick(&form, Qt::Key_Up, Qt::AltModifier);
    EXPECT_FALSE(form.Station().Sess().ScrollOff());
    QTest::keyClick(&form, Qt::Key_ScrollLock);
    QTest::keyClick(&form, Qt::Key_Up, Qt::AltModifier);
    EXPECT_TRUE(form.Station().Sess().ScrollOff());
    // The link is still online, so an empty result shows that neither Alt+Up nor Scroll Lock was
    // passed on as a typed key.
    EXPECT_EQ(Sent(), "");
    link().SetLinkState(LinkOffline);
}

TEST_F(CommandsTest, MouseReportsFromThePanelAndTheCursorBlock) {
    link().SetLinkState(LinkOnline);
    // Mode 1000 asks for reports of presses and releases, and 1006 for their SGR form: button,
    // column and row in decimal, ended by M for a press and m for a release.
    Feed("\x1b[?1000h\x1b[?1006h");
    QTest::mousePress(form.Panel1(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                      CellCentre(5, 3));
    QTest::mouseRelease(form.Panel1(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                        CellCentre(5, 3));
    // The modifiers are added to the button number: 0 for the left button, 4 for Shift and 16 for
    // Ctrl make 20.
    EXPECT_EQ(Sent(), "\x1b[<20;5;3M\x1b[<20;5;3m");

    // Over the text layer the panel still gets the click.
    QTest::mouseClick(form.Panel1()->Image1, Qt::LeftButton, Qt::NoModifier, CellCentre(2, 2));
    EXPECT_EQ(Sent(), "\x1b[<0;2;2M\x1b[<0;2;2m");

    Feed("\x1b[7;9H");
    // The cursor block is moved by the timer and not by the received text, so one tick is run by
    // hand. Otherwise the click would land on the block at its old place.
    form.Ticks().Timer1Timer();
    // The point is relative to the small cursor widget, so it has to be turned into a cell of the
    // panel. The cursor was set to row 7, column 9, and the report has the column first: 9;7. Alt
    // adds 8.
    QTest::mouseClick(form.Panel1()->VTcursor(), Qt::LeftButton, Qt::AltModifier, QPoint(1, 1));
    EXPECT_EQ(Sent(), "\x1b[<8;9;7M\x1b[<8;9;7m");

    QTest::mouseClick(form.Panel1(), Qt::MiddleButton, Qt::NoModifier, CellCentre(2, 2));
    // The middle button sends no report, even with reporting switched on.
    EXPECT_EQ(Sent(), "");

    QWheelEvent wheel(QPointF(10, 10), form.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&form, &wheel);
    // One notch down goes out as the cursor-down sequence and not as a mouse report, although
    // reporting is still on.
    EXPECT_EQ(Sent(), "\x1b[B");
    link().SetLinkState(LinkOffline);
}

TEST_F(CommandsTest, WheelTakesTheSidewaysDeltaOnlyWithAlt) {
    // Qt turns Alt+wheel into a sideways delta; a touchpad's sideways swipe comes without Alt.
    struct Case {
        // The angle delta, where 120 is one notch of a wheel; positive y is up.
        QPoint delta;
        Qt::KeyboardModifiers modifiers;
        // Up gives A and down gives B. With Shift a notch down gives C, cursor right, and
        // Alt+Shift with a sideways -120 must give the same. An empty string means the event is
        // ignored.
        const char* sent;
    } cases[] = {
        {{0, 120}, Qt::NoModifier, "\x1b[A"},
        {{0, -120}, Qt::ShiftModifier, "\x1b[C"},
        {{0, -120}, Qt::ControlModifier, "\x1b[B"},
        {{120, 0}, Qt::AltModifier, "\x1b[A"},
        {{-120, 0}, Qt::AltModifier | Qt::ShiftModifier, "\x1b[C"},
        {{120, 0}, Qt::NoModifier, ""},
        {{-120, 0}, Qt::ShiftModifier, ""},
        {{120, 0}, Qt::ControlModifier, ""},
    };
    link().SetLinkState(LinkOnline);
    for (const Case& c : cases) {
        QWheelEvent wheel(QPointF(10, 10), form.mapToGlobal(QPointF(10, 10)), QPoint(), c.delta,
                          Qt::NoButton, c.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&form, &wheel);
        EXPECT_EQ(Sent(), c.sent) << c.delta.x() << "," << c.delta.y() << " " << c.modifiers;
    }
    link().SetLinkState(LinkOffline);
}

// A QFont holds its size in points or in pixels, and the getter for the other unit returns -1. The
// info text therefore has to ask for the one that was set.
TEST_F(CommandsTest, InfoNamesTheFontSizeInTheUnitsOfTheSetting) {
    struct Case {
        int value;
        bool inPoints;
        const char* shown;
    } cases[] = {
        {14, true, "\r      14 points   ("},
        {16, false, "\r      16 pixels   ("},
    };
    for (const Case& c : cases) {
        // Starts from the current font, so only the size changes from case to case.
        QFont font = form.Panel1()->VTcursor()->font();
        if (c.inPoints)
            font.setPointSize(c.value);
        else
            font.setPixelSize(c.value);
        form.Panel1()->VTcursor()->setFont(font);
        QTest::keyClick(&form, Qt::Key_8, Qt::ControlModifier);
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.back().find(c.shown), std::string::npos) << messages.back();
    }
}

TEST_F(CommandsTest, ConnectWaitsForEnterToBeReleasedWhoeverAsks) {
    // The Enter that chose CONNECT must not reach the connect dialog and open a port.
    int heldPolls = 0;
    // Each poll uses up one count: from 3 it answers true three times and then false. The first
    // test keeps the count from going below zero once it is used up.
    SetEnterKeyProbe([&] { return heldPolls > 0 && heldPolls-- > 0; });
    // The menu item and the hot key are separate ways in, and both have to wait.
    const std::function<void()> callers[] = {[&] { Item("MenuItem1A")->trigger(); },
                                             [&] { form.ConnectHotKey(); }};
    for (const auto& connect : callers) {
        heldPolls = 3;
        // heldAtOpen starts at -1 so that a dialog that never opened can't be taken for one that
        // opened with no polls left.
        int opened = 0, heldAtOpen = -1;
        // Stands in for the dialog and notes how many polls were left when it came up. It returns
        // 0, not an OK, so the link has to stay offline.
        dialogs.ExecDialog = [&](QDialog&) {
            ++opened;
            heldAtOpen = heldPolls;
            return 0;
        };
        link().SetThreadPassTime(TickCount());
        connect();
        EXPECT_EQ(opened, 1);
        // Zero means that all three held polls were used up before the dialog opened.
        EXPECT_EQ(heldAtOpen, 0);
        EXPECT_EQ(link().LinkState(), LinkOffline);
    }
    // The probe refers to a local variable of this test, so it has to go before the test returns.
    SetEnterKeyProbe(nullptr);
}
