// Writes a picture of each appearance dialog as the user sees it when it opens:
//   plotwyn64-dialog-pictures OUTDIR   ->  OUTDIR/font-dialog.png, size-dialog.png,
//   palette-editor.png
// Run it on a real display (scripts/dialog-pictures.sh does so on a virtual X server).
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <cstdio>

#include "app/FontDialog.h"
#include "app/PaletteDialog.h"
#include "app/SizeDialog.h"

using namespace plotwyn;

namespace {

bool Save(QWidget& w, const QString& path) {
    w.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    if (w.grab().save(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: plotwyn64-dialog-pictures OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = true;

    FontChoice font;
    font.FontName = "DejaVu Sans Mono";
    font.FontHeight = 16;
    font.FontSize = -12;
    font.MaxCellWidth = 15;
    font.MaxCellHeight = 40;
    font.AutoCentreX = true;
    TForm4 fontDialog(font);
    fontDialog.FormActivate();
    ok &= Save(fontDialog, out.filePath("font-dialog.png"));

    SizeChoice size;
    TForm5 sizeDialog(size);
    sizeDialog.FormActivate();
    ok &= Save(sizeDialog, out.filePath("size-dialog.png"));

    PaletteTable edit = DefaultPalette, reset = DefaultPalette;
    TForm2 paletteDialog(edit, reset);
    paletteDialog.PALnClick(4);
    ok &= Save(paletteDialog, out.filePath("palette-editor.png"));
    return ok ? 0 : 1;
}
