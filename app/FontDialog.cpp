/*
 * Lets the user pick a screen font and tune its cell while a preview follows. showEvent queues
 * FormActivate, which fills the list and loads the FontChoice into the controls. Changes then lead
 * to RenderPreview, which reads the controls, measures the cell, checks it against the limits and
 * draws the picture. Button5Click converts its previewFont_, and Button2Click tests its Limits and
 * stores the font, so both must be current when those run. The unit in use is held only in the
 * text of Button5. Clicking the picture enlarges it, and a timer then moves it with the mouse.
 */
#include "app/FontDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/DialogKeys.h"
#include "app/MessageText.h"
#include "settings/FontPreview.h"
#include "terminal/Terminal.h"

namespace plotwyn {

namespace {

// Shared by Image1Click, which enlarges the picture, and Timer1Timer, which places it; both must
// use the same factor.
constexpr int ZoomFactor = 5;

QSpinBox* AdjustSpin(QWidget* parent) {
    auto* s = new QSpinBox(parent);
    // setValue clamps to this range, so a stored adjustment of 50 loads as 39 and OK writes 39
    // back.
    s->setRange(-39, 39);
    return s;
}

}  // namespace

// choice is kept by reference and written in Button2Click, so it must outlive the dialog.
TForm4::TForm4(FontChoice& choice, QWidget* parent) : QDialog(parent), choice_(choice) {
    setWindowTitle(QStringLiteral("Select Screen Font"));
    InstalledFonts = [] { return QFontDatabase::families(); };

    ListBox1 = new QListWidget(this);
    ListBox1->setMinimumWidth(220);
    CheckBox5 = new QCheckBox(QStringLiteral("show all fonts"), this);
    Label1 = new QLabel(QStringLiteral("  0 fonts  "), this);
    Label2 = new QLabel(QStringLiteral("  Select font from the above list . . .  "), this);
    Label3 = new QLabel(QStringLiteral("  (8 - 00)  "), this);
    Label4 = new QLabel(QStringLiteral("  (max 00)  "), this);
    Label3->hide();
    Label4->hide();
    LabelS = new QLabel(QStringLiteral("size :"), this);
    SpinEditS = new QSpinBox(this);
    SpinEditS->setRange(1, 99);
    SpinEditS->setValue(12);
    Button5 = new QPushButton(QStringLiteral("points"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("/ zero  "), this);
    LabelW = new QLabel(QStringLiteral("+/- W"), this);
    SpinEditW = AdjustSpin(this);
    LabelH = new QLabel(QStringLiteral("+/- H"), this);
    SpinEditH = AdjustSpin(this);
    LabelX = new QLabel(QStringLiteral("+/- Xo"), this);
    SpinEditX = AdjustSpin(this);
    CheckBox2 = new QCheckBox(QStringLiteral("auto"), this);
    LabelY = new QLabel(QStringLiteral("+/- Yo"), this);
    SpinEditY = AdjustSpin(this);
    CheckBox3 = new QCheckBox(QStringLiteral("auto"), this);
    LabelT = new QLabel(QStringLiteral("--------  test  --------"), this);
    Button3 = new QPushButton(QStringLiteral("u.line"), this);
    Button4 = new QPushButton(QStringLiteral("bold"), this);
    PreviewView = new QScrollArea(this);
    PreviewView->setFrameShape(QFrame::NoFrame);
    PreviewView->setWidgetResizable(false);
    // No parent here: setWidget below hands the panel to the scroll area, which then owns it.
    Panel1 = new QWidget;
    Image1 = new QLabel(Panel1);
    PreviewView->setWidget(Panel1);
    PreviewView->hide();
    Panel1->hide();
    // QLabel has no click signal, so eventFilter catches the mouse press.
    Image1->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Timer1 = new QTimer(this);
    Timer1->setInterval(15);

    for (QSpinBox* s : {SpinEditS, SpinEditW, SpinEditH, SpinEditX, SpinEditY}) {
        // Typed text that is no number, or lies outside the range, is corrected on leaving.
        s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        // Without tracking, typing 24 gives one change when the entry is finished, not a preview
        // at size 2 on the way.
        s->setKeyboardTracking(false);
    }

    auto* controls = new QGridLayout;
    controls->addWidget(LabelS, 0, 0);
    controls->addWidget(SpinEditS, 0, 1);
    controls->addWidget(Button5, 0, 2);
    controls->addWidget(CheckBox1, 1, 2);
    controls->addWidget(LabelW, 1, 0);
    controls->addWidget(SpinEditW, 1, 1);
    controls->addWidget(LabelH, 2, 0);
    controls->addWidget(SpinEditH, 2, 1);
    controls->addWidget(LabelX, 3, 0);
    controls->addWidget(SpinEditX, 3, 1);
    controls->addWidget(CheckBox2, 3, 2);
    controls->addWidget(LabelY, 4, 0);
    controls->addWidget(SpinEditY, 4, 1);
    controls->addWidget(CheckBox3, 4, 2);
    controls->addWidget(LabelT, 5, 0, 1, 3, Qt::AlignHCenter);
    controls->addWidget(Button3, 6, 0, 1, 2);
    controls->addWidget(Button4, 6, 2);
    controls->addWidget(Label3, 7, 0, 1, 3, Qt::AlignHCenter);
    controls->addWidget(Label4, 8, 0, 1, 3, Qt::AlignHCenter);
    controls->setRowStretch(9, 1);
    // OK and Cancel sit above the preview and left of anything that widens with it, so they
    // stay under the pointer whatever the preview does.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    controls->addLayout(buttons, 10, 0, 1, 3);

    auto* left = new QVBoxLayout;
    left->addWidget(ListBox1, 1);
    left->addWidget(CheckBox5);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(controls);
    top->addStretch(1);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(Label1);
    main->addWidget(Label2);
    main->addWidget(PreviewView, 0, Qt::AlignLeft);
    // The dialog takes its layout's size hint at all times, so it grows and shrinks with the size
    // FitPreviewView gives the view.
    main->setSizeConstraint(QLayout::SetFixedSize);
    ListBox1->setFixedHeight(240);

    // FormCreate: every label at least as tall as "#" in its font; nothing to change until a
    // font is selected.
    for (QLabel* l : findChildren<QLabel*>())
        if (l != Image1) l->setMinimumHeight(QFontMetrics(l->font()).height());
    // RenderPreview enables these through SetEnabledControls, except CheckBox5, which FormActivate
    // enables when the list is complete.
    for (QWidget* w : std::initializer_list<QWidget*>{SpinEditS, SpinEditW, SpinEditH, SpinEditX,
                                                      SpinEditY, Button3, Button4, Button5,
                                                      CheckBox1, CheckBox2, CheckBox3, CheckBox5})
        w->setEnabled(false);

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { RenderPreview(); });
    for (QSpinBox* s : {SpinEditS, SpinEditW, SpinEditH, SpinEditX, SpinEditY})
        connect(s, &QSpinBox::valueChanged, this, [this] { RenderPreview(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { RenderPreview(); });
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm4::CheckBox2Change);
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm4::CheckBox3Change);
    connect(CheckBox5, &QCheckBox::toggled, this, [this](bool on) {
        if (on) CheckBox5Change();
    });
    connect(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm4::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm4::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm4::Button5Click);
    connect(Timer1, &QTimer::timeout, this, &TForm4::Timer1Timer);
    Timer1->start();
    NoDefaultButtons(*this);
}

void TForm4::keyPressEvent(QKeyEvent* event) {
    if (!EnterPressesOk(*this, event, Button2)) QDialog::keyPressEvent(event);
}

void TForm4::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Let the dialog appear first; the list then fills visibly.
    QTimer::singleShot(0, this, &TForm4::FormActivate);
}

