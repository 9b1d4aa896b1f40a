#include "app/TerminalPanel.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "app/InactivePicture.h"
#include "app/StatusRow.h"
#include "app/StatusText.h"
#include "terminal/Terminal.h"

namespace plotwyn {

namespace {

// The boxes over the panel have the window's grey.
void FillSilver(QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace

LayerImage::LayerImage(Terminal& term, Kind kind, QWidget* parent)
    : QWidget(parent), term_(term), kind_(kind) {
    // The text layer covers every pixel; the graphics layer is see-through where black.
    if (kind_ == Kind::Text) setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Mouse events over the layers belong to the panel.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnabled(false);
}

void LayerImage::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (kind_ == Kind::Text)
        term_.TextScreen().Layer().Paint(p, QPoint(0, 0), event->region());
    else
        term_.Graphics().Paint(p, QPoint(0, 0), event->rect());
}

PictureImage::PictureImage(const QPixmap& picture, QWidget* parent)
    : QWidget(parent), picture_(picture) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(picture_.size());
}

void PictureImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

TerminalPanel::TerminalPanel(Terminal& term, QWidget* parent) : QWidget(parent), term_(term) {
    setObjectName("Panel1");
    // The text layer covers the whole panel, so nothing beneath it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Image1 = new LayerImage(term_, LayerImage::Kind::Text, this);
    Image1->setObjectName("Image1");
    Image2 = new LayerImage(term_, LayerImage::Kind::Graphics, this);
    Image2->setObjectName("Image2");
    Image2->setVisible(term_.Graphics().Visible);
    FitToLayers();

    image3_ = new PictureImage(InactivePicture(), this);
    image3_->setObjectName("Image3");
    image3_->move(0, 0);
    image3_->setEnabled(false);
    image3_->hide();

    vtCursor_ = new QLabel(QStringLiteral("_"), this);
    vtCursor_->setObjectName("VTcursor");
    vtCursor_->setGeometry(0, 0, term_.TextScreen().CellWidth(), term_.TextScreen().CellHeight());
    {
        QPalette pal = vtCursor_->palette();
        pal.setColor(QPalette::Window, ClRed);
        pal.setColor(QPalette::WindowText, ClRed);
        vtCursor_->setPalette(pal);
        vtCursor_->setAutoFillBackground(true);
    }
    // Until the window shows it, the panel shows only the layers.
    vtCursor_->hide();

    panel2_ = new BellBox(this);
    panel2_->setObjectName("Panel2");
    panel2_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel2_->setLineWidth(2);
    FillSilver(panel2_);
    label9_ = new QLabel(QStringLiteral("BELL volume:\n") + QString(20, QLatin1Char('-')), panel2_);
    label9_->setObjectName("Label9");
    QFont bellFont = label9_->font();
    bellFont.setBold(true);
    bellFont.setPointSize(16);
    label9_->setFont(bellFont);
    label9_->adjustSize();
    label9_->move(8, 8);
    panel2_->resize(label9_->width() + 16, label9_->height() + 16);
    panel2_->move(0, 0);
    panel2_->hide();

    pictureBox_ = new QLabel(this);
    pictureBox_->setObjectName("PictureBox");
    pictureBox_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pictureBox_->setLineWidth(2);
    pictureBox_->setMargin(6);
    FillSilver(pictureBox_);
    pictureBox_->hide();
    pictureBoxTimer_ = new QTimer(this);
    pictureBoxTimer_->setSingleShot(true);
    pictureBoxTimer_->setInterval(3000);
    connect(pictureBoxTimer_, &QTimer::timeout, pictureBox_, &QWidget::hide);

    // The panel and the cursor block report the mouse even without a button held; the
    // pictures over the panel let it through to the panel.
    setMouseTracking(true);
    vtCursor_->setMouseTracking(true);
}

void TerminalPanel::StackOverlays(QWidget* copyView) {
    for (QWidget* w : {static_cast<QWidget*>(Image1), static_cast<QWidget*>(Image2),
                       static_cast<QWidget*>(image3_), static_cast<QWidget*>(vtCursor_), copyView,
                       static_cast<QWidget*>(panel2_), static_cast<QWidget*>(pictureBox_)})
        w->raise();
}

void TerminalPanel::SetCursorFont(const QFont& font, QSize cell) {
    vtCursor_->setFont(font);
    vtCursor_->resize(cell);
}

bool TerminalPanel::SetCursorColour(const QColor& colour) {
    if (vtCursor_->palette().color(QPalette::Window) == colour) return false;
    QPalette pal = vtCursor_->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, colour);
    vtCursor_->setPalette(pal);
    return true;
}

