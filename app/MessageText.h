#pragma once
#include <QLabel>
#include <QMessageBox>
#include <QString>

namespace plotwyn {

/// The program's message texts use CR between lines and open and close with one; a message
/// box wants LF inside and no empty first or last line.
inline QString BoxText(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (text.startsWith(QLatin1Char('\n'))) text.remove(0, 1);
    while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

/// Lets the user select a box's texts with the mouse and copy them (a command it advises can
/// be pasted into a shell). The labels take no keyboard focus, so Enter still presses OK. Call
/// it once the texts are set.
inline void MakeTextSelectable(QMessageBox& box) {
    for (QLabel* label : box.findChildren<QLabel*>())
        if (!label->text().isEmpty()) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

/// Shows one of the program's message texts in a plain modal box.
inline void ShowTextBox(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, BoxText(text), QMessageBox::Ok, parent);
    MakeTextSelectable(box);
    box.exec();
}

}  // namespace plotwyn
