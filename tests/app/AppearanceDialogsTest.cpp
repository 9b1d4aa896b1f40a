// The screen font, screen size and palette dialogs, and the window commands that open them.
#include <QAction>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/FontDialog.h"
#include "app/MainWindow.h"
#include "app/TerminalPanel.h"
#include "app/PaletteDialog.h"
#include "app/SizeDialog.h"
#include "tests/app/TestDialogs.h"
#include "settings/FontPreview.h"
#include "settings/PaletteRules.h"
#include "terminal/TerminalAccess.h"

using namespace plotwyn;
namespace fs = std::filesystem;

namespace {

// Types into a spin edit as a user would, over what it held, and stays in the field.
void TypeOver(QSpinBox* spin, const QString& text) {
    // The keys go to the line edit inside the spin box, so its validator judges them one by one.
    // Selecting the old text first makes the first key replace it instead of adding to it.
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Types into a spin edit as a user would and leaves the field.
void Type(QSpinBox* spin, const QString& text) {
    TypeOver(spin, text);
    // Typed text may still be pending in the editor; this makes the spin box turn it into a value
    // before the focus event arrives.
    spin->interpretText();
    // What a field corrects on leaving it.
    QEvent leave(QEvent::FocusOut);
    // sendEvent delivers synchronously, so the event can live on the stack and the field is
    // already corrected when this helper returns.
    QCoreApplication::sendEvent(spin, &leave);
}

// Enter pressed with the focus on `w`, as a user would.
void PressEnter(QWidget* w) {
    // The focus is moved first because what Enter does in these dialogs depends on the control it
    // is pressed in: a spin box takes its value, other controls confirm the dialog.
    w->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w, Qt::Key_Return);
}

// No button of a dialog presses itself on Enter by being the default.
void ExpectNoDefaultButton(const QDialog& dialog) {
    // Both properties are checked because an auto-default button becomes the default once it gets
    // the focus; isDefault alone would miss a button that has not been focused yet.
    for (const QPushButton* b : dialog.findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
    }
}

// A record with 10 x 19 pixel cells and 1910 x 1000 pixels of room. The widest grid fits (160 x 10
// = 1600), but the tallest does not: 52 rows take 988 pixels and 60 would take 1140, so tests that
// need 60 rows raise MaxHeight.
SizeChoice SizeOf(int columns, int rows) {
    SizeChoice c;
    c.CellWidth = 10;
    c.CellHeight = 19;
    c.MaxWidth = 1910;
    c.MaxHeight = 1000;
    c.Columns = columns;
    c.Rows = rows;
    return c;
}

}  // namespace

// --- screen size -------------------------------------------------------------------------

TEST(SizeDialogTest, StartsInsideTheRangesAndResetKeepsItOpen) {
    // Both values lie outside the ranges on purpose, 200 above 40..160 and 10 below 16..60, so
    // activation has to pull them to 160 and 16.
    SizeChoice choice = SizeOf(200, 10);
    TForm5 form(choice);
    form.FormActivate();
    EXPECT_EQ(form.windowTitle(), QString("Select Screen Size"));
    EXPECT_EQ(form.SpinEdit1->value(), 160);
    EXPECT_EQ(form.SpinEdit2->value(), 16);
    EXPECT_EQ(form.SpinEdit1->minimum(), 40);
    EXPECT_EQ(form.SpinEdit1->maximum(), 160);
    EXPECT_EQ(form.SpinEdit2->minimum(), 16);
    EXPECT_EQ(form.SpinEdit2->maximum(), 60);

    // The dialog is shown so that the isVisible check after the reset click means something; a
    // dialog that was not shown would report false whatever the button did.
    form.show();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    EXPECT_EQ(form.SpinEdit1->value(), 80);
    EXPECT_EQ(form.SpinEdit2->value(), 24);
    EXPECT_TRUE(form.isVisible());
    // Opening again does not load the record a second time.
    form.SpinEdit1->setValue(100);
    // 100 is neither the reset value 80 nor the clamped start value 160, so finding it afterwards
    // shows that the second activation left the fields alone.
    form.FormActivate();
    EXPECT_EQ(form.SpinEdit1->value(), 100);
}

// Three independent rounds, each with its own record and dialog, so no result or edited value
// carries over: OK without a change, Cancel after a change, and OK after a change.
TEST(SizeDialogTest, ResultsOfOkAndCancel) {
    {
        SizeChoice choice = SizeOf(80, 24);
        TForm5 form(choice);
        form.FormActivate();
        form.Button2Click();
        EXPECT_EQ(form.result(), ResultClose);  // nothing changed: nothing to apply
    }
    {
        SizeChoice choice = SizeOf(80, 24);
        TForm5 form(choice);
        form.FormActivate();
        form.SpinEdit1->setValue(132);
        form.Button1Click();
        EXPECT_EQ(form.result(), ResultCancel);
        EXPECT_EQ(choice.Columns, 80);
    }
    {
        SizeChoice choice = SizeOf(80, 24);
        TForm5 form(choice);
        form.FormActivate();
        form.SpinEdit1->setValue(132);
        form.SpinEdit2->setValue(43);
        form.Button2Click();
        EXPECT_EQ(form.result(), ResultOk);
        EXPECT_EQ(choice.Columns, 132);
        EXPECT_EQ(choice.Rows, 43);
    }
}

// The refusal must cost the user nothing: the dialog stays open with 160 still in the field, and
// the record keeps its 80 columns until a grid that fits is confirmed.
TEST(SizeDialogTest, AGridTooLargeForTheMonitorIsRefusedAndKeptForCorrection) {
    SizeChoice choice = SizeOf(80, 24);
    choice.MaxWidth = 1200;  // 120 columns of 10 pixels
    TForm5 form(choice);
    std::vector<QString> shown;
    // Replacing the message callback records the text instead of opening a box that would wait for
    // a user.
    form.ShowMessage = [&](const QString& m) { shown.push_back(m); };
    form.FormActivate();
    form.show();
    form.SpinEdit1->setValue(160);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QString("\r      Too Many Columns or Rows to Fit Monitor      \r"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.SpinEdit1->value(), 160);
    EXPECT_EQ(choice.Columns, 80);
    // 120 columns of 10 pixels fill the 1200 pixels exactly, so this also fixes the boundary: a
    // grid equal to the limit is accepted, and the message count stays at 1.
    form.SpinEdit1->setValue(120);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(choice.Columns, 120);
}