bool TForm4::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonPress) {
        Image1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Labels paint their background from Window and spin boxes from Base, so both are set. An invalid
// colour puts back the default palette.
void TForm4::SetBackground(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    if (colour.isValid()) {
        pal.setColor(QPalette::Window, colour);
        pal.setColor(QPalette::Base, colour);
        w->setAutoFillBackground(true);
    } else {
        pal = QPalette();
        w->setAutoFillBackground(false);
    }
    w->setPalette(pal);
}

void TForm4::ShowCount() {
    const int n = ListBox1->count();
    Label1->setText(QStringLiteral("  %1 %2").arg(n).arg(n == 1 ? "font" : "fonts"));
}

void TForm4::AddFont(const QString& family) {
    ListBox1->addItem(family);
    ShowCount();
    // Paints the new row at once; leaving user input out keeps clicks and keys away from a
    // half-filled dialog.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm4::FormActivate() {
    // showEvent comes again when the dialog is hidden and shown; a second pass would clear the
    // list and undo the user's changes.
    if (!firstActivation_) return;
    firstActivation_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ListBox1->clear();
    const bool haveSize =
        !choice_.FontName.isEmpty() && int64_t(choice_.FontHeight) * int64_t(choice_.FontSize) != 0;
    // The larger of the two is the unit in use: height 16 and size -12 load as 16 pixels, height
    // -16 and size 12 as 12 points.
    const bool inPoints = choice_.FontHeight < choice_.FontSize;
    if (haveSize) {
        SpinEditS->setValue(std::max(choice_.FontHeight, choice_.FontSize));
        Button5->setText(inPoints ? QStringLiteral("points") : QStringLiteral("pixels"));
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The current font is listed even when it is not fixed-pitch, so that it can be found and
    // selected below.
    for (const QString& family : InstalledFonts())
        if (IsFixedPitch(family) || family.compare(choice_.FontName, Qt::CaseInsensitive) == 0)
            AddFont(family);

    const QList<QListWidgetItem*> found =
        ListBox1->findItems(choice_.FontName, Qt::MatchFixedString);
    // The wanted font is not in the list: the yellow prompt asks for a choice, and RenderPreview
    // clears it once a row is current.
    if (found.isEmpty()) {
        SetBackground(Label2, QColor(Qt::yellow));
    } else {
        SpinEditS->setValue(std::max(choice_.FontHeight, choice_.FontSize));
        Button5->setText(inPoints ? QStringLiteral("points") : QStringLiteral("pixels"));
        SpinEditW->setValue(choice_.CellWidthAdjust);
        SpinEditH->setValue(choice_.CellHeightAdjust);
        SpinEditX->setValue(choice_.CellOffsetX);
        SpinEditY->setValue(choice_.CellOffsetY);
        CheckBox2->setChecked(choice_.AutoCentreX);
        CheckBox3->setChecked(choice_.AutoCentreY);
        CheckBox1->setChecked(choice_.SlashedZero);
        // Selected after the values are in place, so the preview this starts uses all of them.
        ListBox1->setCurrentItem(found.first());
    }
    Label3->setText(QStringLiteral("  (8 - %1)  ").arg(choice_.MaxCellWidth));
    Label4->setText(QStringLiteral("  (max %1)  ").arg(choice_.MaxCellHeight));
    QApplication::restoreOverrideCursor();
    CheckBox5->setEnabled(true);
}

// Redraws everything from the controls, and is the one place that sets previewFont_, the cell size
// and Limits. Callers need not check for a selection: without a current row it does nothing.
void TForm4::RenderPreview() {
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item) return;
    PreviewView->show();
    Panel1->show();
    Label3->show();
    Label4->show();
    SetBackground(Label2, QColor());
    SetBackground(SpinEditS, QColor(Qt::yellow));
    PreviewZoomed = false;

    // The button's text is the unit: "pixels" has an x and "points" has none. New captions must
    // keep that difference.
    const bool inPixels = Button5->text().contains(QLatin1Char('x'));
    previewFont_ = FontIn(item->text(), SpinEditS->value(), !inPixels);
    ScreenFont cellFont;
    cellFont.Font = previewFont_;
    cellFont.CellWidthAdjust = SpinEditW->value();
    cellFont.CellHeightAdjust = SpinEditH->value();
    const QSize cell = MeasureCell(cellFont);
    cellW_ = cell.width();
    cellH_ = cell.height();

    PreviewRequest preview;
    preview.Placement.Font = previewFont_;
    preview.Placement.CellOffsetX = SpinEditX->value();
    preview.Placement.CellOffsetY = SpinEditY->value();
    preview.Placement.AutoCentreX = CheckBox2->isChecked();
    preview.Placement.AutoCentreY = CheckBox3->isChecked();
    preview.CellWidth = cellW_;
    preview.CellHeight = cellH_;
    preview.Style =
        uint8_t((PreviewUnderline ? StyleUnderline : 0) | (PreviewBold ? StyleBold : 0));
    preview.CharMap = MakeCharMap(CheckBox1->isChecked());
    if (PreviewZero) PreviewZero(CheckBox1->isChecked());

    // Kept for Button2Click. A cell outside the limits is still drawn, with its limit label in
    // red, so the user can correct it.
    Limits = CheckCell(cellW_, cellH_, choice_.MaxCellWidth, choice_.MaxCellHeight);
    SetBackground(Label3, Limits.CellTooWide || Limits.CellTooNarrow ? QColor(Qt::red) : QColor());
    SetBackground(Label4, Limits.CellTooTall ? QColor(Qt::red) : QColor());

    preview_ = RenderFontPreview(preview);
    Image1->setPixmap(QPixmap::fromImage(preview_));
    Image1->resize(preview_.size());
    Image1->move(0, 0);
    // The panel keeps the normal size during zoom too, and so clips the enlarged picture to it.
    Panel1->setFixedSize(preview_.size());
    FitPreviewView();

    Label1->setText(FontDescription(item->text(), UnitsOf(previewFont_)));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2->setText(QStringLiteral("  width = %1    x    height = %2  ").arg(cellW_).arg(cellH_));
    SetEnabledControls();
}

void TForm4::FitPreviewView() {
    QScreen* s = screen();
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    const QMargins margins = layout()->contentsMargins();
    // Brings the view's position up to date before origin is taken from it.
    layout()->activate();
    // The window frame right of and below the client area (none before the dialog is shown).
    const int frameRight = frameGeometry().right() - geometry().right();
    const int frameBottom = frameGeometry().bottom() - geometry().bottom();
    const QPoint origin = mapToGlobal(QPoint(margins.left(), PreviewView->y()));
    // QRect::right() is the last pixel inside, hence the + 1: a right edge of 1919, frame 4,
    // margin 9 and origin 209 leave 1698 pixels.
    const int roomW = area.right() + 1 - frameRight - margins.right() - origin.x();
    const int roomH = area.bottom() + 1 - frameBottom - margins.bottom() - origin.y();

    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, PreviewView);
    QSize view = Panel1->size();
    const bool wide = view.width() > roomW;
    if (wide) view.rheight() += bar;
    // A bar along one side takes room from the other. With bars of 16 and room for 800 x 400, a
    // 790 x 410 preview needs a vertical bar, is then 806 wide, needs a horizontal bar too, and
    // ends at 800 x 400.
    if (view.height() > roomH) {
        view.rwidth() += bar;
        if (!wide && view.width() > roomW) view.rheight() += bar;
    }
    const QSize least(8 * bar, 4 * bar);
    // The least size is applied last and wins over the room, so the dialog can reach past the
    // screen's edge; the code below then moves it.
    PreviewView->setFixedSize(view.boundedTo(QSize(roomW, roomH)).expandedTo(least));
    layout()->activate();

    // Only a dialog standing too near the edge for even the least view is moved.
    if (!isVisible()) return;
    QRect frame = frameGeometry();
    if (area.contains(frame)) return;
    // Left and top come last, so a dialog larger than the work area keeps its top left corner in
    // view.
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    move(frame.topLeft());
}

