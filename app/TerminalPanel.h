#pragma once
#include <QWidget>

namespace plotwyn {

class Terminal;

/// Shows the terminal's text layer with the graphics layer over it.
class TerminalPanel : public QWidget {
    Q_OBJECT
public:
    TerminalPanel(Terminal& term, QWidget* parent = nullptr);
    /// Schedules a repaint of whatever changed in either layer.
    void UpdateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Terminal& term_;
};

}  // namespace plotwyn