// Covers entries too long for the range as well as negative ones: "9999" must end at 160 and "-5"
// at 40 for columns or 16 for rows, which means the field lets such text be typed and corrects it
// afterwards, unlike the offset and colour fields tested further down.
TEST(SizeDialogTest, TypedValuesClampToTheNearerEndOfTheRange) {
    struct Case {
        bool columns;
        const char* typed;
        int value;
    } cases[] = {
        {true, "200", 160}, {true, "999", 160}, {true, "9999", 160}, {true, "20", 40},
        {true, "-5", 40},   {true, "120", 120}, {false, "99", 60},   {false, "999", 60},
        {false, "5", 16},   {false, "-5", 16},  {false, "33", 33},
    };
    for (const Case& c : cases) {
        SizeChoice choice = SizeOf(80, 24);
        choice.MaxHeight = 60 * choice.CellHeight;  // the largest grid fits
        TForm5 form(choice);
        // With MaxHeight raised no case can exceed the monitor, so a message here is a failure in
        // itself.
        form.ShowMessage = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
        form.FormActivate();
        form.show();
        QSpinBox* spin = c.columns ? form.SpinEdit1 : form.SpinEdit2;
        Type(spin, c.typed);
        EXPECT_EQ(spin->value(), c.value) << (c.columns ? "columns " : "rows ") << c.typed;
        // OK is pressed to check the record as well as the field. No expected value equals the
        // starting 80 or 24, so every case has a change to store.
        form.Button2Click();
        EXPECT_EQ(c.columns ? choice.Columns : choice.Rows, c.value);
    }
}

TEST(SizeDialogTest, EnterTakesASpinBoxValueAndElsewherePressesOk) {
    SizeChoice choice = SizeOf(100, 30);
    TForm5 form(choice);
    form.FormActivate();
    form.show();
    ExpectNoDefaultButton(form);
    // TypeOver leaves the text uncommitted, unlike Type, so it is the Enter key itself that has to
    // turn 200 into 160.
    TypeOver(form.SpinEdit1, "200");
    PressEnter(form.SpinEdit1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.SpinEdit1->value(), 160);
    // After "reset" the focus may sit on that button: Enter is OK, not another reset.
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    // 90 tells the two possible outcomes apart: had Enter pressed the focused reset button, the
    // column count would have gone back to 80. The 24 rows expected below come from the mouse
    // click on reset, since the record started with 30.
    form.SpinEdit1->setValue(90);
    PressEnter(form.Button3);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), ResultOk);
    EXPECT_EQ(choice.Columns, 90);
    EXPECT_EQ(choice.Rows, 24);
}

// Only the range is checked, not a particular value: what matters is that letters in the field
// cannot lead to a column count outside 40..160, in the field or in the record after OK.
TEST(SizeDialogTest, TypedNonsenseLeavesTheDialogUsable) {
    SizeChoice choice = SizeOf(80, 24);
    TForm5 form(choice);
    form.FormActivate();
    form.show();
    Type(form.SpinEdit1, "abc");
    EXPECT_GE(form.SpinEdit1->value(), 40);
    EXPECT_LE(form.SpinEdit1->value(), 160);
    form.Button2Click();
    EXPECT_GE(choice.Columns, 40);
    EXPECT_LE(choice.Columns, 160);
}

// --- screen font -------------------------------------------------------------------------

class FontDialogTest : public ::testing::Test {
  protected:
    // The signs of the two font fields carry the unit: a positive height with a negative size, as
    // here, opens the dialog in pixels, while -16 with 12 opens it in points. The cell limits of
    // 30 x 40 are the ones the labels and refusals below refer to.
    FontDialogTest() {
        choice.FontName = "DejaVu Sans Mono";
        choice.FontHeight = 16;
        choice.FontSize = -12;
        choice.MaxCellWidth = 30;
        choice.MaxCellHeight = 40;
    }
    // A dialog over a fixed set of installed fonts, activated.
    std::unique_ptr<TForm4> Open() {
        // The callbacks are set before FormActivate because activation already uses them: it fills
        // the font list and reports the state of the zero. They capture the fixture, so the dialog
        // must not outlive it.
        auto form = std::make_unique<TForm4>(choice);
        form->InstalledFonts = [] {
            return QStringList{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Noto Sans Mono"};
        };
        form->ShowMessage = [this](const QString& m) { shown.push_back(m); };
        form->PreviewZero = [this](bool on) { zero.push_back(on); };
        form->FormActivate();
        return form;
    }
    static QStringList Listed(const TForm4& form) {
        QStringList names;
        for (int i = 0; i < form.ListBox1->count(); ++i) names << form.ListBox1->item(i)->text();
        return names;
    }

    // The record the dialog starts from and, on OK, stores into; tests change it before calling
    // Open.
    FontChoice choice;
    std::vector<QString> shown;
    // The states passed to PreviewZero, in call order; the last one is what the preview shows now.
    std::vector<bool> zero;
};

// Two of the four installed fonts are proportional and are left out at first. Asking for all fonts
// appends them after the fixed-pitch ones rather than sorting the whole list again, as the
// expected order shows.
TEST_F(FontDialogTest, ListsOnlyFixedPitchFontsUntilAllAreAskedFor) {
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), QString("Select Screen Font"));
    EXPECT_EQ(Listed(*form), (QStringList{"DejaVu Sans Mono", "Noto Sans Mono"}));
    EXPECT_EQ(form->ListBox1->currentItem()->text(), QString("DejaVu Sans Mono"));
    EXPECT_TRUE(form->CheckBox5->isEnabled());

    // Showing the dialog is needed for the isVisible check below, because a child of an unshown
    // window counts as not visible even when nothing has hidden it.
    form->show();
    form->CheckBox5->setChecked(true);
    EXPECT_EQ(Listed(*form),
              (QStringList{"DejaVu Sans Mono", "Noto Sans Mono", "DejaVu Sans", "DejaVu Serif"}));
    EXPECT_FALSE(form->CheckBox5->isVisible());
    EXPECT_EQ(form->Label1->text().left(2), QString("  "));  // back to the font's description
}

