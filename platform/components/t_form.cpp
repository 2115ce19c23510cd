#include "platform/components/t_form.h"

#include <QScreen>

namespace platform {

TForm::TForm(QWidget* parent) : QWidget(parent) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

bool TForm::MaximizeButton() const noexcept { return windowFlags().testFlag(Qt::WindowMaximizeButtonHint); }

void TForm::SetMaximizeButton(bool shown) { setWindowFlag(Qt::WindowMaximizeButtonHint, shown); }

void TForm::showEvent(QShowEvent* event) {
  // The place is measured from the desktop's lower edge, which only the
  // screen that shows the window can tell; the window is placed once and
  // the user may move it afterwards.
  if (!placed_ && isWindow() && screen() != nullptr) {
    placed_ = true;
    const QRect desktop = screen()->geometry();
    move(desktop.left() + left_, desktop.top() + desktop.height() - bottom_ - frameGeometry().height());
  }
  QWidget::showEvent(event);
}

}  // namespace platform
