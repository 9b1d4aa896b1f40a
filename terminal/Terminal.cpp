/*
 * Carries out the operations that span several parts of a terminal: layout, reset, blanking and
 * composing the picture. The text layer's pixel size leads and the graphics layer is resized to
 * match. Both then line up from the same origin when composed.
 */
#include "terminal/Terminal.h"

#include <QPainter>

#include "link/Link.h"

namespace plotwyn {

Terminal::Terminal(TerminalHooks& hooks)
    : link_(hooks.ReplyLink()),
      hooks_(hooks),
      screen_(hooks),
      esc_(screen_, hooks),
      gfx_(gfxLayer_, hooks) {
    gfxLayer_.Resize(screen_.Layer().Width(), screen_.Layer().Height());
}

void Terminal::ApplyLayout(const ScreenFont& font, int32_t columns, int32_t rows) {
    const QSize cell = MeasureCell(font);
    screen_.Layer().SetPlacement(font);
    screen_.SetGeometry(columns, rows, cell.width(), cell.height());
    // Read after SetGeometry so the new size is used: 80x24 cells of 10x19 pixels give 800x456.
    gfxLayer_.Resize(screen_.Layer().Width(), screen_.Layer().Height());
}

void Terminal::SetSlashedZero(bool on) {
    CharMapTable map = screen_.Layer().CharMap();
    map[0x30] = on ? char16_t(0x00D8) : char16_t(0x30);
    // SetCharMap draws waiting cells before dropping cached glyphs, so zeros already written keep
    // their old shape.
    screen_.Layer().SetCharMap(map);
}

void Terminal::ResetTerminal() {
    if (hooks_.LogActive()) hooks_.StopLogging();
    link_.FlushRings();
    hooks_.CancelPaste();
    screen_.ResetScreenState();
    gfxLayer_.GfxInk(255, 0, 0, 1);
    esc_.ClearMouseMode();
    ClearText();
    screen_.ClearHistory();
    gfxLayer_.ClearLayer();
    screen_.SetCursor(1, 1);
}

void Terminal::BlankScreen() {
    ClearText();
    gfxLayer_.GfxInk(255, 0, 0, 1);
    gfxLayer_.ClearLayer();
    screen_.SetCursor(1, 1);
}

void Terminal::ShowStartHint(const QString& text) {
    const PaletteTable& palette = screen_.Palette();
    screen_.Layer().DrawText(0, screen_.CellHeight(), text, StyleItalic,
                             PaletteToRgb(palette[size_t(screen_.TextFg() & 15)]),
                             PaletteToRgb(palette[size_t(screen_.TextBg() & 15)]));
    screen_.SetCursor(1, 4);
}

void Terminal::ScrollOffRow() {
    // Repeated calls stop having any effect once the cursor reaches row 1.
    if (screen_.CursorRow() <= 1) return;
    screen_.ScrollArea(1, 1, screen_.Columns(), screen_.Rows(), +1);
    screen_.SetCursor(-1, screen_.CursorRow() - 1);
}

QImage Terminal::Compose() const {
    // ToImage returns a separate image, so painting graphics over it leaves the text layer's
    // pixels untouched.
    QImage img = screen_.Layer().ToImage();
    if (gfxLayer_.Visible) {
        QPainter p(&img);
        gfxLayer_.Paint(p, QPoint(0, 0), img.rect());
    }
    return img;
}

}  // namespace plotwyn