// The lookup ignores case and the list shows the installed spelling. The font takes its
// alphabetical place between the two fixed-pitch fonts, in contrast to the fonts added by the
// check box, which go to the end.
TEST_F(FontDialogTest, AProportionalCurrentFontIsListedSoTheDialogCanStartFromIt) {
    choice.FontName = "dejavu serif";  // the name as the settings file may spell it
    auto form = Open();
    EXPECT_EQ(Listed(*form), (QStringList{"DejaVu Sans Mono", "DejaVu Serif", "Noto Sans Mono"}));
    EXPECT_EQ(form->ListBox1->currentItem()->text(), QString("DejaVu Serif"));
}

TEST_F(FontDialogTest, AnUnknownFontLeavesEverythingDisabledAndOkRefuses) {
    choice.FontName = "No Such Font";
    auto form = Open();
    EXPECT_EQ(form->ListBox1->currentItem(), nullptr);
    EXPECT_EQ(form->Label2->palette().color(QPalette::Window), QColor(Qt::yellow));
    for (QWidget* w :
         std::initializer_list<QWidget*>{form->SpinEditS, form->SpinEditW, form->SpinEditX,
                                         form->Button3, form->Button5, form->CheckBox1})
        EXPECT_FALSE(w->isEnabled());
    // isHidden is used because the dialog has not been shown: it reports that the panel itself was
    // hidden, where isVisible would be false for any child.
    EXPECT_TRUE(form->Panel1->isHidden());
    form->Button2Click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QString("\r      No Font has been Selected      \r"));
    // The result is still the initial 0, so the refused OK has not finished the dialog.
    EXPECT_EQ(form->result(), 0);
}

TEST_F(FontDialogTest, ControlsStartFromTheChoiceAndThePreviewFollowsThem) {
    choice.CellWidthAdjust = 2;
    choice.CellHeightAdjust = -1;
    choice.CellOffsetX = 1;
    choice.AutoCentreY = true;
    choice.SlashedZero = true;
    auto form = Open();
    EXPECT_EQ(form->SpinEditS->value(), 16);
    EXPECT_EQ(form->Button5->text(), QString("pixels"));
    EXPECT_EQ(form->SpinEditW->value(), 2);
    EXPECT_EQ(form->SpinEditH->value(), -1);
    EXPECT_EQ(form->SpinEditX->value(), 1);
    EXPECT_TRUE(form->CheckBox3->isChecked());
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->SpinEditY->isEnabled());  // centred down the cell: no offset
    EXPECT_TRUE(form->SpinEditX->isEnabled());
    ASSERT_FALSE(zero.empty());
    EXPECT_TRUE(zero.back());

    // The expected cell is measured from the same font and adjustments instead of being written as
    // numbers, so the test does not depend on the exact metrics of the installed font version.
    ScreenFont f;
    f.Font = FontIn("DejaVu Sans Mono", 16, false);
    f.CellWidthAdjust = 2;
    f.CellHeightAdjust = -1;
    const QSize cell = MeasureCell(f);
    EXPECT_EQ(form->CellWidth(), cell.width());
    EXPECT_EQ(form->CellHeight(), cell.height());
    // The preview is 32 cells wide and 7 high, with one extra pixel per cell and one more at the
    // end in both directions. For a 12 x 18 cell that gives 384 + 33 = 417 by 126 + 8 = 134
    // pixels.
    EXPECT_EQ(form->Preview().size(), QSize(32 * cell.width() + 33, 7 * cell.height() + 8));
    EXPECT_EQ(form->Label2->text(),
              QString("  width = %1    x    height = %2  ").arg(cell.width()).arg(cell.height()));
    EXPECT_EQ(form->Label3->text(), QString("  (8 - 30)  "));
    EXPECT_EQ(form->Label4->text(), QString("  (max 40)  "));

    // One size step: the preview and the description in both units follow.
    const QString before = form->Label1->text();
    // The label is compared with its earlier text and then by its start and end only, since the
    // point size in between depends on the screen's resolution.
    form->SpinEditS->setValue(17);
    EXPECT_NE(form->Label1->text(), before);
    EXPECT_TRUE(form->Label1->text().startsWith("  DejaVu Sans Mono  17px  ("));
    EXPECT_TRUE(form->Label1->text().endsWith(" pt)"));

    // "auto" across: the offset field is off.
    form->CheckBox2->setChecked(true);
    EXPECT_FALSE(form->SpinEditX->isEnabled());
    form->CheckBox2->setChecked(false);
    EXPECT_TRUE(form->SpinEditX->isEnabled());

    form->CheckBox1->setChecked(false);
    EXPECT_FALSE(zero.back());

    // u.line and bold change only the preview.
    const QImage plain = form->Preview();
    // The button toggles: the first press must alter the picture, and the second must bring back
    // exactly the same pixels.
    form->Button3Click();
    EXPECT_TRUE(form->PreviewUnderline);
    EXPECT_NE(form->Preview(), plain);
    form->Button3Click();
    EXPECT_EQ(form->Preview(), plain);
}

// Switching units must convert the number without changing what is drawn, so the cell size is
// recorded first and compared after the switch. Switching back must give 12 again, with no drift
// from rounding.
TEST_F(FontDialogTest, TheUnitButtonKeepsTheRenderedSize) {
    choice.FontHeight = -16;
    choice.FontSize = 12;
    auto form = Open();
    EXPECT_EQ(form->Button5->text(), QString("points"));
    EXPECT_EQ(form->SpinEditS->value(), 12);
    const QSize cell(form->CellWidth(), form->CellHeight());
    form->Button5Click();
    EXPECT_EQ(form->Button5->text(), QString("pixels"));
    // The pixel size is asked of QFontInfo because it depends on the resolution; at 96 dpi, 12
    // points are 12 x 96 / 72 = 16 pixels.
    EXPECT_EQ(form->SpinEditS->value(),
              QFontInfo(FontIn("DejaVu Sans Mono", 12, true)).pixelSize());
    EXPECT_EQ(QSize(form->CellWidth(), form->CellHeight()), cell);
    form->Button5Click();
    EXPECT_EQ(form->Button5->text(), QString("points"));
    EXPECT_EQ(form->SpinEditS->value(), 12);
}

