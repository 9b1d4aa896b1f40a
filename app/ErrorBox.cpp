#include "app/ErrorBox.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QString>

#include "app/MessageText.h"

namespace plotwyn {

QMessageBox* OpenErrorBox(QWidget* parent, const std::string& text, const std::string& advice) {
    // The reports separate their lines with carriage returns; the box breaks lines on LF.
    QString shown = QString::fromStdString(text);
    shown.replace(QChar('\r'), QChar('\n'));
    auto* box =
        new QMessageBox(QMessageBox::Warning, "Plotwyn - Error", shown, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    if (!advice.empty()) {
        box->setInformativeText(QString::fromStdString(advice).trimmed());
        // The report's lines start after six spaces; the advice starts where they do.
        auto* report = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* below = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        if (report && below)
            below->setIndent(QFontMetrics(report->font()).horizontalAdvance(QString(6, ' ')));
    }
    MakeTextSelectable(*box);
    box->open();
    return box;
}

}  // namespace plotwyn
