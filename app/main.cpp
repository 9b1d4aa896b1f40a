#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

#include "app/MainWindow.h"
#include "app/SignalEnd.h"

namespace {

const char* const kHelp =
    "usage: plotwyn64 [--help | --version]\n"
    "A serial terminal for small boards: text, graphics, XMODEM transfers and paste.\n"
    "The terminal takes no other options; everything is chosen in its window (Ctrl+Space\n"
    "connects, the right mouse button opens the command menu). Settings are kept in\n"
    "$XDG_CONFIG_HOME/Plotwyn64.cfg (default ~/.config/Plotwyn64.cfg).\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("plotwyn64 %s\n", PLOTWYN_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Plotwyn64");
    QApplication::setApplicationVersion(PLOTWYN_VERSION);
    // Window managers, docks and Wayland compositors match the window to its menu entry
    // (and so to its icon) by this name.
    QGuiApplication::setDesktopFileName("org.plotwyn64.Plotwyn64");
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/plotwyn64-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    plotwyn::TForm1 form;
    form.Station->StartSerialThread();
    plotwyn::SignalEnd signalEnd(&form);
    form.show();
    return QApplication::exec();
}