TEST_F(FontDialogTest, OkRefusesCellsThatDoNotFitAndStoresOneThatDoes) {
    auto form = Open();
    // The adjustments are worked out from the natural width so that the cell comes out at a chosen
    // size: 7 - w gives 7 pixels, one below the minimum of 8, and 31 - w gives 31, one above the
    // limit of 30. A height adjustment of 39 passes the limit of 40 for any natural height of 2 or
    // more.
    const int w = form->CellWidth();
    struct Case {
        int widthAdjust, heightAdjust;
        const char* message;
        bool wideLabelRed, tallLabelRed;
    } cases[] = {
        {7 - w, 0, "Minimum Cell Width is 8 pixels", true, false},
        {31 - w, 0, "Cell Size is too Large for Monitor", true, false},
        {0, 39, "Cell Size is too Large for Monitor", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        shown.clear();
        form->SpinEditW->setValue(c.widthAdjust);
        form->SpinEditH->setValue(c.heightAdjust);
        // The label colours are checked before OK is pressed, so they have to follow the spin
        // boxes at once and not wait for the refusal.
        EXPECT_EQ(form->Label3->palette().color(QPalette::Window) == QColor(Qt::red),
                  c.wideLabelRed);
        EXPECT_EQ(form->Label4->palette().color(QPalette::Window) == QColor(Qt::red),
                  c.tallLabelRed);
        form->Button2Click();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], QString("\r      %1      \r").arg(c.message));
        EXPECT_EQ(choice.CellWidthAdjust, 0);  // nothing stored
    }
    // These values bring the cell back within the limits after the last refused case; both
    // adjustments must be replaced, since the spin boxes still hold what that case set.
    form->SpinEditW->setValue(1);
    form->SpinEditH->setValue(2);
    form->SpinEditX->setValue(-3);
    form->CheckBox3->setChecked(true);
    form->CheckBox1->setChecked(true);
    form->ListBox1->setCurrentRow(1);  // Noto Sans Mono
    shown.clear();
    form->Button2Click();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(form->result(), ResultOk);
    EXPECT_EQ(choice.FontName, QString("Noto Sans Mono"));
    EXPECT_EQ(choice.FontHeight, 16);
    // The negative size records that the font was chosen in pixels, matching the positive height
    // above.
    EXPECT_LT(choice.FontSize, 0);
    EXPECT_EQ(choice.CellWidthAdjust, 1);
    EXPECT_EQ(choice.CellHeightAdjust, 2);
    EXPECT_EQ(choice.CellOffsetX, -3);
    EXPECT_TRUE(choice.AutoCentreY);
    EXPECT_FALSE(choice.AutoCentreX);
    EXPECT_TRUE(choice.SlashedZero);
}

TEST_F(FontDialogTest, CancelAndTypedNonsenseLeaveTheChoiceAlone) {
    // A copy is needed for comparison because the dialog works on the fixture's own record.
    const FontChoice before = choice;
    auto form = Open();
    form->show();
    Type(form->SpinEditW, "77");
    EXPECT_EQ(form->SpinEditW->value(), 7);  // the second 7 is refused
    Type(form->SpinEditX, "-x");
    EXPECT_GE(form->SpinEditX->value(), -39);
    // Zero can be typed but is below the smallest font size, so leaving the field raises it to 1.
    Type(form->SpinEditS, "0");
    EXPECT_EQ(form->SpinEditS->value(), 1);
    form->Button1Click();
    EXPECT_EQ(form->result(), ResultCancel);
    EXPECT_EQ(choice.FontName, before.FontName);
    EXPECT_EQ(choice.FontHeight, before.FontHeight);
    EXPECT_EQ(choice.CellWidthAdjust, before.CellWidthAdjust);
    EXPECT_EQ(choice.CellOffsetX, before.CellOffsetX);
}

TEST_F(FontDialogTest, EnterInASpinBoxRendersThePreviewAndElsewherePressesOk) {
    auto form = Open();
    form->show();
    ExpectNoDefaultButton(*form);
    // The unit caption serves as a detector: had Enter in the spin box also pressed the unit
    // button, the caption would have changed.
    const QString unit = form->Button5->text();
    const int width = form->CellWidth();
    for (QWidget* w : {static_cast<QWidget*>(form->Button5), static_cast<QWidget*>(form->Button3)})
        w->setFocus(Qt::OtherFocusReason);  // buttons that had the focus once
    // The text is left uncommitted, so the wider cell expected below can only come from Enter
    // taking the value.
    TypeOver(form->SpinEditW, "3");
    PressEnter(form->SpinEditW);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), 0);
    EXPECT_EQ(form->CellWidth(), width + 3);
    EXPECT_EQ(form->Button5->text(), unit);
    PressEnter(form->ListBox1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), ResultOk);
    EXPECT_EQ(choice.CellWidthAdjust, 3);
}

TEST_F(FontDialogTest, TheDialogStaysOnTheScreenAndItsButtonsStayPut) {
    // The limits are raised well above the usual 30 x 40 because this test is about where the
    // window and its buttons stay with very large cells, not about refusing them.
    choice.MaxCellWidth = 1000;
    choice.MaxCellHeight = 1000;
    auto form = Open();
    form->show();
    // Pending layout and move events are handled before the reference positions are taken;
    // otherwise the buttons could still shift for reasons unrelated to the cases.
    QCoreApplication::processEvents();
    const QRect area = form->screen()->availableGeometry();
    // Global coordinates catch both kinds of movement, the buttons shifting inside the dialog and
    // the dialog itself moving on the screen.
    const QPoint ok = form->Button2->mapToGlobal(QPoint(0, 0));
    const QPoint cancel = form->Button1->mapToGlobal(QPoint(0, 0));
    struct Case {
        int size, widthAdjust, heightAdjust;
    } cases[] = {{16, 6, 0}, {40, 0, 0}, {99, 0, 0}, {99, 39, 39}, {12, 0, 0}};
    // The cases grow to the largest font with the largest adjustments and then drop to 12, so one
    // dialog has to cope with both growing and shrinking.
    for (const Case& c : cases) {
        form->SpinEditS->setValue(c.size);
        form->SpinEditW->setValue(c.widthAdjust);
        form->SpinEditH->setValue(c.heightAdjust);
        QCoreApplication::processEvents();
        const std::string at = std::to_string(c.size) + "/" + std::to_string(c.widthAdjust);
        EXPECT_TRUE(area.contains(form->frameGeometry())) << at;
        // The preview keeps the size its cells give it, shown in part when it does not fit.
        EXPECT_EQ(form->Panel1->size(), form->Preview().size()) << at;
        EXPECT_EQ(form->Preview().size(),
                  QSize(32 * form->CellWidth() + 33, 7 * form->CellHeight() + 8))
            << at;
        EXPECT_EQ(form->Button2->mapToGlobal(QPoint(0, 0)), ok) << at;
        EXPECT_EQ(form->Button1->mapToGlobal(QPoint(0, 0)), cancel) << at;
    }
}

