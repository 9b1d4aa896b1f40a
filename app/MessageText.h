#pragma once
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

/// Shows one of the program's message texts in a plain modal box.
inline void ShowTextBox(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, BoxText(text), QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace plotwyn
