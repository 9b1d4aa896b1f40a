// The window's dialogs: one bracket (ModalOpen) around every modal dialog and box.
#include "app/WindowDialogs.h"

#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "app/ErrorBox.h"
#include "app/MessageText.h"

namespace plotwyn {

int DialogShow::Exec(QDialog& dialog) {
    return dialog.exec();
}

void DialogShow::Message(QWidget* parent, const QString& caption, const std::string& text) {
    ShowTextBox(parent, caption, QString::fromStdString(text));
}

QDialog* DialogShow::Report(QWidget* parent, const std::string& text, const std::string& advice) {
    return OpenErrorBox(parent, text, advice);
}

std::optional<std::string> DialogShow::AskFile(QWidget* parent, FileDialogs& files,
                                               FileDialogKind kind) {
    return files.Ask(parent, kind);
}

bool DialogShow::AskText(QWidget* parent, std::string& text) {
    bool ok = false;
    const QString answer = QInputDialog::getText(
        parent, QStringLiteral("Control String Input"),
        QStringLiteral("Enter control codes in Decimal as  /d,  /dd,  or  /ddd.  //  "
                       "translates to  /") +
            QString(16, QLatin1Char(' ')) + QStringLiteral("\n "),
        QLineEdit::Normal, QString(), &ok);
    // The board takes 8-bit codes; a character outside Latin-1 goes as "?".
    text = answer.toLatin1().toStdString();
    // `text` is overwritten on a cancel too, when the answer is empty, so only this result tells a
    // cancel from an empty entry.
    return ok;
}

// With a null `show`, show_ points at this object's own real_, so a copy would point into the
// object it was taken from.
WindowDialogs::WindowDialogs(QWidget& window, DialogShow* show)
    : window_(window), show_(show ? show : &real_) {}

// The return type is deduced from the body, so this definition has to stand above its first
// caller.
template <class F>
auto WindowDialogs::Modal(F open) {
    const bool wasOpen = modalOpen_;
    modalOpen_ = true;
    // Puts the flag back on every way out, an exception included. A message opened over a running
    // dialog saves true and leaves true behind; the dialog's own return then sets false.
    struct Restore {
        bool& flag;
        bool was;
        ~Restore() { flag = was; }
    } restore{modalOpen_, wasOpen};
    return open();
}

int WindowDialogs::Run(QDialog& dialog) {
    return Modal([&] { return show_->Exec(dialog); });
}

void WindowDialogs::Message(const std::string& text) {
    Modal([&] { show_->Message(&window_, title_, text); });
}

std::optional<std::string> WindowDialogs::AskFile(FileDialogKind kind) {
    return Modal([&] { return show_->AskFile(&window_, files_, kind); });
}

bool WindowDialogs::AskControlString(std::string& text) {
    return Modal([&] { return show_->AskText(&window_, text); });
}

std::optional<std::string> WindowDialogs::AskLoadFile() {
    return AskFile(FileDialogKind::XmodemLoad);
}

std::optional<std::string> WindowDialogs::AskSaveFile() {
    return AskFile(FileDialogKind::XmodemSave);
}

void WindowDialogs::ShowMessage(const std::string& text) {
    Message(text);
}

void WindowDialogs::Say(const std::string& text) {
    Show(text, {}, ReportKind::Port);
}

// The flag covers the calls that wait for an answer. A report's call returns while its box is
// still up, so the boxes themselves are asked too.
bool WindowDialogs::ModalOpen() const {
    if (modalOpen_) return true;
    for (const QPointer<QDialog>& box : reports_)
        if (box && box->isVisible()) return true;
    return false;
}

QDialog* WindowDialogs::OpenReport(ReportKind kind) const {
    // The kind's value is the index, and reports_ has two slots, so it must be 0 or 1. A closed
    // box can exist until its deletion runs, so a non-null pointer alone does not mean open.
    QDialog* box = reports_[size_t(kind)];
    return box && box->isVisible() ? box : nullptr;
}

void WindowDialogs::CloseReport(ReportKind kind) {
    QPointer<QDialog>& box = reports_[size_t(kind)];
    // The box deletes itself once closed; nothing waits in a loop of its own for it.
    if (box && box->isVisible()) box->done(QDialog::Rejected);
    box = nullptr;
}

void WindowDialogs::Show(const std::string& text, const std::string& advice, ReportKind kind) {
    // One box per kind: a newer report replaces the one still open instead of stacking on it.
    CloseReport(kind);
    // The flag is back to its old value once the box has opened; from then on this slot is what
    // ModalOpen goes by. A null from Report leaves the slot empty.
    reports_[size_t(kind)] = Modal([&] { return show_->Report(&window_, text, advice); });
}

}  // namespace plotwyn