TEST_F(FontDialogTest, ClickingThePreviewZoomsItAndClickingAgainRestoresIt) {
    auto form = Open();
    form->show();
    const QSize normal = form->Preview().size();
    QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(form->PreviewZoomed);
    // Only the image grows, five times in both directions. The panel keeps its normal size and
    // acts as a window onto part of the enlarged picture.
    EXPECT_EQ(form->Image1->size(), normal * 5);
    EXPECT_EQ(form->Panel1->size(), normal);
    // The timer's handler is called directly, so the test neither waits for the timer nor depends
    // on its interval.
    form->Timer1Timer();
    EXPECT_LE(form->Image1->x(), 0);
    // The image may slide left only until its right edge meets the panel's, so the panel stays
    // covered. With a width of 417, x lies between 417 - 2085 = -1668 and 0.
    EXPECT_GE(form->Image1->x(), normal.width() - 5 * normal.width());
    QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(form->PreviewZoomed);
    EXPECT_EQ(form->Image1->size(), normal);
    EXPECT_EQ(form->Image1->pos(), QPoint(0, 0));
}

// --- palette editor ----------------------------------------------------------------------

class PaletteDialogTest : public ::testing::Test {
  protected:
    PaletteDialogTest() : edit(DefaultPalette), reset(DefaultPalette), form(edit, reset) {
        // The keyboard and the random source are replaced by fixture state, so a test decides
        // whether Ctrl counts as held and the random colours are the same on each run.
        form.CtrlHeld = [this] { return ctrl; };
        // Gives 37, 74, 111 and so on, wrapping at 256: the seventh call yields 259 - 256 = 3. As
        // 37 is odd, 256 calls in a row give 256 different values.
        form.RandomComponent = [this] { return int(next++ * 37 % 256); };
    }
    static QColor CaptionColour(const QLabel* l) {
        return l->palette().color(QPalette::WindowText);
    }

    // Both tables are declared before the form because it is constructed from them, and saving
    // writes the result into edit.
    PaletteTable edit, reset;
    TForm2 form;
    bool ctrl = false;
    unsigned next = 1;
};

TEST_F(PaletteDialogTest, SwatchesShowTheColoursWithReadableCaptions) {
    EXPECT_EQ(form.windowTitle(), QString("Palette Editor"));
    for (int i = 0; i < 16; ++i) {
        const QLabel* s = form.Swatches[size_t(i)];
        // The alpha byte is masked off on both sides, so only red, green and blue are compared.
        EXPECT_EQ(s->palette().color(QPalette::Window).rgb() & 0xFFFFFF,
                  PaletteToRgb(DefaultPalette[size_t(i)]) & 0xFFFFFF);
        EXPECT_EQ(CaptionColour(s),
                  IsDarkColour(DefaultPalette[size_t(i)]) ? QColor(Qt::white) : QColor(Qt::black));
        EXPECT_EQ(s->font().bold(), i == 0);
    }
    EXPECT_EQ(form.SelectedSwatch, 0);

    form.show();
    QTest::mouseClick(form.Swatches[3], Qt::LeftButton);
    EXPECT_EQ(form.SelectedSwatch, 3);
    EXPECT_TRUE(form.Swatches[3]->font().bold());
    EXPECT_EQ(form.Swatches[3]->font().pointSize(), 12);
    EXPECT_FALSE(form.Swatches[0]->font().bold());
    EXPECT_EQ(form.Swatches[0]->font().pointSize(), 10);

    // The fields change the swatch as they are set, one component at a time. The first trio ends
    // on yellow, which is light and needs a black caption; the second ends on dark blue, which
    // needs a white one.
    form.SpinEdit1->setValue(255);
    form.SpinEdit2->setValue(255);
    form.SpinEdit3->setValue(0);
    EXPECT_EQ(form.SwatchColour(3), PaletteColour(255, 255, 0));
    EXPECT_EQ(CaptionColour(form.Swatches[3]), QColor(Qt::black));
    form.SpinEdit1->setValue(0);
    form.SpinEdit2->setValue(0);
    form.SpinEdit3->setValue(128);
    EXPECT_EQ(CaptionColour(form.Swatches[3]), QColor(Qt::white));
    // Loading a swatch into the spin edits writes nothing back.
    form.PALnClick(4);
    EXPECT_EQ(form.SwatchColour(3), PaletteColour(0, 0, 128));
    EXPECT_EQ(form.SwatchColour(4), DefaultPalette[4]);
}

TEST_F(PaletteDialogTest, ResetOneAndAllWithAndWithoutCtrl) {
    form.PALnClick(8);
    // Only one component is altered, but the reset has to bring back all three, both in the spin
    // boxes and in the swatch.
    form.SpinEdit1->setValue(1);
    form.Button1Click();
    EXPECT_EQ(form.SpinEdit1->value(), 128);
    EXPECT_EQ(form.SpinEdit2->value(), 128);
    EXPECT_EQ(form.SpinEdit3->value(), 128);
    EXPECT_EQ(form.SwatchColour(8), DefaultPalette[8]);

    ctrl = true;
    // With Ctrl held this button fills the swatches with random colours instead of the defaults,
    // and the selection must stay where it was.
    form.Button2Click();
    EXPECT_EQ(form.SelectedSwatch, 8);
    int changed = 0;
    for (int i = 0; i < 16; ++i) changed += form.SwatchColour(i) != DefaultPalette[size_t(i)];
    // One swatch may stay equal to its default, which allows for a random colour that happens to
    // match it.
    EXPECT_GE(changed, 15);
    // The spin edits end showing the selected swatch.
    EXPECT_EQ(
        PaletteColour(form.SpinEdit1->value(), form.SpinEdit2->value(), form.SpinEdit3->value()),
        form.SwatchColour(8));
    EXPECT_TRUE(form.Swatches[8]->font().bold());

    ctrl = false;
    form.Button2Click();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(form.SwatchColour(i), DefaultPalette[size_t(i)]);
}

