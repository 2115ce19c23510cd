/*
 * FittedPlace clamps a place, measured from the desktop's left and lower edges, into the available
 * area; FramedPlacement runs its place callback at first show and again once the frame first has a
 * size.
 */
#include "platform/components/framed_place.h"

#include <algorithm>

namespace platform {

QPoint FittedPlace(const QRect& desktop, const QRect& available, QSize frame, int left, int bottom) {
  const QPoint wanted(desktop.left() + left, desktop.top() + desktop.height() - bottom - frame.height());
  // With start 0 and room 1000, a 300-wide frame wanted at 800 goes to 700; a 1200-wide one goes
  // to 0, so its top-left stays inside.
  const auto fit = [](int wanted, int start, int room, int size) {
    return std::max(start, std::min(wanted, start + room - size));
  };
  return {fit(wanted.x(), available.left(), available.width(), frame.width()),
          fit(wanted.y(), available.top(), available.height(), frame.height())};
}

void FramedPlacement::Showing(const QWidget& window) {
  // A native window made already keeps the gravity it was made with: the
  // place waits for its show.
  if (!placed_ && window.isWindow() && !window.testAttribute(Qt::WA_WState_Created)) Place();
}

void FramedPlacement::Shown(const QWidget& window) {
  if (!window.isWindow()) return;
  if (!placed_) {
    Place();
  } else if (!framed_ && window.frameGeometry().size() != window.size()) {
    framed_ = true;
    place_();
  }
}

void FramedPlacement::Place() {
  placed_ = true;
  place_();
}

}  // namespace platform
