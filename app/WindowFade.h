#pragma once
#include <cstdint>

class QWidget;

namespace plotwyn {

/// The window's opacity (AlphaBlend, AlphaBlendValue as 0..255) and its fade-in at start: a
/// wait while FadeDelay counts up to 0, then the opacity up by 17 on each run of the tick.
class WindowFade {
  public:
    explicit WindowFade(QWidget& window) : window_(window) {}
    /// Starts fading in: from transparent where the platform has window opacity, at once
    /// (opaque, no blending) where it has not.
    void Begin();

    /// Whether window opacity is used on this platform.
    static bool OpacitySupported();

    bool AlphaBlend() const { return alphaBlend_; }
    int AlphaBlendValue() const { return alphaBlendValue_; }
    /// Sets the opacity (clamped to 0..255); the window shows it where the platform has it.
    void SetAlpha(int value);
    void SetAlphaBlend(bool on) { alphaBlend_ = on; }

    /// The fade is still running; FadeDelay counts the wait before it starts up to 0.
    bool FadeIn() const { return fadeIn_; }
    int32_t FadeDelay() const { return fadeDelay_; }
    /// Starts the fade again from its wait, or ends it where it stands.
    void Restart();
    void Stop() { fadeIn_ = false; }
    /// One run of the tick, `interval` ms after the last one.
    void FadeInStep(int interval);

  private:
    QWidget& window_;
    bool alphaBlend_ = false;
    int alphaBlendValue_ = 255;
    bool fadeIn_ = true;
    int32_t fadeDelay_ = -90;
};

}  // namespace plotwyn
