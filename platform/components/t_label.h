// The label: static text that keeps its size whatever its text; it breaks
// lines only when word wrap is on.
#pragma once

#include <QLabel>

namespace platform {

class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent = nullptr) : QLabel(parent) { resize(100, 20); }
};

}  // namespace platform
