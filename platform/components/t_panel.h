// The panel: a plain container with a lowered bevel of 2 pixels (upper and
// left edges in the shadow colour, lower and right in the highlight colour),
// which is what Qt's sunken panel frame draws.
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
    setAutoFillBackground(true);
    resize(100, 100);
  }
};

}  // namespace platform
