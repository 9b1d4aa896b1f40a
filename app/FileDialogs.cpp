/*
 * Sets up and shows the modal file dialogs, and decides in which folder they open.
 * FileDialogs::Ask makes a fresh dialog for each call and hands it to PrepareFileDialog, which
 * sets title, mode and suffix by kind and gives it one shared icon provider. What lasts from call
 * to call is the start folder, settled once in the constructor, and one remembered folder per
 * kind.
 */
#include "app/FileDialogs.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

namespace plotwyn {

NameOnlyIconProvider::NameOnlyIconProvider() {
    setOptions(DontUseCustomDirectoryIcons);
}

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
    return icon(info.isDir() ? Folder : File);
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
    if (info.isDir()) return QStringLiteral("Folder");
    // Only the name goes in, and MatchExtension keeps the lookup from opening the file. A type
    // without a comment shows its MIME name.
    const QMimeType mime =
        QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

void PrepareFileDialog(QFileDialog& dialog, FileDialogKind kind) {
    static const QStringList programFilters = {
        QStringLiteral("Basic Files (*.BAS) (*.bas *.BAS *.[bB][aA][sS])"),
        QStringLiteral("Text Files (*.TXT) (*.txt *.TXT *.[tT][xX][tT])"),
        QStringLiteral("All Files (*.*) (*)")};
    // One for every dialog, as long as the program runs.
    static NameOnlyIconProvider* const icons = new NameOnlyIconProvider;

    // Set before the other properties, because the icon provider and the view mode only work in
    // Qt's own dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setIconProvider(icons);
    // A filter shows its caption; its patterns still choose the files.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setViewMode(QFileDialog::Detail);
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
        case FileDialogKind::CaptureSave:
            dialog.setWindowTitle("Save Capture As");
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix("bin");
            break;
    }
}

bool StartsInProgramFolder(const QString& programDir, const QString& home) {
    // canonicalFilePath resolves links and gives an empty string for a path that does not exist,
    // which the test below turns into false.
    const QString dir = QFileInfo(programDir).canonicalFilePath();
    const QString at = QFileInfo(home).canonicalFilePath();
    if (dir.isEmpty() || at.isEmpty() || at == QLatin1String("/")) return false;
    // The added slash keeps a sibling out: with home /home/u, /home/u/build passes and
    // /home/u2/build does not.
    if (dir != at && !dir.startsWith(at + QLatin1Char('/'))) return false;
    return ::access(dir.toLocal8Bit().constData(), W_OK) == 0;
}

FileDialogs::FileDialogs() {
    // A build runs from a folder of its own and keeps its files there; an installed program's
    // folder is not the user's, so the dialogs start at home instead.
    StartDir = QCoreApplication::applicationDirPath();
    StartInProgramFolder = StartsInProgramFolder(StartDir, QDir::homePath());
    if (!StartInProgramFolder) StartDir = QDir::homePath();
}

std::optional<std::string> FileDialogs::Ask(QWidget* parent, FileDialogKind kind) {
    QFileDialog dialog(parent);
    PrepareFileDialog(dialog, kind);
    // The enum value is the index, XmodemLoad 0 to CaptureSave 4, so a new kind needs a longer
    // lastDir_.
    const int slot = int(kind);
    // || binds tighter than ?:, so a remembered folder counts only when the program's folder is
    // not the start.
    dialog.setDirectory(StartInProgramFolder || lastDir_[slot].isEmpty() ? StartDir
                                                                         : lastDir_[slot]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString file = dialog.selectedFiles().first();
    lastDir_[slot] = QFileInfo(file).absolutePath();
    return file.toStdString();
}

}  // namespace plotwyn
