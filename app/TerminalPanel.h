#pragma once
#include <QFrame>
#include <QPixmap>
#include <QWidget>
#include <cstdint>

class QLabel;
class QTimer;

namespace plotwyn {

class Terminal;

/// One layer of the terminal panel as a widget: paints the layer's pixels held by the core.
class LayerImage : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Text, Graphics };
    LayerImage(Terminal& term, Kind kind, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Terminal& term_;
    Kind kind_;
};

/// A fixed picture on the panel. It paints the same whether enabled or not: it is disabled only
/// so that the mouse goes to the panel.
class PictureImage : public QWidget {
    Q_OBJECT
  public:
    PictureImage(const QPixmap& picture, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
};

/// The small BELL volume box; Tag is its remaining display time in ms.
class BellBox : public QFrame {
    Q_OBJECT
  public:
    using QFrame::QFrame;
    int32_t Tag = 0;
};

/// The terminal panel (Panel1): the text layer Image1 with the graphics layer Image2 over it,
/// and the overlays over both: the inactive-window picture, the cursor block, the BELL volume
/// box and the box that names a saved picture. The window lays the copy view over it as well.
class TerminalPanel : public QWidget {
    Q_OBJECT
  public:
    TerminalPanel(Terminal& term, QWidget* parent = nullptr);

    LayerImage* Image1 = nullptr;
    LayerImage* Image2 = nullptr;

    // The overlays, under their names.
    /// The inactive-window picture: at the top right while keys cannot reach the terminal.
    PictureImage* Image3() const { return image3_; }
    /// The cursor block over the cursor's cell; hidden until shown (ShowCursorBlock).
    QLabel* VTcursor() const { return vtCursor_; }
    /// The BELL volume box and its text.
    BellBox* Panel2() const { return panel2_; }
    QLabel* Label9() const { return label9_; }
    /// Names a saved picture at the top right until PictureBoxTimer (about 3 s) hides it.
    QLabel* PictureBox() const { return pictureBox_; }
    QTimer* PictureBoxTimer() const { return pictureBoxTimer_; }

    /// Stacks the pictures, bottom to top: the layers, Image3, the cursor block, `copyView`,
    /// the volume box and the picture box.
    void StackOverlays(QWidget* copyView);
    /// The cursor block's font and size (a cell).
    void SetCursorFont(const QFont& font, QSize cell);
    // Changes of the overlays; each returns true when it changed a widget.
    bool SetCursorColour(const QColor& colour);
    bool ShowCursorBlock(bool shown);
    bool PlaceCursorBlock(QPoint pos);
    /// Shows Image3 at the top right of the text layer, or hides it at the left.
    bool ShowInactivePicture(bool shown);
    /// Counts the volume box's time down by `interval` ms; at 0 it goes, back to the corner.
    bool VolumeBoxStep(int interval);
    /// Shows the volume box with `caption` (CR between lines) in the middle for 3 s.
    void ShowVolumeBox(const QString& caption);
    /// The volume box is counting down.
    bool VolumeBoxShown() const { return panel2_->Tag != 0; }
    /// Shows `text` in the picture box at the top right, for about 3 s.
    void ShowPictureNote(const QString& text);

    /// Sizes the panel and both layer images to the layers' bitmaps.
    void FitToLayers();
    /// After a new layout: FitToLayers, and Image3 to the new right edge.
    void FitToNewLayout();
    /// Schedules a repaint of whatever changed in either layer and shows or hides the
    /// graphics layer as the core says.
    void UpdateChanged();
    /// The main tick's repaint. While output changes the layers on every tick, the panel is
    /// repainted on every other tick (about 33 times a second, which is what the eye follows,
    /// instead of 66), and on every third while text scrolls by faster than a screenful a
    /// frame, where no line of one frame would still be there in the next; a change after three
    /// ticks without a frame shows at once, and one held back shows on a later tick. Returns false
    /// when it held the changes back. `now`: show the changes on this tick whatever the pace
    /// (a tick that waited to send and so came late).
    bool TickUpdate(bool now = false);
    /// Whether a change found on this tick would be shown at once.
    bool FrameDue() const;
    /// No frame for a while: a change now is shown at once, whatever the pace.
    bool Settled() const { return sinceShown_ >= Calm; }

  private:
    Terminal& term_;
    PictureImage* image3_ = nullptr;
    QLabel* vtCursor_ = nullptr;
    BellBox* panel2_ = nullptr;
    QLabel* label9_ = nullptr;
    QLabel* pictureBox_ = nullptr;
    QTimer* pictureBoxTimer_ = nullptr;
    // Ticks since the last shown frame, counted up to Calm.
    int sinceShown_ = Calm;
    static constexpr int Calm = 3;
    // The last shown frame had a screenful or more of text scroll by.
    bool lastFrameFast_ = false;
};

}  // namespace plotwyn
