// The panel: a plain container with a lowered bevel of 2 pixels.
#pragma once

#include <QWidget>

namespace platform {

class TPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int BevelWidth = 2;

  explicit TPanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace platform
