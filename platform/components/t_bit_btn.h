// The push button with a picture: the glyph stands left of the caption,
// the two centred together in the button and 4 pixels apart. Return and
// Enter press it when it has the focus, as Space does: once per press and
// release, however long the key is held.
//
//   auto* scan = new TBitBtn(panel);
//   scan->setText("Scan");
//   scan->SetGlyph(QPixmap(":/pictures/check.xpm"));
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
    update();
  }

 protected:
  // The style draws the bevel and the focus frame; glyph and caption are
  // placed here, because styles space and centre a button's icon each in
  // their own way.
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QPixmap glyph_;
};

}  // namespace platform
