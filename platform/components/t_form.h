// The form: a top-level window placed from the lower-left corner of the
// desktop, whose event bindings run their handlers under the application's
// error report.
#pragma once

#include <QWidget>

#include "platform/components/framed_place.h"
#include "platform/components/t_application.h"

namespace platform {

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

 protected:
  // Binds `signal` of `sender` to the form's `handler`; the handler runs
  // under TApplication::RunHandler, so an error never leaves the binding.
  template <typename Sender, typename Signal, typename Form>
  void Bind(Sender* sender, Signal signal, void (Form::*handler)()) {
    auto* form = static_cast<Form*>(this);
    connect(sender, signal, this, [form, handler] { TApplication::RunHandler([form, handler] { (form->*handler)(); }); });
  }

  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void Place();

  int left_ = 0;
  int bottom_ = 0;
  FramedPlacement placement_;
};

}  // namespace platform
