// The check box, with the state and enabling that the handlers use.
#pragma once

#include <QCheckBox>

namespace platform {

class TCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) { resize(130, 20); }

  [[nodiscard]] bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }
  [[nodiscard]] bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool enabled) { setEnabled(enabled); }

 protected:
  // The whole row answers a click, not only the mark and the caption.
  [[nodiscard]] bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

}  // namespace platform
