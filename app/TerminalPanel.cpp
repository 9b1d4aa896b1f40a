#include "app/TerminalPanel.h"

#include <QPaintEvent>
#include <QPainter>

#include "terminal/Terminal.h"

namespace plotwyn {

TerminalPanel::TerminalPanel(Terminal& term, QWidget* parent) : QWidget(parent), term_(term) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TerminalPanel::UpdateChanged() {
    const QRect r = term_.screen.Layer.TakeDirty() | term_.gfxLayer.TakeDirty();
    if (!r.isEmpty()) update(r);
}

void TerminalPanel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    term_.screen.Layer.Paint(p, QPoint(0, 0), event->rect());
    term_.gfxLayer.Paint(p, QPoint(0, 0), event->rect());
}

}  // namespace plotwyn
