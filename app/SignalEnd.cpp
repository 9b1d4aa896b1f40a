#include "app/SignalEnd.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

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

}  // namespace

SignalEnd::SignalEnd(QWidget* window) : QObject(window), window_(window) {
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

SignalEnd::~SignalEnd() {
    for (int s : Signals) signal(s, SIG_DFL);
}

void SignalEnd::Drain() {
    char buf[16];
    while (read(wakePipe[0], buf, sizeof buf) > 0) ++received_;
    // A dialog waiting for an answer is dismissed first, so its loop unwinds; the window
    // closes once control is back in the main loop.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace plotwyn
