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
class SignalEnd : public QObject {
    Q_OBJECT
  public:
    explicit SignalEnd(QWidget* window);
    ~SignalEnd() override;
    SignalEnd(const SignalEnd&) = delete;
    SignalEnd& operator=(const SignalEnd&) = delete;

    /// Signals handled so far.
    int Received() const { return received_; }

  private:
    void Drain();

    QWidget* window_;
    QSocketNotifier* notifier_ = nullptr;
    int received_ = 0;
};

}  // namespace plotwyn
