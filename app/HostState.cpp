/*
 * Asks the system for Caps Lock and Shift and drops pending standard input; the three functions
 * keep nothing but two cached X11 values.
 */
#include "app/HostState.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <termios.h>

// X11 headers define macros (None, Bool, Status...) that clash with Qt: keep them last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace plotwyn {

bool CapsLockOn() {
#if QT_CONFIG(xcb)
    static const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!onX11) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return false;
    // Looking an atom up costs a round trip to the X server, so its number is kept after the first
    // call.
    static Atom capsAtom = XInternAtom(display, "Caps Lock", False);
    Bool state = False;
    // A keyboard without an indicator of this name counts as off.
    if (!XkbGetNamedIndicator(display, capsAtom, nullptr, &state, nullptr, nullptr)) return false;
    return state != False;
#else
    return false;
#endif
}

bool ShiftDown() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void FlushStdin() {
    (void)tcflush(0, TCIFLUSH);
}

}  // namespace plotwyn
