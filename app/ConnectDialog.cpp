/*
 * Lets the user pick a serial port, a rate and the line settings, and writes them into the
 * DialogSelection it was given. The constructor fills the boxes from the port discovery and the
 * earlier selection. Line settings go into the selection as soon as they are picked from the menu
 * on Label3, while port and rate are stored only by OK. Enter in either box takes the same path as
 * the OK button, through the event filter. With Ctrl held, OK first polls the device path and
 * shows a countdown in Label3, handling events meanwhile.
 */
#include "app/ConnectDialog.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "station/Station.h"

namespace plotwyn {

// The entries are compared as text with QString::number of the saved rate, so they must be plain
// digits. "38400" has to stay in the list, because the constructor falls back to it.
const QStringList TForm3::Rates = {
    "50",      "75",      "110",     "134",     "150",     "200",     "300",     "600",
    "1200",    "1800",    "2400",    "4800",    "9600",    "19200",   "38400",   "57600",
    "115200",  "230400",  "460800",  "500000",  "576000",  "921600",  "1000000", "1152000",
    "1500000", "2000000", "2500000", "3000000", "3500000", "4000000",
};

namespace {

// Replaces the list and selects its first entry. Clearing also empties the edit field, so a caller
// that wants to keep the current text must read it first and select it again afterwards.
void FillPorts(QComboBox* box, const PortDiscovery& discovery) {
    box->clear();
    for (const auto& p : discovery.ListSerialPorts()) {
        box->addItem(QString::fromStdString(p));
        // What the adapter is goes in the tooltip only: the item text is the port OK opens.
        const std::string what = p == NoPortsFound ? std::string() : discovery.Describe(p);
        if (!what.empty())
            box->setItemData(box->count() - 1, QString::fromStdString(what), Qt::ToolTipRole);
    }
    box->setCurrentIndex(0);
}

// The last item equal to `text`, or -1.
int LastMatch(const QComboBox* box, const QString& text) {
    int found = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i) == text) found = i;
    }
    return found;
}

}  // namespace

// The hook has to run before the base call, so that the list opens with the refreshed ports.
void PortComboBox::showPopup() {
    if (BeforeDropDown) BeforeDropDown();
    QComboBox::showPopup();
}

