// A top-level window's place on the desktop, measured by its frame: the
// title bar and borders a window manager adds around it.
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <utility>

namespace platform {

// Where a window of outer size `frame` goes: `left` from the desktop's left
// edge and `bottom` from its lower edge, unless that leaves part of it
// outside `available` (the desktop less its panels); then it is moved just
// enough to fit, its top-left corner kept inside when it is the larger.
[[nodiscard]] QPoint FittedPlace(const QRect& desktop, const QRect& available, QSize frame, int left, int bottom);

// Runs a window's `place` when its frame can be counted. An X11 window
// manager adds the frame only once the window is mapped, and puts the
// frame's corner, not the window's inside, where a window is placed before
// its native window exists; so `place` runs then, with the frame taken as
// nothing, and once more as soon as the frame has a size. After that the
// user may move the window anywhere.
class FramedPlacement {
 public:
  explicit FramedPlacement(std::function<void()> place) : place_(std::move(place)) {}

  // From the window's setVisible(true), before the base class's.
  void Showing(const QWidget& window);
  // From the window's showEvent and moveEvent: the frame shows as a move of
  // the window's inside.
  void Shown(const QWidget& window);

 private:
  void Place();

  std::function<void()> place_;
  bool placed_ = false;
  bool framed_ = false;
};

}  // namespace platform
