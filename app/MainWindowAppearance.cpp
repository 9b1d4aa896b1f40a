// The main window's appearance commands: screen font, screen size and palette editor, and the
// new layout they lead to.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "app/FontDialog.h"
#include "app/X11Keyboard.h"
#include "app/MainWindow.h"
#include "app/PaletteDialog.h"
#include "app/SizeDialog.h"
#include "app/TerminalPanel.h"
#include "settings/FontPreview.h"
#include "settings/PaletteRules.h"

namespace plotwyn {

GridMax TForm1::GridMaxForWindow() const {
    QScreen* s = screen();
    if (!s) s = QGuiApplication::primaryScreen();
    QSize work = s ? s->availableGeometry().size() : QSize(1 << 20, 1 << 20);
    if (workAreaSize_) work = *workAreaSize_;
    // The window manager's frame: how far the outer corner lies above and left of the client.
    const QPoint outer = mapFromGlobal(frameGeometry().topLeft());
    return GridMaxFor(work, -outer.x(), -outer.y(), size(),
                      QSize(Sess->Term().TextScreen().Layer().Width(),
                            Sess->Term().TextScreen().Layer().Height()));
}

void TForm1::MenuItem5ABClick(const QObject* sender) {
    WaitEnterUp();
    const QString name = sender ? sender->objectName() : QString();
    std::unique_ptr<QDialog> dialog;
    if (name == QLatin1String("MenuItem5A")) {
        auto form = std::make_unique<TForm4>(fontChoice_, this);
        // The terminal's zero follows the "/ zero" box while the dialog is open.
        form->PreviewZero = [this](bool on) { Sess->Term().SetSlashedZero(on); };
        form->ShowMessage = [this](const QString& text) { Message(text.toStdString()); };
        dialog = std::move(form);
    } else if (name == QLatin1String("MenuItem5B")) {
        auto form = std::make_unique<TForm5>(sizeChoice_, this);
        form->ShowMessage = [this](const QString& text) { Message(text.toStdString()); };
        dialog = std::move(form);
    } else {
        Message("Invalid caller to MenuItem5Click");
        return;
    }
    FillLayoutChoices();

    // No error box may pop up over the dialog; received bytes are still taken in meanwhile.
    const bool timer4 = Timer4()->isActive();
    Timer4()->stop();
    const int result = dialogs_.Run(*dialog);
    if (timer4) Timer4()->start();
    dialog.reset();

    if (result == ResultOk)
        RelayoutScreen();
    else
        // Nothing the user cancelled stays on the screen: the zero as the setting has it.
        Sess->Term().SetSlashedZero(Sess->SlashedZero());
}

void TForm1::MenuItem8Click() {
    WaitEnterUp();
    const PaletteTable ResetColours = DefaultPalette;
    PaletteTable EditColours = Sess->Term().TextScreen().Palette();
    // The editor shows the colours as the files hold them, without the black/white swap.
    if (Sess->Config().SwapBlackWhite) InvertBlackWhite(EditColours);
    int result;
    {
        TForm2 form(EditColours, ResetColours, this);
        result = dialogs_.Run(form);
    }
    if (result != QDialog::Accepted) return;
    if (Sess->Config().SwapBlackWhite) InvertBlackWhite(EditColours);
    Sess->Term().SetPalette(EditColours);
    // The frame takes the new colour 0; text already on the screen keeps its colours.
    QPalette pal = Shape1()->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(PaletteToRgb(EditColours[0])));
    Shape1()->setPalette(pal);
    Shape1()->update();
}

void TForm1::FillLayoutChoices() {
    const Screen& scr = Sess->Term().TextScreen();
    const ScreenFont& font = Sess->CurrentFont();
    const FontUnits units = UnitsOf(font.Font);
    fontChoice_.FontName = font.Font.family();
    fontChoice_.FontHeight = units.Height;
    fontChoice_.FontSize = units.Size;
    static_cast<CellPlacement&>(fontChoice_) = font;
    fontChoice_.SlashedZero = Sess->SlashedZero();
    const GridMax grid = GridMaxForWindow();
    fontChoice_.MaxCellWidth = grid.Width / std::max(1, scr.Columns());
    fontChoice_.MaxCellHeight = grid.Height / std::max(1, scr.Rows());
    sizeChoice_ = plotwyn::SizeChoice{};
    sizeChoice_.CellWidth = scr.CellWidth();
    sizeChoice_.CellHeight = scr.CellHeight();
    sizeChoice_.MaxWidth = grid.Width;
    sizeChoice_.MaxHeight = grid.Height;
    sizeChoice_.Columns = scr.Columns();
    sizeChoice_.Rows = scr.Rows();
}

void TForm1::RelayoutScreen() {
    Terminal& term = Sess->Term();
    const Screen& scr = term.TextScreen();
    ScreenFont font = Sess->CurrentFont();
    const int32_t columns = std::clamp(sizeChoice_.Columns, 1, MaxColumns);
    const int32_t rows = std::clamp(sizeChoice_.Rows, 1, MaxRows);

    font.Font.setFamily(fontChoice_.FontName);
    if (fontChoice_.FontHeight >= fontChoice_.FontSize)
        font.Font.setPixelSize(std::max(1, fontChoice_.FontHeight));
    else
        font.Font.setPointSize(std::max(1, fontChoice_.FontSize));
    static_cast<CellPlacement&>(font) = fontChoice_;
    Sess->SetCurrentFont(font);
    Sess->SetSlashedZero(fontChoice_.SlashedZero);
    term.SetSlashedZero(Sess->SlashedZero());

    const QSize cell = MeasureCell(font);
    Panel1()->SetCursorFont(font.Font, cell);

    const int newWidth = width() - scr.Layer().Width() + cell.width() * columns;
    const int newHeight = height() - scr.Layer().Height() + cell.height() * rows;

    Timer1()->stop();
    Timer3()->stop();
    Timer4()->stop();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    // The layer draws plain glyphs; styles come from the cell attributes.
    ScreenFont layerFont = font;
    layerFont.Font.setBold(false);
    layerFont.Font.setItalic(false);
    layerFont.Font.setUnderline(false);
    layerFont.Font.setStrikeOut(false);
    term.ApplyLayout(layerFont, columns, rows);
    const int w = scr.Layer().Width();
    const int h = scr.Layer().Height();
    Shape1()->resize(w + 8, h + 8);
    Panel1()->FitToNewLayout();

    setFixedSize(newWidth, newHeight);

    Timer1()->start();
    Timer3()->start();
    Timer4()->start();

    term.ResetTerminal();
    Panel1()->UpdateChanged();
}

}  // namespace plotwyn
