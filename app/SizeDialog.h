#pragma once
#include <QDialog>
#include <functional>

#include "app/SizeChoice.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace plotwyn {

/// Dialog results beyond accept and reject: OK pressed with nothing changed.
enum DialogResult {
    ResultCancel = QDialog::Rejected,
    ResultOk = QDialog::Accepted,
    ResultClose = 2
};

/// "Select Screen Size": columns and rows within the record's limits, checked against the
/// monitor. Works only on the SizeChoice it is given.
class TForm5 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm5(SizeChoice& choice, QWidget* parent = nullptr);

    /// Shows a refusal; a message box unless replaced (tests replace it).
    std::function<void(const QString&)> ShowMessage;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QSpinBox* SpinEdit2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

    /// Loads the spin edits from the record, once per opening.
    void FormActivate();
    void Button1Click();
    void Button2Click();
    void Button3Click();

  protected:
    void showEvent(QShowEvent* event) override;
    /// Enter presses OK, except in a spin box, where it takes the typed value.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    SizeChoice& choice_;
    bool firstActivation_ = true;
};

}  // namespace plotwyn
