#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/SignalEnd.h"
#include "session/CommandLine.h"

namespace {

const char* const kHelp =
    "usage: plotwyn64 [PORT] [--baud N] [--line 8-N-1] [--reconnect]\n"
    "       plotwyn64 --help | --version\n"
    "A serial terminal for small boards: text, graphics, XMODEM transfers and paste.\n"
    "With a PORT (/dev/ttyUSB0, or just ttyUSB0) it connects when its window comes up, as\n"
    "Ctrl+Space connects to a known port, and remembers it as the last port. Without one,\n"
    "everything is chosen in the window (Ctrl+Space connects, the right mouse button opens\n"
    "the command menu).\n"
    "  --baud N      line speed, a standard rate from 50 to 4000000 (default: the\n"
    "                remembered one, else 38400)\n"
    "  --line 8-N-1  data bits 5-8, parity N, E, O, M or S, stop bits 1 or 2; also 8N1\n"
    "                (default: the remembered ones, else 8-N-1)\n"
    "  --reconnect   when the board goes away, wait for it to come back and reconnect (for\n"
    "                this run; the menu's \"reconnect automatically\" keeps the choice)\n"
    "  --help        show this text and exit\n"
    "  --version     show the version and exit\n"
    "Qt's own options (-platform xcb, -display :1, ...) work as usual. A bad speed or line\n"
    "setting is refused with exit status 2. Settings are kept in\n"
    "$XDG_CONFIG_HOME/Plotwyn64.cfg (default ~/.config/Plotwyn64.cfg).\n";

}  // namespace

int main(int argc, char** argv) {
    // Read before Qt starts, so help, version and mistakes need no display and open no window.
    const plotwyn::CommandLine line =
        plotwyn::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.Error.empty()) {
        std::fprintf(stderr, "plotwyn64: %s\n", line.Error.c_str());
        return 2;
    }
    if (line.Help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (line.Version) {
        std::printf("plotwyn64 %s\n", PLOTWYN_VERSION);
        return 0;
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
    // Before the window: a signal while its start-up waits on a box ends it the clean way too.
    plotwyn::SignalEnd signalEnd;
    plotwyn::TForm1 form;
    form.Station().StartSerialThread();
    form.UseCommandLine(line);
    signalEnd.SetWindow(&form);
    form.show();
    return QApplication::exec();
}
