// The window's dialogs: one bracket (ModalOpen) around each, the engines' questions routed to
// the right dialog, the application title as the boxes' caption.
#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/WindowDialogs.h"

using namespace plotwyn;

namespace {

// Records every dialog asked for, with whether the bracket was set while it was up.
class Recorder final : public DialogShow {
  public:
    // Takes a reference to the fixture's pointer, not its value: that pointer is still null when
    // the recorder is built and is set only afterwards, so a copy would stay null.
    explicit Recorder(const WindowDialogs* const& dialogs) : dialogs_(dialogs) {}
    std::vector<std::string> seen;
    std::function<void()> inside;

    // The 7 is a marker: a test that gets it back from Run knows that the dialog's own result was
    // handed through.
    int Exec(QDialog&) override { return Note("exec"), 7; }
    void Message(QWidget* parent, const QString& caption, const std::string& text) override {
        Note("message " + caption.toStdString() + ": " + text, parent);
    }
    QDialog* Report(QWidget* parent, const std::string& text, const std::string& advice) override {
        Note("report " + text + " / " + advice, parent);
        return nullptr;
    }
    std::optional<std::string> AskFile(QWidget* parent, FileDialogs&,
                                       FileDialogKind kind) override {
        Note("file " + std::to_string(int(kind)), parent);
        return "f" + std::to_string(int(kind));
    }
    bool AskText(QWidget* parent, std::string& text) override {
        Note("text", parent);
        text = "typed";
        return true;
    }
    QWidget* parentSeen = nullptr;

  private:
    // Reads ModalOpen at the moment of the call, so each entry tells the bracket's state while the
    // dialog is up, not before or after. A null parent leaves parentSeen as it was.
    void Note(const std::string& what, QWidget* parent = nullptr) {
        seen.push_back(what + (dialogs_->ModalOpen() ? " [modal]" : " [not modal]"));
        if (parent) parentSeen = parent;
        // The callback may open another dialog and so come back into Note. It is moved out and the
        // member cleared first; otherwise the nested call would run it again without end.
        if (inside) {
            auto once = std::move(inside);
            inside = nullptr;
            once();
        }
    }
    const WindowDialogs* const& dialogs_;
};

class WindowDialogsTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so dialogsPtr is already null when the recorder
    // binds to it, and the recorder exists before the dialogs take its address. Moving a
    // declaration would break this.
    WindowDialogsTest() : recorder(dialogsPtr), dialogs(window, &recorder) {
        dialogsPtr = &dialogs;
    }
    QWidget window;
    const WindowDialogs* dialogsPtr = nullptr;
    Recorder recorder;
    WindowDialogs dialogs;
};

TEST_F(WindowDialogsTest, EveryDialogOpensInsideTheBracket) {
    QDialog d;
    std::string text;
    EXPECT_FALSE(dialogs.ModalOpen());
    EXPECT_EQ(dialogs.Run(d), 7);
    dialogs.Message("\r hello \r");
    // Recorder answers "f" plus the kind's number, so "f3" also pins LogSave to the value 3.
    EXPECT_EQ(dialogs.AskFile(FileDialogKind::LogSave), "f3");
    EXPECT_TRUE(dialogs.AskControlString(text));
    EXPECT_EQ(text, "typed");
    EXPECT_FALSE(dialogs.ModalOpen());
    const std::vector<std::string> want = {"exec [modal]", "message Plotwyn64: \r hello \r [modal]",
                                           "file 3 [modal]", "text [modal]"};
    EXPECT_EQ(recorder.seen, want);
    EXPECT_EQ(recorder.parentSeen, &window);
}

TEST_F(WindowDialogsTest, ABoxOverADialogLeavesTheBracketSetUntilTheDialogCloses) {
    QDialog d;
    // Runs from within Exec, while the outer dialog counts as open. A bracket kept as a plain flag
    // would be cleared when the box closes, and the last entry would read "bracket lost".
    recorder.inside = [&] {
        dialogs.Message("over it");
        recorder.seen.push_back(dialogs.ModalOpen() ? "still modal" : "bracket lost");
    };
    dialogs.Run(d);
    EXPECT_FALSE(dialogs.ModalOpen());
    const std::vector<std::string> want = {"exec [modal]", "message Plotwyn64: over it [modal]",
                                           "still modal"};
    EXPECT_EQ(recorder.seen, want);
}

TEST_F(WindowDialogsTest, TheEnginesQuestionsReachTheirDialogs) {
    dialogs.SetTitle("offline");
    XmodemHost& xmodem = dialogs;
    ReconnectHost& reconnect = dialogs;
    ErrorReportsHost& reports = dialogs;
    EXPECT_EQ(xmodem.AskLoadFile(), "f" + std::to_string(int(FileDialogKind::XmodemLoad)));
    EXPECT_EQ(xmodem.AskSaveFile(), "f" + std::to_string(int(FileDialogKind::XmodemSave)));
    xmodem.ShowMessage("cannot read");
    // Say passes no advice, so the expected entry has nothing between the slash and the bracket
    // mark.
    reconnect.Say("gone again");
    reports.Show("error 21", "try this", ReportKind::Port);
    // The reconnect watch's word is an error report like the port's others.
    const std::vector<std::string> want = {
        "file 0 [modal]", "file 1 [modal]", "message offline: cannot read [modal]",
        "report gone again /  [modal]", "report error 21 / try this [modal]"};
    EXPECT_EQ(recorder.seen, want);
}

}  // namespace
