#include "platform/components/t_form.h"

#include <QAccessibleWidget>
#include <QScreen>
#include <algorithm>

namespace platform {
namespace {

// Qt describes a plain top-level widget as a client area ("filler" to a
// screen reader); a form is the program's window, which readers know as a
// frame and announce by its title.
QAccessibleInterface* FormAccessible(const QString&, QObject* object) {
  auto* form = qobject_cast<TForm*>(object);
  if (form == nullptr || !form->isWindow()) return nullptr;
  return new QAccessibleWidget(form, QAccessible::Window);
}

}  // namespace

QPoint FittedPlace(const QRect& desktop, const QRect& available, QSize frame, int left, int bottom) {
  const QPoint wanted(desktop.left() + left, desktop.top() + desktop.height() - bottom - frame.height());
  const auto fit = [](int wanted, int start, int room, int size) {
    return std::max(start, std::min(wanted, start + room - size));
  };
  return {fit(wanted.x(), available.left(), available.width(), frame.width()),
          fit(wanted.y(), available.top(), available.height(), frame.height())};
}

TForm::TForm(QWidget* parent) : QWidget(parent) {
  static const bool describedAsWindow = (QAccessible::installFactory(FormAccessible), true);
  (void)describedAsWindow;
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

bool TForm::MaximizeButton() const noexcept { return windowFlags().testFlag(Qt::WindowMaximizeButtonHint); }

void TForm::SetMaximizeButton(bool shown) { setWindowFlag(Qt::WindowMaximizeButtonHint, shown); }

void TForm::setVisible(bool visible) {
  // Placed before the native window exists, the place is the frame's
  // top-left corner: the window manager puts its frame there rather than
  // the inside of the window, so a title bar cannot land above the spot
  // that was fitted on the screen. The frame's size is known only once it
  // is drawn; moveEvent fits the place again then.
  if (visible && !placed_ && isWindow() && !testAttribute(Qt::WA_WState_Created)) {
    placed_ = true;
    Fit();
  }
  QWidget::setVisible(visible);
}

void TForm::showEvent(QShowEvent* event) {
  // A native window made before the first show keeps the gravity it was
  // made with: its inside is placed, as well as it can be.
  if (!placed_ && isWindow()) {
    placed_ = true;
    Fit();
  }
  QWidget::showEvent(event);
}

void TForm::moveEvent(QMoveEvent* event) {
  // The window manager's frame shows as a move of the window's inside; once
  // the frame has a size, the place is measured with it, once, so that the
  // user may move the window anywhere afterwards.
  if (placed_ && !framed_ && isWindow() && frameGeometry().size() != size()) {
    framed_ = true;
    Fit();
  }
  QWidget::moveEvent(event);
}

void TForm::Fit() {
  // The place is measured from the desktop's lower edge, which only the
  // screen that shows the window can tell. A panel, or a small or scaled
  // screen, must not hide Scan and Exit or the title bar.
  const QScreen* shown_on = screen();
  if (shown_on == nullptr) return;
  const QRect frame = frameGeometry();
  const QPoint place = FittedPlace(shown_on->geometry(), shown_on->availableGeometry(), frame.size(), left_, bottom_);
  if (place != frame.topLeft()) move(place);
}

}  // namespace platform