// Keeps references to the selection and the discovery, so both must outlive the dialog. The boxes
// are filled near the end, once the widgets exist, and the earlier selection is applied after
// that.
TForm3::TForm3(DialogSelection& selection, const PortDiscovery& discovery, QWidget* parent)
    : QDialog(parent), selection_(selection), discovery_(discovery) {
    setWindowTitle("Connect . . .");
    // Combines the modifiers known from events already handled with the state of the keyboard at
    // this moment, so Ctrl counts if either one shows it.
    CtrlHeld = [] {
        return ((QApplication::keyboardModifiers() | QApplication::queryKeyboardModifiers()) &
                Qt::ControlModifier) != 0;
    };
    PathExists = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    };
    Sleep = [](int64_t ms) { SleepMs(ms); };

    Label1 = new QLabel("Serial port:", this);
    Label2 = new QLabel("Baud rate:", this);
    Label3 = new QLabel(this);
    ComboBox1 = new PortComboBox(this);
    ComboBox2 = new QComboBox(this);
    CheckBox1 = new QCheckBox("edit", this);
    Button1 = new QPushButton("Cancel", this);
    Button2 = new QPushButton("OK", this);

    // The port box is always an edit field so a typed path can be kept; "edit" decides whether
    // typing is allowed at all.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->lineEdit()->setReadOnly(true);
    ComboBox1->setMinimumContentsLength(18);
    ComboBox1->BeforeDropDown = [this] { ComboBox1DropDown(); };
    // Any rate can be typed as well as chosen: adapters run many between the listed ones, and
    // whether this one runs it is for its driver to say.
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->setValidator(new QIntValidator(MinRate, MaxRate, ComboBox2));
    for (QWidget* w :
         {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(ComboBox1->lineEdit()),
          static_cast<QWidget*>(ComboBox2), static_cast<QWidget*>(ComboBox2->lineEdit())}) {
        w->setContextMenuPolicy(Qt::NoContextMenu);
        // Both the box and its line edit are watched, since a key press can be delivered to either
        // of them.
        w->installEventFilter(this);
    }
    for (QWidget* w : {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(Button1),
                       static_cast<QWidget*>(Button2)}) {
        // Clicking these leaves the focus in the boxes, whose key presses pass through
        // eventFilter.
        w->setFocusPolicy(Qt::NoFocus);
    }
    // Enter is handled in eventFilter, so neither button may become the dialog's automatic
    // default.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        ComboBox1->lineEdit()->setReadOnly(!on);
        // Typing goes to the port box from here on, not to whichever box had the focus.
        if (on) ComboBox1->setFocus(Qt::OtherFocusReason);
    });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    PopupMenu1 = new QMenu(this);
    QMenu* dataBits = PopupMenu1->addMenu("Data Bits");
    for (int i = 0; i < 4; ++i) {
        // Runs from '5' to '8'. The lambda copies the character, as the loop variable is gone by
        // the time the item is clicked.
        const char digit = char('5' + i);
        DataBitsItem[i] = dataBits->addAction(QString(QChar(digit)));
        connect(DataBitsItem[i], &QAction::triggered, this,
                [this, digit] { SetLineChar(0, digit); });
    }
    QMenu* parity = PopupMenu1->addMenu("Parity");
    const char* parityNames[3] = {"none", "odd", "even"};
    for (int i = 0; i < 3; ++i) {
        // The letters stand in the order of parityNames: N for none, O for odd, E for even.
        const char letter = "NOE"[i];
        ParityItem[i] = parity->addAction(parityNames[i]);
        connect(ParityItem[i], &QAction::triggered, this,
                [this, letter] { SetLineChar(2, letter); });
    }
    QMenu* stopBits = PopupMenu1->addMenu("Stop Bits");
    for (int i = 0; i < 2; ++i) {
        const char digit = char('1' + i);
        StopBitsItem[i] = stopBits->addAction(QString(QChar(digit)));
        connect(StopBitsItem[i], &QAction::triggered, this,
                [this, digit] { SetLineChar(4, digit); });
    }
    ResetItem = PopupMenu1->addAction("Reset");
    connect(ResetItem, &QAction::triggered, this, [this] {
        selection_.DialogLine = "8-N-1";
        ShowLine();
    });
    // Only 7 and 8 data bits are offered.
    DataBitsItem[0]->setVisible(false);
    DataBitsItem[1]->setVisible(false);
    Label3->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Label3, &QLabel::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Label3->mapToGlobal(pos)); });

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(CheckBox1, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(ComboBox2, 1, 1);
    grid->addWidget(Label3, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 2, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    FillPorts(ComboBox1, discovery_);
    ComboBox2->addItems(Rates);
    const int port = LastMatch(ComboBox1, QString::fromStdString(selection_.DialogPort));
    // A remembered port that is still listed keeps its line settings. If it is not listed, the
    // first port stays selected and the line returns to "8-N-1", unless KeepLine is set.
    if (port >= 0) {
        ComboBox1->setCurrentIndex(port);
    } else if (!selection_.KeepLine) {
        selection_.DialogLine = "8-N-1";
    }
    const int rate = LastMatch(ComboBox2, QString::number(selection_.DialogBaud));
    // Select first, then set the text, because selecting an entry overwrites the edit field. A
    // saved 250000 is not listed, so 38400 is selected and then replaced by the text "250000" if
    // that rate is usable.
    ComboBox2->setCurrentIndex(rate >= 0 ? rate : int(Rates.indexOf("38400")));
    // A rate that is not in the list was typed here before.
    if (rate < 0 && IsUsableRate(selection_.DialogBaud))
        ComboBox2->setEditText(QString::number(selection_.DialogBaud));
    ShowLine();
    ComboBox1->setFocus();
}

// The line is five characters, such as "8-N-1", with data bits at index 0, parity at 2 and stop
// bits at 4. Choosing even parity turns it into "8-E-1".
void TForm3::SetLineChar(int index, char c) {
    std::string& line = selection_.DialogLine;
    // A text of any other length is replaced first, so the index is always inside the string.
    if (line.size() != 5) line = "8-N-1";
    line[size_t(index)] = c;
    ShowLine();
}

void TForm3::ShowLine() {
    Label3->setText(QString::fromStdString(selection_.DialogLine));
}

void TForm3::ComboBox1DropDown() {
    const QString remembered = ComboBox1->currentText();
    FillPorts(ComboBox1, discovery_);
    const int i = LastMatch(ComboBox1, remembered);
    // If the remembered text is not in the new list, the first entry chosen by FillPorts stays.
    if (i >= 0) ComboBox1->setCurrentIndex(i);
}

void TForm3::Button1Click() {
    done(2);
}

// Polls about every 10 ms until the path's presence differs from `present` or the deadline, an
// absolute TickCount value, is reached. It does not report which one ended the wait. Label3 shows
// the time left, for example "0850ms".
void TForm3::WaitWhile(bool present, int64_t deadline) {
    while (PathExists(selection_.DialogPort) == present && TickCount() < deadline) {
        Label3->setText(QString::asprintf("%04dms", int(deadline - TickCount())));
        // Keeps the countdown painted, but also delivers key presses, so Button2Click can be
        // entered again from here.
        QApplication::processEvents();
        Sleep(10);
    }
}

void TForm3::Button2Click() {
    // Disabling the buttons does not stop Enter, which arrives through eventFilter during the
    // wait; this flag does.
    if (waiting_) return;
    // The placeholder is not a port, so OK then closes with the cancel result and leaves the
    // stored port and rate alone.
    if (ComboBox1->currentText() == NoPortsFound) {
        done(2);
        return;
    }
    // A typed rate the validator could not finish (empty, or below the lowest): the user is
    // asked to finish it rather than given another rate.
    int32_t baud = 0;
    if (!ParseRate(ComboBox2->currentText().trimmed().toStdString(), baud)) {
        QApplication::beep();
        ComboBox2->setFocus(Qt::OtherFocusReason);
        ComboBox2->lineEdit()->selectAll();
        return;
    }
    // Must be stored before the wait, because WaitWhile polls DialogPort.
    selection_.DialogPort = ComboBox1->currentText().trimmed().toStdString();
    selection_.DialogBaud = baud;

    if (CtrlHeld()) {
        // Wait for the board to drop off the bus and come back (a reset), then connect.
        waiting_ = true;
        Button1->setEnabled(false);
        Button2->setEnabled(false);
        // Both waits share this one deadline. If the device takes 3000 ms to vanish, about 6999 ms
        // remain for its return. When time runs out the dialog still closes with result 1.
        const int64_t deadline = TickCount() + 9999;
        Label3->setStyleSheet("color: #800000;");
        WaitWhile(true, deadline);
        Label3->setStyleSheet("color: #008000;");
        WaitWhile(false, deadline);
        Sleep(100);
        waiting_ = false;
    }
    done(1);
}

// Handles key presses of the two boxes; returning true uses the key up. Enter means OK in both.
// The rate box gets its other keys, and so does the port box while "edit" is checked.
bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Button2Click();
        return true;
    }
    const bool portBox = watched == ComboBox1 || watched == ComboBox1->lineEdit();
    if (portBox && CheckBox1->isChecked()) return false;
    if (watched == ComboBox2 || watched == ComboBox2->lineEdit()) return false;
    // With "edit" off, the port box still gets the keys that move the focus or step through the
    // ports; the rest, letters included, stop here.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down) {
        return false;
    }
    return true;
}

}  // namespace plotwyn
