#pragma once
#include <QFileIconProvider>
#include <QString>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace plotwyn {

/// The file dialogs of transfers, paste and logging.
enum class FileDialogKind { XmodemLoad, XmodemSave, PasteOpen, LogSave, CaptureSave };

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

/// Whether the file dialogs start in the program's folder `programDir`: a build, that is a
/// folder the user may write inside `home`. An installed program's folder is not the user's,
/// even where the user may write it (root may write /usr/bin).
bool StartsInProgramFolder(const QString& programDir, const QString& home);

/// Shows the file dialogs and remembers where each one was last used.
class FileDialogs {
  public:
    /// Picks the start folder: the program's folder for a build (StartsInProgramFolder),
    /// otherwise the user's home.
    FileDialogs();

    /// Where the dialogs start: the program's folder for a build, otherwise the user's home,
    /// and then each dialog's folder last used.
    QString StartDir;
    /// The program runs from a build folder: the dialogs always start there.
    bool StartInProgramFolder = false;

    /// Shows the dialog of `kind` (PrepareFileDialog) modally over `parent` and returns the
    /// chosen name; nothing when cancelled.
    std::optional<std::string> Ask(QWidget* parent, FileDialogKind kind);

  private:
    /// Each dialog's folder last used (an installed program starts there).
    QString lastDir_[5];
};

}  // namespace plotwyn
