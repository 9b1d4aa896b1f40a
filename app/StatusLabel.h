#pragma once
#include <QLabel>
#include <QRawFont>
#include <array>
#include <cstdint>

namespace plotwyn {

/// A status-row label. Its texts change many times a second (cursor position, ages, fill
/// level) and each change is a repaint, so it draws its one line of printable ASCII from glyphs
/// looked up once per font, placed where QLabel's centred layout puts them, without shaping the
/// text on every paint. Anything it cannot place that way (another alignment, a frame, a font
/// whose characters differ in width, other characters, a text wider than the label) is
/// painted by QLabel itself.
class StatusLabel : public QLabel {
  public:
    StatusLabel(const QString& text, QWidget* parent);

    /// Whether the last paint took the glyph path (for tests).
    bool LastPaintFast() const { return lastFast_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    /// Builds the glyph table for the current font; false if this font cannot take the glyph
    /// path.
    bool PrepareGlyphs();
    bool PaintFast();

    enum class Table : uint8_t { NotBuilt, Usable, Unusable };
    Table table_ = Table::NotBuilt;
    QRawFont rawFont_;
    /// Glyph of each printable ASCII character, from the space (index 0) to the tilde.
    std::array<quint32, 95> glyphs_{};
    /// Every character's advance (the same for all of them).
    qreal advance_ = 0;
    /// Ascent and full line height, as the text layout measures them.
    qreal ascent_ = 0;
    qreal lineHeight_ = 0;
    bool lastFast_ = false;
};

}  // namespace plotwyn
