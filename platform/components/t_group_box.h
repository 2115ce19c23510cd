// The group box: a frame with its caption set into its upper edge.
#pragma once

#include <QGroupBox>

namespace platform {

class TGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit TGroupBox(QWidget* parent = nullptr) : QGroupBox(parent) { resize(130, 100); }
};

}  // namespace platform
