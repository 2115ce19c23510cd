// The push button with a picture: the glyph stands left of the caption,
// the two centred together in the button and 4 pixels apart. Return and
// Enter press it when it has the focus, as Space does: once per press and
// release, however long the key is held, and never by a key whose press
// went elsewhere.
//
//   auto* scan = new TBitBtn(panel);
//   scan->setText("Scan");
//   scan->SetGlyph(QPixmap(":/pictures/check.xpm"));
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <optional>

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
  struct KeyAt {
    int key = 0;
    quint32 scanCode = 0;
    quint64 time = 0;  // ms, the window system's; 0 where the sender gave none
  };

  QPixmap glyph_;
  std::optional<KeyAt> downBy_;       // the key whose own press put the button down
  std::optional<KeyAt> lastRelease_;  // of the keys that press the button
};

}  // namespace platform
