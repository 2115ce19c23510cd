// The panel: a plain container with a lowered bevel of 2 pixels (upper and
// left edges in the shadow colour, lower and right in the highlight colour),
// which is what Qt's sunken panel frame draws. Its face is the window's
// own background: a panel filling it again hides the window under Wayland
// with client-side decorations, where only the title bar and a focused
// control were drawn.
//
//   auto* panel = new TPanel(form);  // 100 x 100 until given a size
#pragma once

#include <QFrame>

namespace platform {

class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent = nullptr) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    resize(100, 100);
  }
};

}  // namespace platform
