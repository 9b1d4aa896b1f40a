/*
 * Edits sixteen colours in a private working copy, loaded from the caller's table when the dialog
 * is built and written back only on Save. Clicking a swatch loads its red, green and blue into
 * three spin boxes, and a change in a box flows back through its signal into the selected swatch.
 * The selected index gates that return path: it is -1 while the boxes are filled, because setting
 * them one by one fires the same signal as typing. Resetting one colour relies on that path;
 * resetting all sets the swatches directly.
 */
#include "app/PaletteDialog.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <random>

#include "app/DialogKeys.h"
#include "settings/PaletteRules.h"

namespace plotwyn {

namespace {

constexpr const char* Captions[16] = {"BLACK", "Red",     "Green", "Yellow", "Blue",  "Magenta",
                                      "Cyan",  "WHITE",   "Gray",  "Red",    "Green", "Yellow",
                                      "Blue",  "Magenta", "Cyan",  "WHITE"};

QColor ToQColor(uint32_t colour) {
    return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

}  // namespace

// Both tables are held by reference, so they must outlive the dialog: the reset colours are read
// on a button click and the edited ones written on Save.
TForm2::TForm2(PaletteTable& editColours, const PaletteTable& resetColours, QWidget* parent)
    : QDialog(parent), editColours_(editColours), resetColours_(resetColours) {
    setWindowTitle(QStringLiteral("Palette Editor"));
    // Only a close button in the title.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Asks the window system for the keys held now, not for the state as of the last event
    // received.
    CtrlHeld = [] {
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    };
    RandomComponent = [] {
        // Static, so the generator is seeded once and shared by later dialogs.
        static std::mt19937 engine{std::random_device{}()};
        return int(std::uniform_int_distribution<int>(0, 255)(engine));
    };

    auto* grid = new QGridLayout(this);
    auto* shape1 = new QFrame(this);
    shape1->setObjectName(QStringLiteral("Shape1"));
    // Only the outline itself: the swatches inside are frames too and keep their colours.
    shape1->setStyleSheet(QStringLiteral("#Shape1 { border: 1px solid grey; }"));
    auto* swatches = new QGridLayout(shape1);
    swatches->setContentsMargins(6, 6, 6, 6);
    swatches->addWidget(new QLabel(QStringLiteral("dimmed"), this), 0, 1, Qt::AlignHCenter);
    swatches->addWidget(new QLabel(QStringLiteral("normal"), this), 0, 2, Qt::AlignHCenter);
    for (int i = 0; i < 16; ++i) {
        if (i < 8) swatches->addWidget(new QLabel(QString::number(i), this), i + 1, 0);
        auto* swatch = new QLabel(QString::fromLatin1(Captions[i]), this);
        swatch->setObjectName(QStringLiteral("Colour%1").arg(i));
        swatch->setFixedSize(110, 30);
        swatch->setAlignment(Qt::AlignCenter);
        // Without this the label would not paint its Window colour, which is what shows the
        // swatch's colour.
        swatch->setAutoFillBackground(true);
        swatch->installEventFilter(this);
        Swatches[size_t(i)] = swatch;
        // Row 0 and column 0 hold the headings. Index 11 lands in row 11 % 8 + 1 = 4, column 11 /
        // 8 + 1 = 2: the normal partner of dimmed 3.
        swatches->addWidget(swatch, i % 8 + 1, i / 8 + 1);
    }
    grid->addWidget(shape1, 0, 0, 1, 2);

    const char* names[3] = {"Red:", "Green:", "Blue:"};
    QSpinBox** spins[3] = {&SpinEdit1, &SpinEdit2, &SpinEdit3};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(names[i]), this), i + 1, 0, Qt::AlignRight);
        auto* spin = new QSpinBox(this);
        spin->setRange(0, 255);
        spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        *spins[i] = spin;
        grid->addWidget(spin, i + 1, 1);
        connect(spin, &QSpinBox::valueChanged, this, &TForm2::SpinEditChange);
    }
    Button1 = new QPushButton(QStringLiteral("Reset ONE"), this);
    Button2 = new QPushButton(QStringLiteral("Reset ALL"), this);
    Button4 = new QPushButton(QStringLiteral("Cancel"), this);
    Button3 = new QPushButton(QStringLiteral("Save"), this);
    grid->addWidget(Button1, 4, 0);
    grid->addWidget(Button2, 4, 1);
    grid->addWidget(Button4, 5, 0);
    grid->addWidget(Button3, 5, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    NoDefaultButtons(*this);

    // FormCreate: swatches from the colours handed in, swatch 0 selected.
    for (int i = 0; i < 16; ++i) SetSwatch(i, editColours_[size_t(i)] & 0xFFFFFFu);
    SelectedSwatch = -1;
    LoadSpinEdits(colours_[0]);
    SetCaptionStyles(0);
    SelectedSwatch = 0;
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // Keys not taken here keep the dialog's usual handling, so Escape still rejects.
    if (!EnterPressesOk(*this, event, Button3)) QDialog::keyPressEvent(event);
}

