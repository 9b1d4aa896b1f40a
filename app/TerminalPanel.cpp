#include "app/TerminalPanel.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "terminal/Terminal.h"

namespace plotwyn {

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
}

void TerminalPanel::FitToLayers() {
    const QSize textSize(term_.TextScreen().Layer().Width(), term_.TextScreen().Layer().Height());
    Image1->setGeometry(QRect(QPoint(0, 0), textSize));
    Image2->setGeometry(0, 0, term_.Graphics().GfxWidth(), term_.Graphics().GfxHeight());
    resize(textSize);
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
