// The least an idle window of this kind can cost: a bare Qt window whose only work is to give
// two status-row-sized labels a new text every PERIOD ms (100: the age labels while connected;
// 500 with ONE=1: the cursor blink while offline). scripts/idle-cpu.py --floor measures it
// beside the terminal; NOPAINT=1 keeps the timer and drops the repaint.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(650, 420);
    auto* a = new QLabel(QStringLiteral("00.0s"), &window);
    a->setGeometry(173, 400, 35, 14);
    auto* b = new QLabel(QStringLiteral("00.0s"), &window);
    b->setGeometry(220, 400, 35, 14);
    const char* period = std::getenv("PERIOD");
    const bool one = std::getenv("ONE") != nullptr;
    const bool paint = std::getenv("NOPAINT") == nullptr;
    int n = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!paint) return;
        ++n;
        a->setText(QString::asprintf("%02d.%ds", n / 10 % 60, n % 10));
        if (!one) b->setText(a->text());
    });
    timer.start(period ? std::atoi(period) : 100);
    window.setWindowTitle(QStringLiteral("idle floor"));
    window.show();
    return app.exec();
}
