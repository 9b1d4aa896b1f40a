#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/WindowDialogs.h"

namespace plotwyn::test {

/// The window's dialogs for a test: each one set here answers in place of the real dialog or
/// box; those left unset show the real one.
class TestDialogs final : public DialogShow {
  public:
    TestDialogs() = default;
    /// Messages go to `message`.
    explicit TestDialogs(std::function<void(const std::string&)> message)
        : ShowMessage(std::move(message)) {}

    std::function<int(QDialog&)> ExecDialog;
    std::function<void(const std::string& text)> ShowMessage;
    std::function<void(const std::string& text)> ShowReport;
    /// The name the file dialog of a kind answers; nothing is a cancel.
    std::function<std::optional<std::string>(FileDialogKind)> FileAnswer;
    /// The control string typed; false is a cancel.
    std::function<bool(std::string& text)> TextAnswer;

    int Exec(QDialog& dialog) override {
        return ExecDialog ? ExecDialog(dialog) : DialogShow::Exec(dialog);
    }
    void Message(QWidget* parent, const QString& caption, const std::string& text) override {
        if (ShowMessage)
            ShowMessage(text);
        else
            DialogShow::Message(parent, caption, text);
    }
    QDialog* Report(QWidget* parent, const std::string& text, const std::string& advice) override {
        if (!ShowReport) return DialogShow::Report(parent, text, advice);
        ShowReport(text);
        return nullptr;
    }
    std::optional<std::string> AskFile(QWidget* parent, FileDialogs& files,
                                       FileDialogKind kind) override {
        return FileAnswer ? FileAnswer(kind) : DialogShow::AskFile(parent, files, kind);
    }
    bool AskText(QWidget* parent, std::string& text) override {
        return TextAnswer ? TextAnswer(text) : DialogShow::AskText(parent, text);
    }
};

}  // namespace plotwyn::test
