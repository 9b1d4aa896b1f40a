#pragma once
#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace plotwyn {

/// The four file dialogs of transfers, paste and logging.
enum class FileDialogKind { XmodemLoad, XmodemSave, PasteOpen, LogSave };

/// Shows the file dialogs ("XModem LOAD", "XModem SAVE", "Open Existing File", "Save File As")
/// and remembers where each one was last used.
class FileDialogs {
  public:
    /// Picks the start folder: the program's folder when it is writable (a build), otherwise the
    /// user's home.
    FileDialogs();

    /// Where the dialogs start: the program's folder when it is writable (a build folder),
    /// otherwise the user's home, and then each dialog's folder last used.
    QString StartDir;
    /// The program runs from a folder it may write to (a build): the dialogs always start there.
    bool StartInProgramFolder = false;

    /// Shows the dialog of `kind` modally over `parent` and returns the chosen name; nothing
    /// when cancelled.
    std::optional<std::string> Ask(QWidget* parent, FileDialogKind kind);

  private:
    /// Each dialog's folder last used (an installed program starts there).
    QString lastDir_[4];
};

}  // namespace plotwyn
