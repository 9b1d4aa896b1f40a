#pragma once
#include <QDialog>
#include <array>
#include <functional>

#include "terminal/Screen.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace plotwyn {

/// "Palette Editor": the 16 colours as swatches; the selected one is edited through its red,
/// green and blue. Reads and writes only the two tables it is given: "Save" copies the
/// swatches into `editColours`, "Cancel" leaves it alone.
class TForm2 : public QDialog {
    Q_OBJECT
  public:
    TForm2(PaletteTable& editColours, const PaletteTable& resetColours, QWidget* parent = nullptr);

    /// Whether Ctrl is held (the reset buttons then give random colours); replaceable for tests.
    std::function<bool()> CtrlHeld;
    /// A random colour component 0..255; replaceable for tests.
    std::function<int()> RandomComponent;

    std::array<QLabel*, 16> Swatches{};
    QSpinBox* SpinEdit1 = nullptr;   // red
    QSpinBox* SpinEdit2 = nullptr;   // green
    QSpinBox* SpinEdit3 = nullptr;   // blue
    QPushButton* Button1 = nullptr;  // "Reset ONE"
    QPushButton* Button2 = nullptr;  // "Reset ALL"
    QPushButton* Button3 = nullptr;  // "Save"
    QPushButton* Button4 = nullptr;  // "Cancel"

    /// The swatch being edited; -1 while the spin edits are loaded from a swatch.
    int SelectedSwatch = -1;

    /// The colour a swatch shows now.
    uint32_t SwatchColour(int index) const { return colours_[size_t(index & 15)]; }

    void PALnClick(int index);
    void SpinEditChange();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Enter saves, except in a spin box, where it takes the typed value.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void SetSwatch(int index, uint32_t colour);
    void LoadSpinEdits(uint32_t colour);
    void SetCaptionStyles(int selected);

    PaletteTable& editColours_;
    const PaletteTable& resetColours_;
    PaletteTable colours_{};
};

}  // namespace plotwyn