void TForm4::SetEnabledControls() {
    for (QWidget* w :
         std::initializer_list<QWidget*>{SpinEditS, SpinEditW, SpinEditH, Button3, Button4, Button5,
                                         CheckBox1, CheckBox2, CheckBox3})
        w->setEnabled(true);
    SpinEditX->setEnabled(!CheckBox2->isChecked());
    SpinEditY->setEnabled(!CheckBox3->isChecked());
}

void TForm4::CheckBox2Change() {
    SpinEditX->setEnabled(!CheckBox2->isChecked());
    RenderPreview();
}

void TForm4::CheckBox3Change() {
    SpinEditY->setEnabled(!CheckBox3->isChecked());
    RenderPreview();
}

void TForm4::Button3Click() {
    PreviewUnderline = !PreviewUnderline;
    QFont f = Button3->font();
    f.setBold(PreviewUnderline);
    Button3->setFont(f);
    RenderPreview();
}

void TForm4::Button4Click() {
    PreviewBold = !PreviewBold;
    QFont f = Button4->font();
    f.setBold(PreviewBold);
    Button4->setFont(f);
    RenderPreview();
}

void TForm4::Button5Click() {
    if (!ListBox1->currentItem()) return;
    // The same rendered size in the other unit.
    const FontUnits units = UnitsOf(previewFont_);
    const int before = SpinEditS->value();
    int value;
    // The unit not in use is negative, so a minus sign converts: size 12 with height -16 becomes
    // 16 pixels.
    if (units.InPoints()) {
        value = std::clamp(-units.Height, 1, 99);
        Button5->setText(QStringLiteral("pixels"));
    } else {
        value = std::clamp(-units.Size, 1, 99);
        Button5->setText(QStringLiteral("points"));
    }
    // The caption has to change first, because the render this starts reads the unit from it.
    SpinEditS->setValue(value);
    // An unchanged value fires no change event.
    if (value == before) RenderPreview();
}

