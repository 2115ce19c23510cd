// The form: a top-level window placed from the lower-left corner of the
// desktop, whose event bindings run their handlers under the application's
// error report.
#pragma once

#include <QRect>
#include <QWidget>

#include "platform/components/t_application.h"

namespace platform {

// Where a window of outer size `frame` goes: `left` from the desktop's left
// edge and `bottom` from its lower edge, unless that leaves part of it
// outside `available` (the desktop less its panels); then it is moved just
// enough to fit, its top-left corner kept inside when it is the larger.
[[nodiscard]] QPoint FittedPlace(const QRect& desktop, const QRect& available, QSize frame, int left, int bottom);

class TForm : public QWidget {
  Q_OBJECT
  // Distance of the window's left edge from the desktop's left edge, and of
  // its lower edge from the desktop's lower edge.
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Bottom READ Bottom WRITE SetBottom)
  Q_PROPERTY(bool MaximizeButton READ MaximizeButton WRITE SetMaximizeButton)

 public:
  explicit TForm(QWidget* parent = nullptr);

  [[nodiscard]] int Left() const noexcept { return left_; }
  void SetLeft(int left) noexcept { left_ = left; }
  [[nodiscard]] int Bottom() const noexcept { return bottom_; }
  void SetBottom(int bottom) noexcept { bottom_ = bottom; }
  // Whether the title bar offers to maximize the window.
  [[nodiscard]] bool MaximizeButton() const noexcept;
  void SetMaximizeButton(bool shown);

  void setVisible(bool visible) override;

 protected:
  // Binds `signal` of `sender` to the form's `handler`; the handler runs
  // under TApplication::RunHandler, so an error never leaves the binding.
  template <typename Sender, typename Signal, typename Form>
  void Bind(Sender* sender, Signal signal, void (Form::*handler)()) {
    auto* form = static_cast<Form*>(this);
    connect(sender, signal, this, [form, handler] { TApplication::RunHandler([form, handler] { (form->*handler)(); }); });
  }

  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void Fit();

  int left_ = 0;
  int bottom_ = 0;
  bool placed_ = false;
  bool framed_ = false;
};

}  // namespace platform
