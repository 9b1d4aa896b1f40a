#pragma once
#include <QObject>

class QSocketNotifier;
class QWidget;

namespace plotwyn {

/// Turns SIGINT, SIGTERM and SIGHUP into an ordinary close of the main window, so a terminal
/// stopped from its shell (Ctrl+C, kill, a closed session) saves its settings, closes the port
/// and flushes the log as it does when the window is closed. A second signal while that runs
/// ends the program at once. SIGXFSZ is ignored, so a write past a file-size limit fails like
/// one on a full disk.
///
/// From the first signal on, nobody is there to answer a box: the one open is dismissed, and
/// every box shown after it (the shutdown's own messages about the settings file) writes its
/// text to standard error and is dismissed before it appears.
class SignalEnd : public QObject {
    Q_OBJECT
  public:
    /// Made before the window, so a signal during its start-up (a box about the settings
    /// file) ends the program the same way once SetWindow gives the window.
    SignalEnd();
    explicit SignalEnd(QWidget* window);
    ~SignalEnd() override;
    SignalEnd(const SignalEnd&) = delete;
    SignalEnd& operator=(const SignalEnd&) = delete;

    /// The window a signal closes; closed at once when a signal came before it.
    void SetWindow(QWidget* window);
    /// Signals handled so far.
    int Received() const { return received_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Drain();
    void CloseWindow();

    QWidget* window_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    int received_ = 0;
};

}  // namespace plotwyn
