// The check box: Qt's, at the kind's default size, answering a click
// anywhere in its row. Its state and enabling are Qt's own (isChecked,
// setChecked, isEnabled, setEnabled).
#pragma once

#include <QCheckBox>

namespace platform {

class TCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) { resize(130, 20); }

 protected:
  // The whole row answers a click, not only the mark and the caption.
  [[nodiscard]] bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

}  // namespace platform