// A QLabel has no click signal, so presses on the swatches are caught here and consumed.
bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress)
        for (int i = 0; i < 16; ++i)
            if (watched == Swatches[size_t(i)]) {
                PALnClick(i);
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

// Updates the working copy and the picture together, so what Save copies is what the swatch shows.
void TForm2::SetSwatch(int index, uint32_t colour) {
    colours_[size_t(index)] = colour;
    QLabel* swatch = Swatches[size_t(index)];
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, ToQColor(colour));
    pal.setColor(QPalette::WindowText, IsDarkColour(colour) ? Qt::white : Qt::black);
    swatch->setPalette(pal);
}

void TForm2::LoadSpinEdits(uint32_t colour) {
    SpinEdit1->setValue(RedOf(colour));
    SpinEdit2->setValue(GreenOf(colour));
    SpinEdit3->setValue(BlueOf(colour));
}

void TForm2::SetCaptionStyles(int selected) {
    for (int i = 0; i < 16; ++i) {
        QFont f = Swatches[size_t(i)]->font();
        f.setBold(i == selected);
        // The swatches have a fixed size, so the larger font does not shift the layout.
        f.setPointSize(i == selected ? 12 : 10);
        Swatches[size_t(i)]->setFont(f);
    }
}

void TForm2::PALnClick(int index) {
    if (index < 0 || index > 15) return;
    SetCaptionStyles(index);
    // With the old selection still set, loading the boxes would overwrite the previously selected
    // swatch with the new one's colour.
    SelectedSwatch = -1;
    LoadSpinEdits(colours_[size_t(index)]);
    SelectedSwatch = index;
}

void TForm2::SpinEditChange() {
    if (SelectedSwatch < 0 || SelectedSwatch > 15) return;
    SetSwatch(SelectedSwatch,
              PaletteColour(SpinEdit1->value(), SpinEdit2->value(), SpinEdit3->value()));
}

// The selection stays set, so each box that changes repaints the swatch. Going from 10, 20, 30 to
// 200, 20, 0 passes through 200, 20, 30 and ends right.
void TForm2::Button1Click() {
    if (SelectedSwatch < 0 || SelectedSwatch > 15) return;
    if (CtrlHeld())
        LoadSpinEdits(PaletteColour(RandomComponent(), RandomComponent(), RandomComponent()));
    else
        LoadSpinEdits(resetColours_[size_t(SelectedSwatch)]);
}

void TForm2::Button2Click() {
    // Read once, so all sixteen swatches are treated alike even if the key is released midway.
    const bool random = CtrlHeld();
    const int s = SelectedSwatch;
    if (s < 0 || s > 15) return;
    for (int k = 1; k <= 16; ++k) {
        // Starts after the selected swatch and ends on it, so the boxes are left holding its
        // colour. With 5 selected the order is 6 to 15, then 0 to 5.
        const int i = (s + k) % 16;
        SelectedSwatch = -1;
        const uint32_t colour =
            random ? PaletteColour(RandomComponent(), RandomComponent(), RandomComponent())
                   : resetColours_[size_t(i)];
        LoadSpinEdits(colour);
        SelectedSwatch = i;
        // Three spin edits that already held the new values fire no change.
        SetSwatch(i, colour & 0xFFFFFFu);
    }
    SelectedSwatch = s;
}

void TForm2::Button3Click() {
    editColours_ = colours_;
    done(Accepted);
}

void TForm2::Button4Click() {
    done(Rejected);
}

}  // namespace plotwyn
