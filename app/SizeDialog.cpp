/*
 * Lets the user pick the screen's columns and rows and writes them to the caller's SizeChoice only
 * when OK accepts them. The spin boxes get placeholder numbers at construction; the first show
 * event loads the record's limits and counts. Reset changes just the boxes, cancel leaves the
 * record alone, and OK interprets the typed text, tests the size against the monitor and closes
 * with a result that tells whether anything changed. The record is held by reference, so it must
 * outlive the dialog.
 */
#include "app/SizeDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "app/DialogKeys.h"
#include "app/MessageText.h"
#include "settings/GridLimits.h"

namespace plotwyn {

namespace {

/// A spin box that lets a number beyond its range be typed (up to the length of its ends) and
/// then takes the nearer end of the range: 200 columns gives the most, not the fewest.
class ClampingSpinBox : public QSpinBox {
  public:
    using QSpinBox::QSpinBox;

  protected:
    // The base class rejects a keystroke that leads beyond the range, so such numbers are turned
    // into Intermediate, which lets them stand until fixup. With ends of 20 and 132, 200 may be
    // typed, while 1000 has four digits and is refused.
    QValidator::State validate(QString& text, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(text, pos);
        if (state != QValidator::Invalid) return state;
        const qsizetype longest =
            std::max(QString::number(minimum()).size(), QString::number(maximum()).size());
        bool number = false;
        (void)locale().toInt(text.trimmed(), &number);
        return number && text.trimmed().size() <= longest ? QValidator::Intermediate
                                                          : QValidator::Invalid;
    }
    // Runs when editing ends on text that is not Acceptable. A failed parse leaves value at 0, so
    // the flag decides and not the value.
    void fixup(QString& text) const override {
        bool number = false;
        const int value = locale().toInt(text.trimmed(), &number);
        if (number)
            text = textFromValue(ClampCount(value, minimum(), maximum()));
        else
            QSpinBox::fixup(text);
    }
};

}  // namespace

TForm5::TForm5(SizeChoice& choice, QWidget* parent) : QDialog(parent), choice_(choice) {
    setWindowTitle(QStringLiteral("Select Screen Size"));
    QFont big = font();
    big.setPixelSize(32);
    Label1 = new QLabel(QStringLiteral("columns"), this);
    Label2 = new QLabel(QStringLiteral("rows"), this);
    Label3 = new QLabel(QStringLiteral("x"), this);
    Label3->setFont(big);
    SpinEdit1 = new ClampingSpinBox(this);
    SpinEdit2 = new ClampingSpinBox(this);
    for (QSpinBox* s : {SpinEdit1, SpinEdit2}) {
        s->setFont(big);
        s->setMaximum(9999);
        // Typed text that is no number is corrected on leaving; a number is clamped.
        s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        // Without tracking, value() keeps its old number while text is typed, hence the
        // interpretText calls in Button2Click.
        s->setKeyboardTracking(false);
    }
    SpinEdit1->setValue(80);
    SpinEdit2->setValue(24);
    Button3 = new QPushButton(QStringLiteral("reset"), this);
    Button1 = new QPushButton(QStringLiteral("cancel"), this);
    Button2 = new QPushButton(QStringLiteral("OK"), this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->addWidget(Label1, 0, 0, Qt::AlignHCenter);
    grid->addWidget(Label2, 0, 2, Qt::AlignHCenter);
    grid->addWidget(SpinEdit1, 1, 0);
    grid->addWidget(Label3, 1, 1, Qt::AlignCenter);
    grid->addWidget(SpinEdit2, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 2, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm5::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm5::Button3Click);
    NoDefaultButtons(*this);
}

// Other keys reach QDialog, where Escape rejects, the same result as cancel.
void TForm5::keyPressEvent(QKeyEvent* event) {
    if (!EnterPressesOk(*this, event, Button2)) QDialog::keyPressEvent(event);
}

void TForm5::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

// The flag is never set back, so showing the same dialog object again keeps the numbers in the
// boxes instead of reloading them.
void TForm5::FormActivate() {
    if (!firstActivation_) return;
    firstActivation_ = false;
    SpinEdit1->setRange(choice_.MinColumns, choice_.MaxColumns);
    SpinEdit2->setRange(choice_.MinRows, choice_.MaxRows);
    SpinEdit1->setValue(ClampCount(choice_.Columns, choice_.MinColumns, choice_.MaxColumns));
    SpinEdit2->setValue(ClampCount(choice_.Rows, choice_.MinRows, choice_.MaxRows));
}

void TForm5::Button3Click() {
    SpinEdit1->setValue(ClampCount(choice_.DefaultColumns, choice_.MinColumns, choice_.MaxColumns));
    SpinEdit2->setValue(ClampCount(choice_.DefaultRows, choice_.MinRows, choice_.MaxRows));
}

void TForm5::Button2Click() {
    // Text still being typed counts as the value it shows.
    SpinEdit1->interpretText();
    SpinEdit2->interpretText();
    const int32_t cols = SpinEdit1->value(), rows = SpinEdit2->value();
    // A size that does not fit returns before choice_ is touched and leaves the dialog open for
    // another try.
    if (!GridFits(cols, rows, choice_.CellWidth, choice_.CellHeight, choice_.MaxWidth,
                  choice_.MaxHeight)) {
        const QString text =
            QStringLiteral("\r      Too Many Columns or Rows to Fit Monitor      \r");
        if (ShowMessage)
            ShowMessage(text);
        else
            ShowTextBox(this, windowTitle(), text);
        return;
    }
    // Compared before the record is overwritten. From 80 x 24, OK on 132 x 24 gives ResultOk and
    // OK on 80 x 24 gives ResultClose, for which QDialog emits finished but neither accepted nor
    // rejected.
    const bool changed = cols != choice_.Columns || rows != choice_.Rows;
    choice_.Columns = cols;
    choice_.Rows = rows;
    done(changed ? ResultOk : ResultClose);
}

void TForm5::Button1Click() {
    done(ResultCancel);
}

}  // namespace plotwyn
