// The push button with a picture: the glyph stands left of the caption,
// the two centred together and 4 pixels apart (the style's own label
// layout for a button with an icon).
#pragma once

#include <QPixmap>
#include <QPushButton>

namespace platform {

class TBitBtn : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QPixmap Glyph READ Glyph WRITE SetGlyph)

 public:
  explicit TBitBtn(QWidget* parent = nullptr) : QPushButton(parent) { resize(100, 30); }

  [[nodiscard]] QPixmap Glyph() const { return glyph_; }
  // Shows `glyph` at its own size.
  void SetGlyph(const QPixmap& glyph) {
    glyph_ = glyph;
    setIcon(QIcon(glyph));
    setIconSize(glyph.size());
  }

 private:
  QPixmap glyph_;
};

}  // namespace platform