bool TerminalPanel::ShowCursorBlock(bool shown) {
    return StatusRow::SetShown(vtCursor_, shown);
}

bool TerminalPanel::PlaceCursorBlock(QPoint pos) {
    if (vtCursor_->pos() == pos) return false;
    vtCursor_->move(pos);
    return true;
}

bool TerminalPanel::ShowInactivePicture(bool shown) {
    if (shown == !image3_->isHidden()) return false;
    if (shown) {
        image3_->move(Image1->width() - image3_->width(), image3_->y());
        image3_->show();
    } else {
        image3_->hide();
        image3_->move(0, image3_->y());
    }
    return true;
}

bool TerminalPanel::VolumeBoxStep(int interval) {
    if (panel2_->Tag == 0) return false;
    panel2_->Tag = std::max(0, panel2_->Tag - interval);
    if (panel2_->Tag != 0) return false;
    panel2_->hide();
    panel2_->move(0, 0);
    return true;
}

void TerminalPanel::ShowVolumeBox(const QString& caption) {
    QString text = caption;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    label9_->setText(text);
    panel2_->move((width() - panel2_->width()) / 2, (height() - panel2_->height()) / 2);
    panel2_->show();
    panel2_->raise();
    panel2_->Tag = 3000;
}

void TerminalPanel::ShowPictureNote(const QString& text) {
    pictureBox_->setText(text);
    pictureBox_->adjustSize();
    pictureBox_->move(std::max(0, width() - pictureBox_->width()), 0);
    pictureBox_->show();
    pictureBox_->raise();
    pictureBoxTimer_->start();
}

void TerminalPanel::FitToLayers() {
    const QSize textSize(term_.TextScreen().Layer().Width(), term_.TextScreen().Layer().Height());
    Image1->setGeometry(QRect(QPoint(0, 0), textSize));
    Image2->setGeometry(0, 0, term_.Graphics().GfxWidth(), term_.Graphics().GfxHeight());
    resize(textSize);
}

void TerminalPanel::FitToNewLayout() {
    FitToLayers();
    image3_->move(width() - image3_->width(), image3_->y());
}

bool TerminalPanel::FrameDue() const {
    // The last frame's pace holds until a frame shows fewer lines gone by, so the tick before
    // this one's bytes arrive (the status row's turn) agrees with the tick after.
    const bool fast = lastFrameFast_ || term_.TextScreen().Layer().ScrolledScreenful();
    return sinceShown_ >= (fast ? 2 : 1);
}

bool TerminalPanel::TickUpdate(bool now) {
    const bool changed = term_.TextScreen().Layer().HasDirty() || term_.Graphics().HasDirty();
    const bool due = now || FrameDue();
    // Counting every tick since the last frame, not only those that changed something, keeps
    // the rhythm under a flood whose bytes miss a tick now and then (the serial thread's
    // passes and the tick run at different periods); a change after Calm ticks without a
    // frame shows at once.
    sinceShown_ = changed && due ? 0 : std::min(sinceShown_ + 1, Calm);
    if (!changed) return true;
    if (!due) return false;
    UpdateChanged();
    return true;
}

void TerminalPanel::UpdateChanged() {
    lastFrameFast_ = term_.TextScreen().Layer().ScrolledScreenful();
    const QRegion text = term_.TakeTextDirty();
    const QRect gfx = term_.TakeGraphicsDirty();
    if (Image2->isHidden() == term_.Graphics().Visible)
        Image2->setVisible(term_.Graphics().Visible);
    if (!text.isEmpty()) Image1->update(text);
    if (!gfx.isEmpty() && term_.Graphics().Visible) Image2->update(gfx);
}

}  // namespace plotwyn
