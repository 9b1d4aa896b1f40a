// The main window's transfers, paste, logging and capture: Timer3, the clipboard and dropped
// files.
#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "app/MainWindow.h"
#include "app/CopyView.h"
#include "app/X11Keyboard.h"
#include "transfer/TextPrep.h"

namespace plotwyn {

void TForm1::Timer3Timer() {
    if (Station().TransferDue()) {
        // The whole transfer runs inside this event; no other Timer3 event may start meanwhile.
        Timer3()->stop();
        Station().TransferStep(Timer3()->interval());
        Timer3()->start();
        return;
    }
    const int interval = Station().TransferStep(Timer3()->interval());
    if (interval != Timer3()->interval()) Timer3()->setInterval(interval);
}

void TForm1::WireTransfers() {
    // Waits for the board keep the window alive.
    Station().SetWaitPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    Sess().SetXmodemHost(&dialogs_);
}

void TForm1::StartPaste(bool fromFile) {
    if (Sess().Paste().Running()) return;
    if (fromFile) {
        if (const auto file = dialogs_.AskFile(FileDialogKind::PasteOpen)) PasteTextFile(*file);
        return;
    }
    std::string text;
    if (const QClipboard* clip = QGuiApplication::clipboard()) {
        // The board takes bytes: Latin-1, anything beyond it as "?".
        text = clip->text().toLatin1().toStdString();
    }
    Sess().Paste().StartPaste(std::move(text));
}

void TForm1::PasteTextFile(const std::string& path) {
    if (Sess().Paste().Running()) return;
    std::string text;
    (void)ReadTextLines(path, text);  // a failed read pastes nothing
    Sess().Paste().StartPaste(std::move(text));
}

namespace {
/// The one local file a drag carries; empty when it carries anything else.
QString DraggedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    return urls.first().toLocalFile();
}
}  // namespace

bool TForm1::TakesDroppedFile(const QMimeData* mime) const {
    // Only when the menu would offer the paste from a text file: online, no paste running.
    const MenuRules rules = PopupMenuRules(CurrentMenuState());
    return rules.PasteVisible && rules.PasteItemsEnabled && !copyView_->Visible() &&
           !DraggedFile(mime).isEmpty();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (TakesDroppedFile(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    if (TakesDroppedFile(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    if (!TakesDroppedFile(event->mimeData())) return;
    event->acceptProposedAction();
    PasteTextFile(DraggedFile(event->mimeData()).toStdString());
}

void TForm1::MenuCaptureClick() {
    // The item checks itself when clicked; it shows what runs once this is done.
    if (Sess().Capture().Running()) {
        Sess().Capture().Stop();
    } else {
        WaitEnterUp();
        if (const auto file = dialogs_.AskFile(FileDialogKind::CaptureSave))
            Sess().Capture().Start(*file);
    }
    menu_->Item("MenuCapture")->setChecked(Sess().Capture().Running());
}

void TForm1::CancelPaste() {
    Sess().Paste().CancelPaste();
}

void TForm1::StartLogging() {
    if (const auto file = dialogs_.AskFile(FileDialogKind::LogSave))
        Sess().Log().StartLogging(*file);
}

void TForm1::StopLogging() {
    Sess().Log().StopLogging();
}

void TForm1::ResumeLogging() {
    Sess().Log().ResumeLogging();
}

}  // namespace plotwyn
