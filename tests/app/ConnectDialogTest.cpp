/*
 * Runs the connect dialog on a made-up tree of serial devices, so no real port is needed. A test
 * fills the tree and the selection first and then calls Make(), as the dialog reads both when it
 * is built. The line setting goes back into the selection at once, the port and the rate only when
 * the dialog is confirmed. The result is 1 for OK, 2 for Cancel and 0 while the dialog is still
 * open.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "app/ConnectDialog.h"
#include "serial/Port.h"
#include "serial/PortDiscovery.h"
#include "tests/serial/FakeTtyTree.h"

using namespace plotwyn;
using plotwyn::test::FakeTtyTree;

namespace {

class ConnectDialogTest : public ::testing::Test {
  protected:
    // The USB port is added first on purpose: the tests expect ttyACM0 at the top, so the list
    // can't just follow the order of adding.
    ConnectDialogTest() {
        tree.AddPort("ttyUSB0", "ftdi_sio");
        tree.AddPort("ttyACM0", "cdc_acm");
        discovery.SysRoot = tree.sys;
        discovery.DevRoot = tree.dev;
        discovery.SetHost(&noUarts);
    }
    // Replaces the Ctrl key check and the sleep, so that a key held on the real keyboard changes
    // nothing and waits take no time.
    std::unique_ptr<TForm3> Make() {
        auto form = std::make_unique<TForm3>(sel, discovery);
        form->CtrlHeld = [] { return false; };
        form->Sleep = [](int64_t) {};
        form->show();
        return form;
    }
    QString Acm() const { return QString::fromStdString(tree.dev + "/ttyACM0"); }
    QString Usb() const { return QString::fromStdString(tree.dev + "/ttyUSB0"); }

    FakeTtyTree tree;
    plotwyn::test::NoUarts noUarts;
    PortDiscovery discovery;
    // The dialog writes into this object, so it has to outlive the form. It does, as the forms are
    // locals of the tests.
    DialogSelection sel;
};

TEST_F(ConnectDialogTest, ControlsAndPreselection) {
    sel.DialogPort = Usb().toStdString();
    sel.DialogBaud = 115200;
    sel.DialogLine = "7-E-2";
    auto form = Make();
    EXPECT_EQ(form->windowTitle(), "Connect . . .");
    EXPECT_EQ(form->Label1->text(), "Serial port:");
    EXPECT_EQ(form->Label2->text(), "Baud rate:");
    EXPECT_EQ(form->CheckBox1->text(), "edit");
    EXPECT_EQ(form->Button1->text(), "Cancel");
    EXPECT_EQ(form->Button2->text(), "OK");
    ASSERT_EQ(form->ComboBox1->count(), 2);
    EXPECT_EQ(form->ComboBox1->itemText(0), Acm());
    EXPECT_EQ(form->ComboBox1->currentText(), Usb());
    EXPECT_EQ(form->ComboBox2->count(), 30);
    EXPECT_EQ(form->ComboBox2->itemText(29), "4000000");
    EXPECT_EQ(form->ComboBox2->currentText(), "115200");
    EXPECT_EQ(form->Label3->text(), "7-E-2");
    // At 7-E-2 only the item at index 2 is offered, the one that sets 7 data bits.
    EXPECT_FALSE(form->DataBitsItem[0]->isVisible());
    EXPECT_FALSE(form->DataBitsItem[1]->isVisible());
    EXPECT_TRUE(form->DataBitsItem[2]->isVisible());
}

TEST_F(ConnectDialogTest, ForgottenPortFallsBackToFirstAndDefaultLine) {
    // This port is not in the tree and a rate of 0 counts as none, so both boxes take their
    // defaults: the first port and 38400.
    sel.DialogPort = "/dev/ttyUSB7";
    sel.DialogBaud = 0;
    sel.DialogLine = "7-E-2";
    auto form = Make();
    EXPECT_EQ(form->ComboBox1->currentText(), Acm());
    EXPECT_EQ(form->ComboBox2->currentText(), "38400");
    // The default line is stored as soon as the dialog opens, without waiting for OK.
    EXPECT_EQ(sel.DialogLine, "8-N-1");
    EXPECT_EQ(form->Label3->text(), "8-N-1");

    // A port that appears later shows up when the list drops down; the choice is kept.
    form->ComboBox1->setCurrentIndex(1);
    tree.AddPort("ttyACM1", "cdc_acm");
    form->ComboBox1DropDown();
    EXPECT_EQ(form->ComboBox1->count(), 3);
    // Compared by text, since a new port may move the chosen one to another index.
    EXPECT_EQ(form->ComboBox1->currentText(), Usb());
}

TEST_F(ConnectDialogTest, LineSettingsMenu) {
    auto form = Make();
    form->ParityItem[1]->trigger();
    form->StopBitsItem[1]->trigger();
    EXPECT_EQ(form->Label3->text(), "8-O-2");
    // A menu choice reaches the selection straight away, so label and selection agree before OK.
    EXPECT_EQ(sel.DialogLine, "8-O-2");
    form->DataBitsItem[2]->trigger();
    form->ParityItem[2]->trigger();
    EXPECT_EQ(sel.DialogLine, "7-E-2");
    form->ResetItem->trigger();
    EXPECT_EQ(form->Label3->text(), "8-N-1");
    // Cancel leaves the port and rate alone.
    sel.DialogPort = "keep";
    form->Button1->click();
    EXPECT_EQ(form->result(), 2);
    EXPECT_EQ(sel.DialogPort, "keep");
}

TEST_F(ConnectDialogTest, KeysAreSwallowedUnlessEditIsTickedAndEnterConfirms) {
    auto form = Make();
    const QString before = form->ComboBox1->currentText();
    QTest::keyClicks(form->ComboBox1, "xyz");
    // Home would jump to the first rate in the list. It is swallowed like the letters, while Down
    // below still moves on by one, from 38400 to 57600.
    QTest::keyClick(form->ComboBox2, Qt::Key_Home);
    EXPECT_EQ(form->ComboBox1->currentText(), before);
    EXPECT_EQ(form->ComboBox2->currentText(), "38400");
    QTest::keyClick(form->ComboBox2, Qt::Key_Down);
    EXPECT_EQ(form->ComboBox2->currentText(), "57600");

    form->CheckBox1->setChecked(true);
    form->ComboBox1->lineEdit()->clear();
    // The blanks stay in the box while typing and are cut off when the port is stored.
    QTest::keyClicks(form->ComboBox1, " /dev/pts/7 ");
    EXPECT_EQ(form->ComboBox1->currentText(), " /dev/pts/7 ");
    QTest::keyClick(form->ComboBox1, Qt::Key_Return);
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(sel.DialogPort, "/dev/pts/7");
    EXPECT_EQ(sel.DialogBaud, 57600);
}

// With the speed list focused, ticking "edit" moves typing to the port box, so Enter opens
// the typed port and not the listed one.
TEST_F(ConnectDialogTest, TickingEditFocusesThePortBox) {
    auto form = Make();
    form->activateWindow();
    form->ComboBox2->setFocus();
    // A click, unlike setChecked(), can take the focus to the check box itself; the port box has
    // to have it in the end all the same.
    QTest::mouseClick(form->CheckBox1, Qt::LeftButton);
    ASSERT_TRUE(form->CheckBox1->isChecked());
    QWidget* focus = form->focusWidget();
    // Either will do, as an editable combo box and its line edit share the typing.
    ASSERT_TRUE(focus == form->ComboBox1 || focus == form->ComboBox1->lineEdit());
    // The listed port is still in the box, so it is selected for the typed one to replace it.
    form->ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(focus, "/dev/pts/9");
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(sel.DialogPort, "/dev/pts/9");
    EXPECT_EQ(sel.DialogBaud, 38400);
}

// Besides the listed rates any other can be typed: digits only, up to the highest usable
// rate. An unfinished one (below the lowest) keeps the dialog open with the rate selected.
TEST_F(ConnectDialogTest, ARateCanBeTyped) {
    sel.DialogBaud = 250000;
    auto form = Make();
    EXPECT_EQ(form->ComboBox2->currentText(), "250000");
    form->ComboBox2->lineEdit()->clear();
    QTest::keyClicks(form->ComboBox2, "4");
    QTest::keyClick(form->ComboBox2, Qt::Key_Return);
    // Zero means that Enter was refused and the dialog is still open. The 4 is left selected, so
    // the next key replaces it.
    EXPECT_EQ(form->result(), 0);
    EXPECT_EQ(form->ComboBox2->lineEdit()->selectedText(), "4");
    // The 1 replaces the selected 4, the x is dropped as no digit, and the 9 is refused because
    // 123456789 would be above the highest rate. What stays is 12345678.
    QTest::keyClicks(form->ComboBox2, "12x3456789");
    EXPECT_EQ(form->ComboBox2->currentText(), "12345678");
    QTest::keyClick(form->ComboBox2, Qt::Key_Return);
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(sel.DialogBaud, 12345678);
    EXPECT_EQ(form->ComboBox2->count(), 30);  // the list itself stays as it is
}

TEST_F(ConnectDialogTest, AdapterNamesAreTooltipsNotItemText) {
    const std::string usb = tree.AddPortAt("ttyUSB1", "usb1/1-1/1-1:1.0/ttyUSB1", "cp210x");
    // Two levels up from the port's directory is usb1/1-1, the USB device itself, where the
    // product name is kept. The line feed at its end must not get into the tooltip.
    FakeTtyTree::WriteFile(usb + "/../../product", "CP2102 USB to UART Bridge Controller\n");
    auto form = Make();
    ASSERT_EQ(form->ComboBox1->count(), 3);
    EXPECT_EQ(form->ComboBox1->itemText(2), QString::fromStdString(tree.dev + "/ttyUSB1"));
    EXPECT_EQ(form->ComboBox1->itemData(2, Qt::ToolTipRole).toString(),
              "CP2102 USB to UART Bridge Controller");
    // A port without a product name has no tooltip data at all, not an empty text.
    EXPECT_FALSE(form->ComboBox1->itemData(0, Qt::ToolTipRole).isValid());
    form->ComboBox1DropDown();  // rebuilt lists keep them
    EXPECT_EQ(form->ComboBox1->itemData(2, Qt::ToolTipRole).toString(),
              "CP2102 USB to UART Bridge Controller");
}

TEST_F(ConnectDialogTest, NoPortsMeansOkCancels) {
    std::filesystem::remove_all(tree.sys);
    auto form = Make();
    EXPECT_EQ(form->ComboBox1->currentText(), NoPortsFound);
    // The box holds only the notice that there are no ports. OK then ends like Cancel, so the
    // notice is never stored as a port name.
    form->Button2Click();
    EXPECT_EQ(form->result(), 2);
    EXPECT_EQ(sel.DialogPort, "");
}

TEST_F(ConnectDialogTest, CtrlOkWaitsForTheDeviceToGoAndComeBack) {
    auto form = Make();
    form->CtrlHeld = [] { return true; };
    // Present twice, gone three times, then back.
    int calls = 0;
    QStringList labels, colours;
    // Label and colour are noted before the call is counted, so index 1 belongs to the second call
    // and index 4 to the fifth.
    form->PathExists = [&](const std::string& path) {
        EXPECT_EQ(path, Acm().toStdString());
        labels << form->Label3->text();
        colours << form->Label3->styleSheet();
        ++calls;
        // Calls 1 and 2 find the device, 3 to 5 don't, and 6 finds it again and ends the wait.
        return calls <= 2 || calls >= 6;
    };
    form->Button2Click();
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(calls, 6);
    EXPECT_FALSE(form->Button1->isEnabled());
    // Only the form is checked, four digits and "ms", not the time itself.
    EXPECT_TRUE(labels.last().contains(QRegularExpression("^\\d{4}ms$")))
        << labels.last().toStdString();
    // The second call still waits for the device to go, the fifth for it to come back, and each
    // phase has its own colour.
    EXPECT_TRUE(colours[1].contains("#800000"));
    EXPECT_TRUE(colours[4].contains("#008000"));
}

}  // namespace
