#include "app/ErrorBox.h"

#include <QMessageBox>
#include <QString>

#include "app/MessageText.h"

namespace plotwyn {

void ShowErrorBox(QWidget* parent, const std::string& text, const std::string& advice) {
    // The reports separate their lines with carriage returns; the box breaks lines on LF.
    QString shown = QString::fromStdString(text);
    shown.replace(QChar('\r'), QChar('\n'));
    QMessageBox box(QMessageBox::Warning, "Plotwyn - Error", shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (!advice.empty()) box.setInformativeText(QString::fromStdString(advice).trimmed());
    MakeTextSelectable(box);
    box.exec();
}

}  // namespace plotwyn
