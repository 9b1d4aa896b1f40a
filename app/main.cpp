#include <QApplication>

#include "app/MainWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Plotwyn64");
    plotwyn::TForm1 form;
    form.show();
    return QApplication::exec();
}
