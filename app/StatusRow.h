#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

class QLabel;

namespace plotwyn {

struct StationStatus;

/// The row of eight small status labels over their bevel, above the terminal panel. It lies
/// at the window's top left corner, so its labels keep their window positions.
class StatusRow : public QWidget {
    Q_OBJECT
  public:
    explicit StatusRow(QWidget* parent);

    /// The strip behind the labels.
    QWidget* Bevel1 = nullptr;
    /// Last received byte, cursor row and column, last key.
    QLabel* Label1 = nullptr;
    /// Time since data was last received (since the serial thread's last pass while it stalls).
    QLabel* Label2 = nullptr;
    /// Time since data was last sent (likewise).
    QLabel* Label3 = nullptr;
    /// RxRing fill level, coloured as it grows.
    QLabel* Label4 = nullptr;
    /// The "online" lamp; it blinks yellow while received data is held.
    QLabel* Label5 = nullptr;
    /// The "logging" lamp.
    QLabel* Label6 = nullptr;
    /// Bytes of a running paste still to send.
    QLabel* Label7 = nullptr;
    /// The modem control lines while connected.
    QLabel* Label8 = nullptr;

    /// Height of one label's text.
    int32_t RowHeight() const { return rowHeight_; }

    /// The label half of the main tick: texts, colours and which labels show, from the
    /// station's status facts alone.
    void Refresh(const StationStatus& status);
    /// Shows the labels that apply: the link's times, fill and lamps only while connected (or
    /// stalled), the logging lamp while logging, the paste count while pasting; all of them
    /// under the lamp test. The last step of Refresh.
    void ShowWhatApplies(const StationStatus& status);
    /// The online lamp on each blink phase: green, or blinking yellow while `rxHold`.
    void BlinkHold(bool rxHold, int phase);

    /// Properties assigned by Refresh and BlinkHold so far (an idle terminal adds none).
    int64_t Updates() const { return updates_; }

    // Assign-if-different helpers: each returns whether it assigned anything.
    static bool SetText(QLabel* label, const QString& text);
    /// An invalid colour takes the background away.
    static bool SetBackground(QLabel* label, const QColor& colour);
    static bool SetShown(QWidget* widget, bool shown);

  private:
    void Count(bool assigned) { updates_ += assigned ? 1 : 0; }
    /// Whether `now` differs from what a label was last built from; remembers it.
    static bool Changed(int64_t& last, int64_t now) {
        if (last == now) return false;
        last = now;
        return true;
    }

    // What each text was last built from. A tick on which nothing moved formats no text and
    // compares no strings.
    static constexpr int64_t NotYet = INT64_MIN;
    int64_t label1Key_ = NotYet, label2Key_ = NotYet, label3Key_ = NotYet;
    int64_t label4Key_ = NotYet, label7Key_ = NotYet, label8Key_ = NotYet;

    int32_t rowHeight_ = 0;
    int64_t updates_ = 0;
};

}  // namespace plotwyn
