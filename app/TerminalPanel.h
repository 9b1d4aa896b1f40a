#pragma once
#include <QPixmap>
#include <QWidget>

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

/// The terminal panel (Panel1): the text layer Image1 with the graphics layer Image2 over it.
/// The window stacks the rest of its pictures (Image3, the cursor, the copy view, the bell
/// box) on this panel as well.
class TerminalPanel : public QWidget {
    Q_OBJECT
  public:
    TerminalPanel(Terminal& term, QWidget* parent = nullptr);

    LayerImage* Image1 = nullptr;
    LayerImage* Image2 = nullptr;

    /// Sizes the panel and both layer images to the layers' bitmaps.
    void FitToLayers();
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
    // Ticks since the last shown frame, counted up to Calm.
    int sinceShown_ = Calm;
    static constexpr int Calm = 3;
    // The last shown frame had a screenful or more of text scroll by.
    bool lastFrameFast_ = false;
};

}  // namespace plotwyn
