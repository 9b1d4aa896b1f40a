#include "app/SizeDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "app/MessageText.h"
#include "settings/GridLimits.h"

namespace plotwyn {

TForm5::TForm5(SizeChoice& choice, QWidget* parent) : QDialog(parent), choice_(choice) {
    setWindowTitle(QStringLiteral("Select Screen Size"));
    QFont big = font();
    big.setPixelSize(32);
    Label1 = new QLabel(QStringLiteral("columns"), this);
    Label2 = new QLabel(QStringLiteral("rows"), this);
    Label3 = new QLabel(QStringLiteral("x"), this);
    Label3->setFont(big);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit2 = new QSpinBox(this);
    for (QSpinBox* s : {SpinEdit1, SpinEdit2}) {
        s->setFont(big);
        s->setMaximum(9999);
        // Typed text that is no number, or lies outside the range, is corrected on leaving.
        s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        s->setKeyboardTracking(false);
    }
    SpinEdit1->setValue(80);
    SpinEdit2->setValue(24);
    Button3 = new QPushButton(QStringLiteral("reset"), this);
    Button1 = new QPushButton(QStringLiteral("cancel"), this);
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setDefault(true);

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
}

void TForm5::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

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
    const bool changed = cols != choice_.Columns || rows != choice_.Rows;
    choice_.Columns = cols;
    choice_.Rows = rows;
    done(changed ? ResultOk : ResultClose);
}

void TForm5::Button1Click() {
    done(ResultCancel);
}

}  // namespace plotwyn