// New families go to the end of the list, and one already there is skipped whatever its case. The
// final render puts back the font description in Label1, which AddFont overwrites with the count.
void TForm4::CheckBox5Change() {
    CheckBox5->hide();
    for (const QString& family : InstalledFonts())
        if (ListBox1->findItems(family, Qt::MatchFixedString).isEmpty()) AddFont(family);
    RenderPreview();
}

void TForm4::Image1Click() {
    if (preview_.isNull()) return;
    if (PreviewZoomed) {
        // RenderPreview clears PreviewZoomed and puts the normal picture back at the origin.
        RenderPreview();
        return;
    }
    PreviewZoomed = true;
    // Fast scaling copies pixels without smoothing, so each becomes a sharp 5 x 5 block.
    const QImage big = preview_.scaled(preview_.size() * ZoomFactor, Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation);
    Image1->setPixmap(QPixmap::fromImage(big));
    Image1->resize(big.size());
    Timer1Timer();
}

void TForm4::Timer1Timer() {
    if (!PreviewZoomed) return;
    // Keep the enlarged pixel under the mouse under the mouse.
    const QPoint m = Panel1->mapFromGlobal(QCursor::pos());
    // Pixel 100 lies at 500 in the picture, so a shift of -400 puts it back under a mouse at 100.
    // The limits keep the picture over the panel: with 300 and 1500 wide, the shift stays within
    // -1200 and 0.
    const int left =
        std::min(0, std::max(-(ZoomFactor - 1) * m.x(), Panel1->width() - Image1->width()));
    const int top =
        std::min(0, std::max(-(ZoomFactor - 1) * m.y(), Panel1->height() - Image1->height()));
    if (Image1->pos() != QPoint(left, top)) Image1->move(left, top);
}

