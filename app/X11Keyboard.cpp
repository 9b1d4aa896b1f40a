#include "app/X11Keyboard.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <termios.h>

namespace plotwyn {

namespace {

// Defined at the end, after the X11 headers.
bool AskCapsLock();

// Asking the X server is a round trip each time, and the main tick wants both answers 66
// times a second. While one of our windows has the keyboard, Shift and Caps Lock change only
// with a key event that passes through here, so the answers are kept until the next key or
// focus event and the server is not asked at all; while another program has the keyboard,
// changes made there are picked up within kStaleMs.
class KeyboardState : public QObject {
  public:
    KeyboardState() { qApp->installEventFilter(this); }

    void Refresh() {
        if (!changed_ && (QGuiApplication::applicationState() == Qt::ApplicationActive ||
                          asked_.elapsed() < kStaleMs))
            return;
        changed_ = false;
        asked_.start();
        caps = AskCapsLock();
        shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    }

    bool caps = false;
    bool shift = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
            case QEvent::ApplicationStateChange:
                changed_ = true;
                break;
            default:
                break;
        }
        return false;
    }

  private:
    static constexpr int64_t kStaleMs = 250;
    bool changed_ = true;
    QElapsedTimer asked_;
};

KeyboardState& Keyboard() {
    static KeyboardState* state = new KeyboardState;  // lives as long as the application
    return *state;
}

}  // namespace

bool CapsLockOn() {
    KeyboardState& k = Keyboard();
    k.Refresh();
    return k.caps;
}

bool ShiftDown() {
    KeyboardState& k = Keyboard();
    k.Refresh();
    return k.shift;
}

void WaitEnterUp() {
    const QDeadlineTimer deadline(5000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!EnterKeyDown()) break;
        QThread::msleep(1);
    } while (!deadline.hasExpired());
}

void FlushStdin() {
    (void)tcflush(0, TCIFLUSH);
}

}  // namespace plotwyn

// X11 headers define macros (None, Bool, KeyPress, FocusIn...) that clash with Qt: they come
// last, with only the code that needs them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace plotwyn {
namespace {

#if QT_CONFIG(xcb)
// The X server's connection, or null when not running on X11.
Display* X11Display() {
    static const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!onX11) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}
#endif

bool AskCapsLock() {
#if QT_CONFIG(xcb)
    Display* display = X11Display();
    if (!display) return false;
    static Atom capsAtom = XInternAtom(display, "Caps Lock", False);
    Bool state = False;
    if (!XkbGetNamedIndicator(display, capsAtom, nullptr, &state, nullptr, nullptr)) return false;
    return state != False;
#else
    return false;
#endif
}

}  // namespace

namespace {
std::function<bool()>& EnterKeyProbe() {
    static std::function<bool()> probe;
    return probe;
}
}  // namespace

void SetEnterKeyProbe(std::function<bool()> probe) {
    EnterKeyProbe() = std::move(probe);
}

bool EnterKeyDown() {
    if (const auto& probe = EnterKeyProbe()) return probe();
#if QT_CONFIG(xcb)
    Display* display = X11Display();
    if (!display) return false;
    char keys[32];
    XQueryKeymap(display, keys);
    for (KeySym sym : {KeySym(XK_Return), KeySym(XK_KP_Enter)}) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (code && (keys[code / 8] & (1 << (code % 8)))) return true;
    }
    return false;
#else
    return false;
#endif
}

}  // namespace plotwyn
