#include "app/SignalEnd.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QWidget>
#include <cerrno>
#include <cstdio>

namespace plotwyn {

namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, read by the event loop: the only thing a handler may safely do.
int wakePipe[2] = {-1, -1};

void OnSignal(int number) {
    const int saved = errno;
    const char b = char(number);
    [[maybe_unused]] const ssize_t n = write(wakePipe[1], &b, 1);
    errno = saved;
}

/// A box's text on standard error, one trimmed line after another.
void PrintBoxText(const QMessageBox& box) {
    QStringList lines;
    for (const QString& part : {box.text(), box.informativeText()})
        for (const QString& line : QString(part).replace(QChar('\r'), QChar('\n')).split('\n'))
            if (!line.trimmed().isEmpty()) lines << line.trimmed();
    if (lines.isEmpty()) return;
    std::fprintf(stderr, "plotwyn64: %s\n", qPrintable(lines.join(QStringLiteral("\n  "))));
    std::fflush(stderr);
}

/// Ends a modal widget's wait: a dialog is rejected (a box with no escape button would ignore
/// a close), anything else closed. Queued, so a dialog being shown has its loop running first.
void Dismiss(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) PrintBoxText(*box);
    QPointer<QWidget> w = modal;
    QMetaObject::invokeMethod(
        modal,
        [w] {
            if (!w) return;
            if (auto* dialog = qobject_cast<QDialog*>(w.data()))
                dialog->reject();
            else
                w->close();
        },
        Qt::QueuedConnection);
}

}  // namespace

SignalEnd::SignalEnd() {
    // Under a file-size limit a write past it fails with EFBIG, as on a full disk, and the log
    // or a save takes its error path; the signal's default would end the program unsaved. It
    // stays ignored after us: the settings are saved when the window goes, later.
    signal(SIGXFSZ, SIG_IGN);
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction sa = {};
    sa.sa_handler = &OnSignal;
    sigemptyset(&sa.sa_mask);
    // One-shot: if ending the normal way hangs, the next signal ends the program outright.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int s : Signals) sigaction(s, &sa, nullptr);
}

SignalEnd::SignalEnd(QWidget* window) : SignalEnd() {
    SetWindow(window);
}

SignalEnd::~SignalEnd() {
    for (int s : Signals) signal(s, SIG_DFL);
}

void SignalEnd::SetWindow(QWidget* window) {
    window_ = window;
    if (received_ > 0) CloseWindow();
}

void SignalEnd::CloseWindow() {
    // The window closes once control is back in the main loop.
    if (window_) QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
}

void SignalEnd::Drain() {
    char buf[16];
    const bool first = received_ == 0;
    while (read(wakePipe[0], buf, sizeof buf) > 0) ++received_;
    if (received_ == 0) return;
    // The box open now and every box the ending brings up (the save's messages) are
    // dismissed: they were escaping because they open after the signal was handled.
    if (first) qApp->installEventFilter(this);
    if (QWidget* modal = QApplication::activeModalWidget()) Dismiss(modal);
    CloseWindow();
}

bool SignalEnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->isModal()) {
            // Nobody will see it: it is kept off the screen and its text goes to stderr.
            w->setAttribute(Qt::WA_DontShowOnScreen);
            Dismiss(w);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace plotwyn
