#include "platform/components/t_form.h"

#include <QAccessibleWidget>
#include <QScreen>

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

TForm::TForm(QWidget* parent) : QWidget(parent), placement_([this] { Place(); }) {
  static const bool describedAsWindow = (QAccessible::installFactory(FormAccessible), true);
  (void)describedAsWindow;
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

bool TForm::MaximizeButton() const noexcept { return windowFlags().testFlag(Qt::WindowMaximizeButtonHint); }

void TForm::SetMaximizeButton(bool shown) { setWindowFlag(Qt::WindowMaximizeButtonHint, shown); }

void TForm::setVisible(bool visible) {
  if (visible) placement_.Showing(*this);
  QWidget::setVisible(visible);
}

void TForm::showEvent(QShowEvent* event) {
  placement_.Shown(*this);
  QWidget::showEvent(event);
}

void TForm::moveEvent(QMoveEvent* event) {
  placement_.Shown(*this);
  QWidget::moveEvent(event);
}

void TForm::Place() {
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
