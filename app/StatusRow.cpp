/*
 * Builds a strip of eight labels from a fixed table and keeps them in step with the station's
 * status while doing little work per tick. Refresh reduces the inputs of a changing text to an
 * integer key and formats only when the key has moved; the setters then skip assignments that
 * would change nothing, and Count tallies the rest. Visibility is settled last, from the same
 * status. The online lamp's colour is left to BlinkHold, which has to be called separately.
 */
#include "app/StatusRow.h"

#include <QFontMetrics>
#include <QLabel>
#include <mutex>

#include "app/StatusLabel.h"
#include "app/StatusText.h"
#include "station/Station.h"

namespace plotwyn {

namespace {

// The last label ends at 532 + 105 + 4 = 641, inside this width.
constexpr int StatusSpacerWidth = 648;

struct StatusLabelLayout {
    const char* Name;
    int X;
    int Width;
    const char* Caption;
    const char* Hint;
};

// Where each label sits and what it starts with; the layout nudges every label 4 right and
// 2 down onto the bevel.
constexpr StatusLabelLayout StatusLabels[8] = {
    {"Label1", 0, 161, "00 row=01 col=01 key=00", nullptr},
    {"Label2", 173, 35, "00000", " time since last Rx "},
    {"Label3", 220, 35, "00000", " time since last Tx "},
    {"Label4", 268, 35, "NN%", " Rx buffer usage "},
    {"Label5", 310, 65, "online", nullptr},
    {"Label6", 382, 65, "logging", nullptr},
    {"Label7", 454, 65, "[000000]", " size of paste buffer "},
    {"Label8", 532, 105, "dtr rts cts dsr", nullptr},
};

void Fill(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace

StatusRow::StatusRow(QWidget* parent) : QWidget(parent) {
    setObjectName("StatusRow");
    Bevel1 = new QWidget(this);
    Bevel1->setObjectName("Bevel1");
    QFont statusFont(QStringLiteral("Monospace"));
    statusFont.setPixelSize(11);
    QLabel** labels[8] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8};
    for (int i = 0; i < 8; ++i) {
        const StatusLabelLayout& layout = StatusLabels[i];
        auto* label = new StatusLabel(QString::fromLatin1(layout.Caption), this);
        label->setObjectName(layout.Name);
        label->setFont(statusFont);
        label->setAlignment(Qt::AlignCenter);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(pal);
        if (layout.Hint) label->setToolTip(QString::fromLatin1(layout.Hint));
        label->setGeometry(layout.X, 0, layout.Width, 14);
        *labels[i] = label;
    }
    Fill(Label4, ClGray);
    Fill(Label5, ClLime);
    Fill(Label6, ClYellow);
    Fill(Label7, ClAqua);

    rowHeight_ = QFontMetrics(statusFont).height();
    // Leaves two pixels above and two below the labels: a text height of 13 gives a strip of 17.
    setGeometry(0, 0, StatusSpacerWidth, rowHeight_ + 4);
    Bevel1->setGeometry(0, 0, StatusSpacerWidth, rowHeight_ + 4);
    Bevel1->lower();
    // Fixed sizes: a new text then asks for no layout pass, only the label's repaint.
    for (QLabel** label : labels) {
        (*label)->setFixedSize((*label)->width(), rowHeight_);
        (*label)->move((*label)->x() + 4, (*label)->y() + 2);
    }
}

bool StatusRow::SetText(QLabel* label, const QString& text) {
    if (label->text() == text) return false;
    label->setText(text);
    return true;
}

bool StatusRow::SetBackground(QLabel* label, const QColor& colour) {
    // A label that is not filled counts as having no colour, although its palette may still hold
    // the last one; otherwise asking for that colour again would be taken as already done.
    const QColor current =
        label->autoFillBackground() ? label->palette().color(QPalette::Window) : QColor();
    if (current == colour) return false;
    if (colour.isValid())
        Fill(label, colour);
    else
        label->setAutoFillBackground(false);
    return true;
}

bool StatusRow::SetShown(QWidget* widget, bool shown) {
    // isHidden reflects the widget's own setting; isVisible would also be false while the window
    // is not shown, and each tick would assign again.
    if (widget->isHidden() != shown) return false;
    widget->setVisible(shown);
    return true;
}

// While data is held, odd phases are green and even ones yellow.
void StatusRow::BlinkHold(bool rxHold, int phase) {
    Count(SetBackground(Label5, (!rxHold || (phase & 1)) ? ClLime : ClYellow));
}

void StatusRow::Refresh(const StationStatus& s) {
    // Byte, key, row and column start at bits 0, 8, 16 and 32. The casts to uint16_t keep a
    // negative row or column from spreading over its neighbours. Byte 1B, key 0D, row 3 and column
    // 12 give 0xC00030D1B.
    if (Changed(label1Key_, int64_t(s.LastChar) | int64_t(s.LastKey) << 8 |
                                int64_t(uint16_t(s.CursorRow)) << 16 |
                                int64_t(uint16_t(s.CursorCol)) << 32))
        Count(SetText(Label1, Label1Text(s.LastChar, s.CursorRow, s.CursorCol, s.LastKey)));

    if (Changed(label2Key_, AgeShown(s.RxAgeMs))) Count(SetText(Label2, AgeText(s.RxAgeMs)));
    // Stays outside the key test, because a stall can begin or end while the shown age remains the
    // same.
    Count(SetBackground(Label2, s.Stalled ? (s.InRead ? ClYellow : ClLime) : ClNone));
    if (Changed(label3Key_, AgeShown(s.TxAgeMs))) Count(SetText(Label3, AgeText(s.TxAgeMs)));
    Count(SetBackground(Label3, s.Stalled ? (s.InWrite ? ClYellow : ClLime) : ClNone));

    if (Changed(label4Key_, s.RxFill)) {
        Count(SetText(Label4, RxUsageText(s.RxFill)));
        Count(SetBackground(Label4, RxUsageColour(s.RxFill)));
    }

    if (Changed(label7Key_, int64_t(s.PastePos) << 32 | uint32_t(s.PasteLength))) {
        // Different counts can show the same text; the colour follows only a new text.
        if (SetText(Label7, PasteCountText(s.PastePos, s.PasteLength))) {
            Count(true);
            // EscAgeMs is not part of the key, so its passing 500 shows only with the next new
            // count.
            Count(SetBackground(Label7, s.EscAgeMs > 500 ? ClLime : ClAqua));
        }
    }

    // The key -1 marks a failed read and -2 the offline text, which keeps both apart from the bits
    // of a good read.
    if (s.Online) {
        if (Changed(label8Key_, s.ModemRead ? s.ModemBits : -1))
            Count(SetText(Label8, s.ModemRead ? ModemLinesText(s.ModemBits)
                                              : QString::fromLatin1(ModemLinesFailed)));
    } else if (Changed(label8Key_, -2)) {
        Count(SetText(Label8, QString::fromLatin1(LampTestText)));
    }

    ShowWhatApplies(s);
}

void StatusRow::ShowWhatApplies(const StationStatus& s) {
    const bool lampTest = s.LampTest;
    Count(SetShown(Label1, true));
    Count(SetShown(Label2, s.Online || s.Stalled || lampTest));
    Count(SetShown(Label3, s.Online || s.Stalled || lampTest));
    Count(SetShown(Label4, s.Online || lampTest));
    Count(SetShown(Label5, s.Online || lampTest));
    Count(SetShown(Label8, s.Online || lampTest));
    Count(SetShown(Label6, s.LogActive || lampTest));
    // At position 0 the text is 000000, so that text is seen only under the lamp test.
    Count(SetShown(Label7, s.PastePos != 0 || lampTest));
}

}  // namespace plotwyn