TEST_F(PaletteDialogTest, CancelHandsNothingBackAndSaveHandsBackEverySwatch) {
    ctrl = true;
    form.Button2Click();
    // Cancelling sets the result but leaves the edited swatches in the form, so the same form can
    // then be saved to show that saving is what copies them into edit.
    form.Button4Click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(edit, DefaultPalette);
    form.Button3Click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(edit[size_t(i)], form.SwatchColour(i));
}

TEST_F(PaletteDialogTest, TypedNonsenseIsClamped) {
    form.show();
    // Keystrokes that would leave 0..255 are refused.
    Type(form.SpinEdit1, "300");
    Type(form.SpinEdit2, "-1");
    // The keys are judged one by one: "3" and "30" are in range, but "300" is not, so its last
    // zero is dropped. In the second field the minus sign is refused and only the 1 remains.
    EXPECT_EQ(form.SpinEdit1->value(), 30);
    EXPECT_EQ(form.SpinEdit2->value(), 1);
    EXPECT_EQ(form.SwatchColour(0), PaletteColour(30, 1, BlueOf(DefaultPalette[0])));
}

TEST_F(PaletteDialogTest, EnterTakesASpinBoxValueAndElsewhereSaves) {
    form.show();
    ExpectNoDefaultButton(form);
    form.PALnClick(8);
    TypeOver(form.SpinEdit1, "7");
    PressEnter(form.SpinEdit1);
    EXPECT_TRUE(form.isVisible());
    // Swatch 8 is 128, 128, 128 by default, so only the red component typed before Enter differs.
    EXPECT_EQ(form.SwatchColour(8), PaletteColour(7, 128, 128));
    // Enter on "Reset ONE" saves; it does not undo the edit.
    PressEnter(form.Button1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(edit[8], PaletteColour(7, 128, 128));
}

// --- the window's commands ---------------------------------------------------------------

class AppearanceCommandsTest : public ::testing::Test {
  protected:
    AppearanceCommandsTest() {
        // The window loads its settings when it is created, so a file left by an earlier test has
        // to go before the known font is saved and the window opened.
        fs::remove(ConfigFile());
        Settings s;
        s.Font = {"DejaVu Sans Mono", 16, -12};
        SaveTo(s);
        Open();
        // The command handler picks the dialog by the sender's object name, so plain objects with
        // these names can stand for the menu items.
        fontItem.setObjectName("MenuItem5A");
        sizeItem.setObjectName("MenuItem5B");
    }
    ~AppearanceCommandsTest() override {
        // The window is destroyed before its settings file is removed, so the next test does not
        // find a leftover file.
        form.reset();
        fs::remove(ConfigFile());
    }
    void Open() {
        form = std::make_unique<TForm1>(&dialogs);
        // A fixed work area makes the room for cells and grids independent of the screen the tests
        // run on.
        form->SetWorkAreaSize(QSize(1920, 1200));
    }
    void SaveTo(const Settings& s) { EXPECT_TRUE(SaveConfig(s, ConfigFile(), show)); }

    // The order of these members matters: the callback uses messages, dialogs uses the callback,
    // and the form holds a pointer to dialogs. Members are destroyed in reverse, so the form goes
    // first.
    std::vector<std::string> messages;
    MessageFn show = [this](const std::string& m) { messages.push_back(m); };
    test::TestDialogs dialogs{show};
    std::unique_ptr<TForm1> form;
    QObject fontItem, sizeItem;
};

TEST_F(AppearanceCommandsTest, AnUnknownCallerOpensNothing) {
    QObject other;
    other.setObjectName("MenuItem9");
    int opened = 0;
    // Counts the attempt and returns 0, so a dialog opened by mistake would be noticed without
    // waiting for input.
    dialogs.ExecDialog = [&](QDialog&) { return ++opened, 0; };
    form->MenuItem5ABClick(&other);
    // A null sender must be reported like an unknown one, which is why the same message is
    // expected twice.
    form->MenuItem5ABClick(nullptr);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"Invalid caller to MenuItem5Click",
                                                  "Invalid caller to MenuItem5Click"}));
}

