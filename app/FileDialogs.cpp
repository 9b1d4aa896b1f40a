#include "app/FileDialogs.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace plotwyn {

FileDialogs::FileDialogs() {
    // A build runs from a folder of its own and keeps its files there; an installed program's
    // folder is not the user's, so the dialogs start at home instead.
    StartDir = QCoreApplication::applicationDirPath();
    StartInProgramFolder = ::access(StartDir.toLocal8Bit().constData(), W_OK) == 0;
    if (!StartInProgramFolder) StartDir = QDir::homePath();
}

std::optional<std::string> FileDialogs::Ask(QWidget* parent, FileDialogKind kind) {
    static const QStringList programFilters = {
        QStringLiteral("Basic Files (*.BAS) (*.bas *.BAS *.[bB][aA][sS])"),
        QStringLiteral("Text Files (*.TXT) (*.txt *.TXT *.[tT][xX][tT])"),
        QStringLiteral("All Files (*.*) (*)")};
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setViewMode(QFileDialog::Detail);
    const int slot = int(kind);
    dialog.setDirectory(StartInProgramFolder || lastDir_[slot].isEmpty() ? StartDir
                                                                         : lastDir_[slot]);
    switch (kind) {
        case FileDialogKind::XmodemLoad:
        case FileDialogKind::PasteOpen:
            dialog.setWindowTitle(kind == FileDialogKind::XmodemLoad ? "XModem LOAD"
                                                                     : "Open Existing File");
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setOption(QFileDialog::ReadOnly, true);
            dialog.setNameFilters(programFilters);
            dialog.setDefaultSuffix("bas");
            break;
        case FileDialogKind::XmodemSave:
            dialog.setWindowTitle("XModem SAVE");
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix("bas");
            break;
        case FileDialogKind::LogSave:
            dialog.setWindowTitle("Save File As");
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix("txt");
            break;
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString file = dialog.selectedFiles().first();
    lastDir_[slot] = QFileInfo(file).absolutePath();
    return file.toStdString();
}

}  // namespace plotwyn
