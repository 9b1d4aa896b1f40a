// The main window's transfers, paste and logging: Timer3 and the clipboard.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include "app/MainWindow.h"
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
    Sess->SetXmodemHost(&dialogs_);
}

void TForm1::StartPaste(bool fromFile) {
    if (Sess->Paste().Running()) return;
    std::string text;
    if (fromFile) {
        if (const auto file = dialogs_.AskFile(FileDialogKind::PasteOpen))
            (void)ReadTextLines(*file, text);  // a failed read pastes nothing
    } else if (const QClipboard* clip = QGuiApplication::clipboard()) {
        // The board takes bytes: Latin-1, anything beyond it as "?".
        text = clip->text().toLatin1().toStdString();
    }
    Sess->Paste().StartPaste(std::move(text));
}

void TForm1::CancelPaste() {
    Sess->Paste().CancelPaste();
}

void TForm1::StartLogging() {
    if (const auto file = dialogs_.AskFile(FileDialogKind::LogSave))
        Sess->Log().StartLogging(*file);
}

void TForm1::StopLogging() {
    Sess->Log().StopLogging();
}

void TForm1::ResumeLogging() {
    Sess->Log().ResumeLogging();
}

}  // namespace plotwyn
