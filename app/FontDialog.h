#pragma once
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <functional>

#include "app/FontChoice.h"
#include "settings/GridLimits.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;

namespace plotwyn {

/// "Select Screen Font": the fixed-pitch fonts, the size in points or pixels, the cell
/// adjustments and glyph offsets, and a live preview of characters 32..255 in the cells they
/// give. Reads and writes only the FontChoice it is given, and that only on OK.
class TForm4 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm4(FontChoice& choice, QWidget* parent = nullptr);

    /// Shows a refusal; a message box unless replaced (tests replace it).
    std::function<void(const QString&)> ShowMessage;
    /// The installed font families, in the platform's order; replaceable for tests.
    std::function<QStringList()> InstalledFonts;
    /// Called with the "/ zero" choice on every preview, so the terminal's zero follows it at
    /// once; the caller puts the setting back when the dialog is cancelled.
    std::function<void(bool)> PreviewZero;

    // Dialog state.
    bool PreviewZoomed = false;
    bool PreviewUnderline = false;
    bool PreviewBold = false;
    CellCheck Limits;

    QListWidget* ListBox1 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* LabelS = nullptr;
    QSpinBox* SpinEditS = nullptr;
    QPushButton* Button5 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* LabelW = nullptr;
    QSpinBox* SpinEditW = nullptr;
    QLabel* LabelH = nullptr;
    QSpinBox* SpinEditH = nullptr;
    QLabel* LabelX = nullptr;
    QSpinBox* SpinEditX = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QLabel* LabelY = nullptr;
    QSpinBox* SpinEditY = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QLabel* LabelT = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    /// The preview, in a view that scrolls it when it does not fit the screen.
    QScrollArea* PreviewView = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QTimer* Timer1 = nullptr;

    /// The preview picture at its normal size (null before a font is selected).
    const QImage& Preview() const { return preview_; }
    /// The cell the current choices give.
    int CellWidth() const { return cellW_; }
    int CellHeight() const { return cellH_; }

    /// Builds the font list, once per opening.
    void FormActivate();
    void RenderPreview();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void CheckBox2Change();
    void CheckBox3Change();
    void CheckBox5Change();
    void Image1Click();
    void Timer1Timer();

  protected:
    void showEvent(QShowEvent* event) override;
    /// Enter presses OK, except in a spin box, where it takes the typed value (and so renders
    /// the preview).
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AddFont(const QString& family);
    void ShowCount();
    void SetBackground(QWidget* w, const QColor& colour);
    void SetEnabledControls();
    /// Sizes the preview's view: the whole preview where the screen's work area has room for
    /// it below and right of where the dialog stands, else as much as fits, with scroll bars.
    void FitPreviewView();
    void Refuse(const char* text);

    FontChoice& choice_;
    bool firstActivation_ = true;
    QImage preview_;
    QFont previewFont_;
    int cellW_ = 0, cellH_ = 0;
};

}  // namespace plotwyn
