/*
 * Takes Enter away from Qt's default buttons and hands it to one chosen button.
 */
#include "app/DialogKeys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

namespace plotwyn {

void NoDefaultButtons(QDialog& dialog) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

bool EnterPressesOk(QDialog& dialog, QKeyEvent* event, QAbstractButton* ok) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    event->accept();
    // Walks up the parents, since the focus can be on a spin box's inner line edit.
    for (QWidget* w = dialog.focusWidget(); w && w != &dialog; w = w->parentWidget())
        if (qobject_cast<QAbstractSpinBox*>(w)) return true;
    // Enter is used up even when the button cannot be clicked.
    if (ok && ok->isEnabled() && ok->isVisible()) ok->click();
    return true;
}

}  // namespace plotwyn
