#pragma once

class QAbstractButton;
class QDialog;
class QKeyEvent;

namespace plotwyn {

/// Makes no button of `dialog` a default button, so Enter presses none by being the one with
/// the focus or the first in the dialog. Call once its buttons are made.
void NoDefaultButtons(QDialog& dialog);

/// Enter in a dialog: in a spin box it only takes the typed value (the box has done that by
/// the time the dialog sees the key); anywhere else it clicks `ok`. True when `event` was Enter,
/// which is then used up.
bool EnterPressesOk(QDialog& dialog, QKeyEvent* event, QAbstractButton* ok);

}  // namespace plotwyn