void TForm4::Refuse(const char* text) {
    const QString framed = QStringLiteral("\r      %1      \r").arg(QLatin1String(text));
    if (ShowMessage)
        ShowMessage(framed);
    else
        ShowTextBox(this, windowTitle(), framed);
}

void TForm4::Button2Click() {
    // A number still being typed has not been taken yet. Reading it now fires the change and
    // RenderPreview, which brings Limits and previewFont_ up to date before the tests below.
    for (QSpinBox* s : {SpinEditS, SpinEditW, SpinEditH, SpinEditX, SpinEditY}) s->interpretText();
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item) {
        Refuse("No Font has been Selected");
        return;
    }
    if (Limits.CellTooWide || Limits.CellTooTall) {
        Refuse("Cell Size is too Large for Monitor");
        return;
    }
    if (Limits.CellTooNarrow) {
        Refuse("Minimum Cell Width is 8 pixels");
        return;
    }
    // Both units come from the font, so the sign rule that FormActivate reads next time holds.
    const FontUnits units = UnitsOf(previewFont_);
    choice_.FontName = item->text();
    choice_.FontHeight = units.Height;
    choice_.FontSize = units.Size;
    choice_.CellWidthAdjust = SpinEditW->value();
    choice_.CellHeightAdjust = SpinEditH->value();
    choice_.CellOffsetX = SpinEditX->value();
    choice_.CellOffsetY = SpinEditY->value();
    choice_.AutoCentreX = CheckBox2->isChecked();
    choice_.AutoCentreY = CheckBox3->isChecked();
    choice_.SlashedZero = CheckBox1->isChecked();
    done(Accepted);
}

void TForm4::Button1Click() {
    done(Rejected);
}

}  // namespace plotwyn
