#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "app/FileDialogs.h"
#include "session/Reconnect.h"
#include "station/ErrorReports.h"
#include "transfer/Xmodem.h"

class QDialog;
class QWidget;

namespace plotwyn {

/// What shows the window's modal dialogs and boxes. Each function shows the real one; a test
/// derives from it and answers the ones it drives itself (the rest still show).
class DialogShow {
  public:
    virtual ~DialogShow() = default;
    /// Runs `dialog` modally and returns its result.
    virtual int Exec(QDialog& dialog);
    /// A message box over `parent` with `caption`; `text` uses CR between its lines.
    virtual void Message(QWidget* parent, const QString& caption, const std::string& text);
    /// Opens the error report box with its advice, modal for `parent`, and returns it without
    /// waiting for it to close (it deletes itself then); null when nothing stays open.
    virtual QDialog* Report(QWidget* parent, const std::string& text, const std::string& advice);
    /// The file dialog of `kind`, started where `files` says; nothing when cancelled.
    virtual std::optional<std::string> AskFile(QWidget* parent, FileDialogs& files,
                                               FileDialogKind kind);
    /// The "Control String Input" box; false when cancelled.
    virtual bool AskText(QWidget* parent, std::string& text);
};

/// The window's dialogs: every modal dialog, message box, error report, file dialog and input
/// box opens through here, with ModalOpen set while it is up. It also answers the engines'
/// questions (which file to send or save, a message, a report). Made before the station and
/// gone after it.
class WindowDialogs final : public XmodemHost, public ReconnectHost, public ErrorReportsHost {
  public:
    /// `window` is every box's parent; `show` shows them (null: the real ones). `show` must
    /// outlive this object.
    WindowDialogs(QWidget& window, DialogShow* show);
    WindowDialogs(const WindowDialogs&) = delete;
    WindowDialogs& operator=(const WindowDialogs&) = delete;

    /// A modal dialog or an error box is open: keys cannot reach the terminal.
    bool ModalOpen() const;
    /// The open error box of `kind`; null when none is open.
    QDialog* OpenReport(ReportKind kind) const;
    /// Closes the open error box of `kind` (one that no longer applies).
    void CloseReport(ReportKind kind);
    /// Runs `dialog` modally and returns its result.
    int Run(QDialog& dialog);
    /// Shows a message (CR between lines) in a box captioned with the application title.
    void Message(const std::string& text);
    /// The file dialog of `kind`; nothing when cancelled.
    std::optional<std::string> AskFile(FileDialogKind kind);
    /// Asks for the control string; false when cancelled.
    bool AskControlString(std::string& text);

    /// The application title: what the task bar shows, and the message boxes' caption.
    const QString& Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // The engines' questions.
    std::optional<std::string> AskLoadFile() override;
    std::optional<std::string> AskSaveFile() override;
    void ShowMessage(const std::string& text) override;
    /// The reconnect watch's word is about the port: an error box of the port's kind.
    void Say(const std::string& text) override;
    /// An error box that does not wait to be closed: it replaces an open box of its kind.
    void Show(const std::string& text, const std::string& advice, ReportKind kind) override;

  private:
    /// Runs `open` with ModalOpen set, and puts back what it was (a dialog may open over one).
    template <class F>
    auto Modal(F open);

    QWidget& window_;
    DialogShow real_;
    DialogShow* show_;
    /// Where each file dialog starts.
    FileDialogs files_;
    QString title_ = "Plotwyn64";
    bool modalOpen_ = false;
    /// The open error box of each kind.
    std::array<QPointer<QDialog>, 2> reports_;
};

}  // namespace plotwyn
