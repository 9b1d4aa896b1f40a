#include "terminal/Terminal.h"

#include <QPainter>

#include "link/Link.h"

namespace plotwyn {

Terminal::Terminal(TerminalHooks& hooks_)
    : link(hooks_.ReplyLink()),
      hooks(hooks_),
      screen(hooks_),
      esc(screen, hooks_),
      gfx(gfxLayer, hooks_) {
    gfxLayer.Resize(screen.Layer().Width(), screen.Layer().Height());
}

void Terminal::ApplyLayout(const ScreenFont& font, int32_t columns, int32_t rows) {
    const QSize cell = MeasureCell(font);
    screen.Layer().SetPlacement(font);
    screen.SetGeometry(columns, rows, cell.width(), cell.height());
    gfxLayer.Resize(screen.Layer().Width(), screen.Layer().Height());
}

void Terminal::SetSlashedZero(bool on) {
    CharMapTable map = screen.Layer().CharMap();
    map[0x30] = on ? char16_t(0x00D8) : char16_t(0x30);
    screen.Layer().SetCharMap(map);
}

void Terminal::ResetTerminal() {
    if (hooks.LogActive()) hooks.StopLogging();
    link.FlushRings();
    hooks.CancelPaste();
    screen.ResetScreenState();
    gfxLayer.GfxInk(255, 0, 0, 1);
    esc.ClearMouseMode();
    screen.ClearArea(1, 1, screen.Columns(), screen.Rows());
    screen.ClearHistory();
    gfxLayer.ClearLayer();
    screen.SetCursor(1, 1);
}

QImage Terminal::Compose() const {
    QImage img = screen.Layer().ToImage();
    if (gfxLayer.Visible) {
        QPainter p(&img);
        gfxLayer.Paint(p, QPoint(0, 0), img.rect());
    }
    return img;
}

}  // namespace plotwyn
