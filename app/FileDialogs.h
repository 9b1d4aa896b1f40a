#pragma once
#include <QFileIconProvider>

class QFileDialog;

namespace plotwyn {

/// The file dialogs of transfers, paste and logging.
enum class FileDialogKind { XmodemLoad, XmodemSave, PasteOpen, LogSave };

/// Icons and type names from a file's name and kind alone. The stock provider reads a file's
/// first bytes to tell its type, and such a read of a kernel file or a FIFO can hold a dialog,
/// and with it the window, for good.
class NameOnlyIconProvider : public QFileIconProvider {
  public:
    NameOnlyIconProvider();
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

/// Sets `dialog` up as the dialog of `kind` ("XModem LOAD", "XModem SAVE", "Open Existing
/// File", "Save File As"): the program's own dialog in detail view, icons from names only,
/// filters shown by their captions; the caller chooses the folder.
void PrepareFileDialog(QFileDialog& dialog, FileDialogKind kind);

}  // namespace plotwyn
