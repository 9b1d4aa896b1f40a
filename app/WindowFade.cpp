/*
 * Fades the window in by raising its opacity tick by tick, or leaves it opaque where the platform
 * is not X11. At 15 ms a tick, six runs use up the wait of 90 and fifteen steps of 17 reach 255.
 */
#include "app/WindowFade.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

namespace plotwyn {

void WindowFade::Begin() {
    if (OpacitySupported()) {
        alphaBlend_ = true;
        SetAlpha(0);
    } else {
        alphaBlend_ = false;
        alphaBlendValue_ = 255;
    }
}

bool WindowFade::OpacitySupported() {
    // Only X11 takes window opacity quietly; elsewhere the window is simply shown.
    static const bool supported = QGuiApplication::platformName() == QLatin1String("xcb");
    return supported;
}

void WindowFade::SetAlpha(int value) {
    alphaBlendValue_ = std::clamp(value, 0, 255);
    if (OpacitySupported()) window_.setWindowOpacity(alphaBlendValue_ / 255.0);
}

void WindowFade::Restart() {
    fadeIn_ = true;
    fadeDelay_ = -90;
}

void WindowFade::FadeInStep(int interval) {
    if (!fadeIn_) return;
    if (fadeDelay_ < 0)
        fadeDelay_ += interval;
    else
        SetAlpha(std::min(255, alphaBlendValue_ + 17));
    // Checked during the wait too: an opacity already at 255, as Begin leaves it without X11, ends
    // the fade on the first run.
    if (alphaBlendValue_ == 255) {
        alphaBlend_ = false;
        fadeIn_ = false;
    }
}

}  // namespace plotwyn
