#pragma once
#include <QComboBox>
#include <QDialog>
#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace plotwyn {

class PortDiscovery;
struct DialogSelection;

/// A combo box that announces when its list is about to drop down.
class PortComboBox : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
    /// Runs before the list opens.
    std::function<void()> BeforeDropDown;
    void showPopup() override;
};

/// The connect dialog: serial port, baud rate and line settings. Closes with result 1 for OK
/// (the selection then holds what to open) and 2 for cancel.
class TForm3 : public QDialog {
    Q_OBJECT
  public:
    /// The rates offered, slowest first.
    static const QStringList Rates;

    TForm3(DialogSelection& selection, const PortDiscovery& discovery, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    PortComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QCheckBox* CheckBox1;
    QPushButton* Button1;
    QPushButton* Button2;
    QMenu* PopupMenu1;
    /// Line-settings menu items: data bits 5..8, parity none/odd/even, stop bits 1/2, reset.
    QAction* DataBitsItem[4];
    QAction* ParityItem[3];
    QAction* StopBitsItem[2];
    QAction* ResetItem;

    /// Whether Ctrl is held at the moment OK is chosen.
    std::function<bool()> CtrlHeld;
    /// Whether a device path names a file (links followed).
    std::function<bool(const std::string& path)> PathExists;
    /// Pause between countdown updates of the Ctrl+OK wait, and after it.
    std::function<void(int64_t ms)> Sleep;

    /// OK: takes the selection (with Ctrl held, first waits for the device to go and return).
    void Button2Click();
    /// Cancel.
    void Button1Click();
    /// Rebuilds the port list, keeping the chosen port when it is still there.
    void ComboBox1DropDown();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetLineChar(int index, char c);
    void ShowLine();
    void WaitWhile(bool present, int64_t deadline);

    DialogSelection& selection_;
    const PortDiscovery& discovery_;
    bool waiting_ = false;
};

}  // namespace plotwyn