TEST_F(AppearanceCommandsTest, TheMenuItemsOpenTheirDialogs) {
    // The command menu's own actions, as a click on them sends them.
    std::vector<std::string> opened;
    // This takes the place of the modal loop: the dialog is handed over without being run. The
    // class name comes from the meta-object and so names the actual dialog type, although the
    // reference is to QDialog.
    dialogs.ExecDialog = [&](QDialog& d) {
        opened.push_back(d.metaObject()->className());
        return 0;
    };
    QAction* fontAction = form->PopupMenu1().Item("MenuItem5A");
    QAction* sizeAction = form->PopupMenu1().Item("MenuItem5B");
    ASSERT_NE(fontAction, nullptr);
    ASSERT_NE(sizeAction, nullptr);
    fontAction->trigger();
    sizeAction->trigger();
    EXPECT_EQ(opened, (std::vector<std::string>{"plotwyn::TForm4", "plotwyn::TForm5"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(AppearanceCommandsTest, ANewSizeRelaysTheWindowOutAndResetsTheTerminal) {
    Screen& scr = TerminalAccess::ScreenOf(form->Station().Sess().Term());
    // Started by hand so that the test can tell whether the command stops this timer while the
    // dialog is open and starts it again afterwards.
    form->Timer4()->start();
    // Leaves a character in the first cell, so the blank found there at the end proves that the
    // terminal was reset.
    form->Station().Sess().Term().FeedByte('X');
    const QPoint topLeft = form->pos();
    const QSize windowBefore = form->size();
    const int cw = scr.CellWidth(), ch = scr.CellHeight();

    // The starting values are the opposite of what is expected, so the checks also fail if the
    // dialog callback does not run.
    bool modalInside = false, timer4Inside = true, timer1Inside = false;
    form->Timer1()->start();
    dialogs.ExecDialog = [&](QDialog& d) {
        modalInside = form->Dialogs().ModalOpen();
        timer4Inside = form->Timer4()->isActive();
        timer1Inside = form->Timer1()->isActive();  // received bytes are still taken in
        // Both records hold the room the monitor leaves, whichever dialog opens.
        EXPECT_GE(form->SizeChoice().MaxWidth, 1920 - (form->width() - 80 * cw));
        EXPECT_LE(form->SizeChoice().MaxWidth, 1920);
        // The font dialog's limits follow from the current grid: the available pixels are divided
        // by the 80 columns and 24 rows, rounding down, so 1900 pixels would allow cells of 23.
        EXPECT_EQ(form->FontChoice().MaxCellWidth, form->SizeChoice().MaxWidth / 80);
        EXPECT_EQ(form->FontChoice().MaxCellHeight, form->SizeChoice().MaxHeight / 24);
        EXPECT_EQ(form->SizeChoice().CellWidth, cw);
        // The cast to a reference throws if another dialog was opened, so the callback cannot go
        // on with the wrong type.
        auto& size = dynamic_cast<TForm5&>(d);
        // Activation is called by hand because the dialog is not shown here, and the fields have
        // to be loaded before they are checked.
        size.FormActivate();
        EXPECT_EQ(size.SpinEdit1->value(), 80);
        size.SpinEdit1->setValue(160);
        size.SpinEdit2->setValue(60);
        size.Button2Click();
        return d.result();
    };
    form->MenuItem5ABClick(&sizeItem);
    EXPECT_TRUE(modalInside);
    EXPECT_FALSE(timer4Inside);
    EXPECT_TRUE(timer1Inside);
    EXPECT_FALSE(form->Dialogs().ModalOpen());
    EXPECT_TRUE(form->Timer4()->isActive());
    EXPECT_TRUE(form->Timer1()->isActive());

    EXPECT_EQ(scr.Columns(), 160);
    EXPECT_EQ(scr.Rows(), 60);
    EXPECT_EQ(QSize(scr.CellWidth(), scr.CellHeight()), QSize(cw, ch));
    EXPECT_EQ(form->Panel1()->Image1->size(), QSize(160 * cw, 60 * ch));
    EXPECT_EQ(form->Shape1()->size(), QSize(160 * cw + 8, 60 * ch + 8));
    // The window must grow by exactly the added cells, 160 - 80 columns and 60 - 24 rows, so the
    // space around the terminal stays the same.
    EXPECT_EQ(form->size(), windowBefore + QSize(80 * cw, 36 * ch));
    EXPECT_EQ(form->pos(), topLeft);
    // The full reset: a blank screen with the cursor home and the graphics layer hidden.
    EXPECT_EQ(scr.CursorCol(), 1);
    EXPECT_EQ(scr.CursorRow(), 1);
    EXPECT_EQ(scr.ScreenTextAt(1, 1), ' ');
    EXPECT_FALSE(form->Station().Sess().Term().Graphics().Visible);
}

TEST_F(AppearanceCommandsTest, OkWithoutAChangeAndCancelLeaveTheScreenAlone) {
    Screen& scr = TerminalAccess::ScreenOf(form->Station().Sess().Term());
    // Runs the same check for both ways out, OK with nothing changed and Cancel, by calling the
    // handler through a member pointer.
    for (void (TForm5::*press)() : {&TForm5::Button2Click, &TForm5::Button1Click}) {
        form->Station().Sess().Term().FeedByte('X');
        dialogs.ExecDialog = [&](QDialog& d) {
            auto& size = dynamic_cast<TForm5&>(d);
            size.FormActivate();
            (size.*press)();
            return d.result();
        };
        form->MenuItem5ABClick(&sizeItem);
        EXPECT_EQ(scr.Columns(), 80);
        EXPECT_EQ(scr.ScreenTextAt(1, 1), 'X');
        // Clears the X and brings the cursor home, so the next round's X lands in cell (1, 1)
        // again.
        form->Station().Sess().Term().ResetTerminal();
    }
}

TEST_F(AppearanceCommandsTest, FontOkAlwaysRelaysOutAndTheChoiceSurvivesARestart) {
    Screen& scr = TerminalAccess::ScreenOf(form->Station().Sess().Term());
    form->Station().Sess().Term().FeedByte('X');
    dialogs.ExecDialog = [&](QDialog& d) {
        auto& font = dynamic_cast<TForm4&>(d);
        font.InstalledFonts = [] { return QStringList{"DejaVu Sans Mono", "Noto Sans Mono"}; };
        font.FormActivate();
        EXPECT_GT(form->FontChoice().MaxCellWidth, 8);  // the monitor leaves room
        EXPECT_EQ(font.Label3->text(),
                  QString("  (8 - %1)  ").arg(form->FontChoice().MaxCellWidth));
        // Unlike the size dialog, the font dialog reports OK even when nothing was edited, and the
        // window then lays out and resets again; the X fed above is how this is seen.
        font.Button2Click();  // nothing changed
        return d.result();
    };
    form->MenuItem5ABClick(&fontItem);
    EXPECT_EQ(scr.ScreenTextAt(1, 1), ' ');  // re-laid out and reset all the same

    dialogs.ExecDialog = [&](QDialog& d) {
        auto& font = dynamic_cast<TForm4&>(d);
        font.InstalledFonts = [] { return QStringList{"DejaVu Sans Mono", "Noto Sans Mono"}; };
        font.FormActivate();
        font.ListBox1->setCurrentRow(1);
        font.SpinEditS->setValue(20);
        font.SpinEditW->setValue(2);
        font.SpinEditH->setValue(-1);
        font.SpinEditX->setValue(1);
        font.SpinEditY->setValue(-2);
        font.CheckBox2->setChecked(true);
        font.CheckBox3->setChecked(true);
        font.CheckBox1->setChecked(true);
        font.Button2Click();
        return d.result();
    };
    form->MenuItem5ABClick(&fontItem);
    // Offsets and centring are left out of the expected font because they only place the glyph
    // inside the cell; size and adjustments alone must give the same cell.
    ScreenFont want;
    want.Font = FontIn("Noto Sans Mono", 20, false);
    want.CellWidthAdjust = 2;
    want.CellHeightAdjust = -1;
    const QSize cell = MeasureCell(want);
    EXPECT_EQ(QSize(scr.CellWidth(), scr.CellHeight()), cell);
    EXPECT_EQ(form->Panel1()->Image1->size(), QSize(80 * cell.width(), 24 * cell.height()));
    EXPECT_EQ(form->Panel1()->VTcursor()->size(), cell);
    // Byte 0x30 is the digit zero, and the slashed form is shown by mapping it to U+00D8, the
    // letter O with a stroke.
    EXPECT_EQ(scr.Layer().CharMap()[0x30], char16_t(0x00D8));

    form->close();  // saves the settings
    form.reset();
    Settings saved;
    ASSERT_TRUE(LoadConfig(saved, ConfigFile()));
    EXPECT_EQ(saved.Font.Name, "Noto Sans Mono");
    EXPECT_EQ(saved.Font.Height, 20);
    EXPECT_LT(saved.Font.Size, 0);
    EXPECT_EQ(saved.CellWidthAdjust, 2);
    EXPECT_EQ(saved.CellHeightAdjust, -1);
    EXPECT_EQ(saved.CellOffsetX, 1);
    EXPECT_EQ(saved.CellOffsetY, -2);
    EXPECT_TRUE(saved.AutoCentreX);
    EXPECT_TRUE(saved.AutoCentreY);
    EXPECT_TRUE(saved.SlashedZero);
    EXPECT_EQ(saved.Columns, 80);

    // A second window reads the saved file from the start, which shows that the settings are
    // applied on opening and not merely stored.
    TForm1 again(&dialogs);
    EXPECT_EQ(QSize(again.Station().Sess().Term().TextScreen().CellWidth(),
                    again.Station().Sess().Term().TextScreen().CellHeight()),
              cell);
    EXPECT_EQ(again.Station().Sess().Term().TextScreen().Layer().CharMap()[0x30], char16_t(0x00D8));
}

TEST_F(AppearanceCommandsTest, CancelPutsBackTheZeroThePreviewShowed) {
    Screen& scr = TerminalAccess::ScreenOf(form->Station().Sess().Term());
    const int cw = scr.CellWidth();
    form->Station().Sess().Term().FeedByte('X');
    dialogs.ExecDialog = [&](QDialog& d) {
        auto& font = dynamic_cast<TForm4&>(d);
        font.InstalledFonts = [] { return QStringList{"DejaVu Sans Mono"}; };
        font.FormActivate();
        font.CheckBox1->setChecked(true);
        EXPECT_EQ(scr.Layer().CharMap()[0x30], char16_t(0x00D8));  // follows the box at once
        // This edit stays inside the dialog, while the check box above has already changed the
        // live screen; Cancel therefore has to undo only the zero.
        font.SpinEditW->setValue(5);
        font.Button1Click();
        return d.result();
    };
    form->MenuItem5ABClick(&fontItem);
    EXPECT_EQ(scr.Layer().CharMap()[0x30], char16_t(0x30));
    EXPECT_EQ(scr.CellWidth(), cw);
    EXPECT_EQ(scr.ScreenTextAt(1, 1), 'X');
    EXPECT_FALSE(form->Station().Sess().SlashedZero());

    form->close();
    form.reset();
    // The file is read back because closing saves the settings: the zero shown during the preview
    // must not have reached them.
    Settings saved;
    ASSERT_TRUE(LoadConfig(saved, ConfigFile()));
    EXPECT_FALSE(saved.SlashedZero);
    EXPECT_EQ(saved.CellWidthAdjust, 0);
}

TEST_F(AppearanceCommandsTest, PaletteSaveKeepsTheBlackWhiteSwapAndReachesTheSettings) {
    Settings s;
    s.Font = {"DejaVu Sans Mono", 16, -12};
    s.SwapBlackWhite = true;
    // With the swap on, entries 0 and 15 are held as complements, so a colour such as 0x102030 is
    // kept as 0xEFDFCF.
    InvertBlackWhite(s.Palette);  // held swapped, as the screen holds it
    s.DefaultFg = 7;
    // The window opened by the fixture has already read the earlier settings, so it is replaced by
    // one that loads the swapped palette.
    form.reset();
    SaveTo(s);
    Open();
    Screen& scr = TerminalAccess::ScreenOf(form->Station().Sess().Term());
    ASSERT_EQ(scr.Palette()[0], 0xFFFFFFu - DefaultPalette[0]);

    bool modalInside = false;
    dialogs.ExecDialog = [&](QDialog& d) {
        modalInside = form->Dialogs().ModalOpen();
        auto& pal = dynamic_cast<TForm2&>(d);
        // The editor shows the colours as the files hold them.
        EXPECT_EQ(pal.SwatchColour(0), DefaultPalette[0]);
        EXPECT_EQ(pal.SwatchColour(15), DefaultPalette[15]);
        pal.PALnClick(0);
        // Entry 0 is affected by the swap and entry 2, edited next, is not, so the two edits check
        // both ways a colour can travel back to the screen.
        pal.SpinEdit3->setValue(0x40);
        pal.PALnClick(2);
        pal.SpinEdit1->setValue(0x11);
        pal.Button3Click();
        return d.result();
    };
    form->PopupMenu1().Item("MenuItem8")->trigger();
    EXPECT_TRUE(modalInside);
    EXPECT_FALSE(form->Dialogs().ModalOpen());
    // The edited colour as the dialog holds it, before the swap: the default with only its blue
    // component changed.
    const uint32_t edited0 =
        PaletteColour(RedOf(DefaultPalette[0]), GreenOf(DefaultPalette[0]), 0x40);
    EXPECT_EQ(scr.Palette()[0], 0xFFFFFFu - edited0);  // the swap is still in force
    EXPECT_EQ(scr.Palette()[15], 0xFFFFFFu - DefaultPalette[15]);
    // Entry 2 comes through unchanged by the swap, so its red is the typed value and not a
    // complement.
    EXPECT_EQ(RedOf(scr.Palette()[2]), 0x11);
    // The area around the screen takes its colour from entry 0, so it has to be repainted with the
    // swapped value after saving.
    EXPECT_EQ(form->Shape1()->palette().color(QPalette::Window).rgb(),
              PaletteToRgb(scr.Palette()[0]));

    // Cancel changes nothing.
    const PaletteTable before = scr.Palette();
    dialogs.ExecDialog = [&](QDialog& d) {
        auto& pal = dynamic_cast<TForm2&>(d);
        pal.PALnClick(5);
        pal.SpinEdit1->setValue(1);
        pal.Button4Click();
        return d.result();
    };
    form->PopupMenu1().Item("MenuItem8")->trigger();
    EXPECT_EQ(scr.Palette(), before);

    form->close();
    form.reset();
    Settings saved;
    ASSERT_TRUE(LoadConfig(saved, ConfigFile()));
    EXPECT_EQ(saved.Palette[0], 0xFFFFFFu - edited0);  // held swapped in memory
    EXPECT_EQ(RedOf(saved.Palette[2]), 0x11);
    EXPECT_TRUE(saved.SwapBlackWhite);
}
