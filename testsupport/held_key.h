// A key held down, as the window system hands it to a window: its press,
// the repeats (each a release and a press marked as repeated, as X11 and
// Wayland send them), its release. Delivered through Qt's own way in from
// the platform, to whatever has the window's focus.
//
//   testsupport::SendHeldKey(form->windowHandle(), Qt::Key_Return, Qt::NoModifier, testsupport::PressedHere, 25);
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QWindow>

namespace testsupport {

// Whether the key's first press reached this window, or went elsewhere
// (to a box it closed) and only the repeats and the release come here.
enum KeyPressed { PressedHere, PressedElsewhere };

inline void SendHeldKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers, KeyPressed pressed,
                        int repeats) {
  const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
  if (pressed == PressedHere) qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text);
  for (int repeat = 0; repeat < repeats; ++repeat) {
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text, true);
    qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text, true);
  }
  qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::processEvents();
}

}  // namespace testsupport
