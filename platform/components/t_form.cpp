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

void TForm::showEvent(QShowEvent* event) {
  // The place is measured from the desktop's lower edge, which only the
  // screen that shows the window can tell; the window is placed once and
  // the user may move it afterwards. A panel, or a small or scaled screen,
  // must not hide Scan and Exit or the title bar.
  if (!placed_ && isWindow() && screen() != nullptr) {
    placed_ = true;
    move(FittedPlace(screen()->geometry(), screen()->availableGeometry(), frameGeometry().size(), left_, bottom_));
  }
  QWidget::showEvent(event);
}

}  // namespace platform
