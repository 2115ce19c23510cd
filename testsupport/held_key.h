// A key held down, as the X server hands it to a window: its press, the
// repeats (each a release and a press at one server time), its release.
// Each event carries the key's X keycode and the server's time, and goes
// in at the window, as Qt's own way in from the platform delivers it, to
// whatever has the window's focus.
//
//   testsupport::SendHeldKey(form->windowHandle(), Qt::Key_Return, Qt::NoModifier, testsupport::PressedHere, 25);
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWindow>

namespace testsupport {

// Whether the key's first press reached this window, or went elsewhere
// (to a box it closed) and only the repeats and the release come here.
enum KeyPressed { PressedHere, PressedElsewhere };

// Whether Qt marked the repeats as repeated. It does so for a pair only
// when the pair's press has come by the time it reads the release; a pair
// it missed reaches the window as a plain release and press.
enum RepeatsMarked { RepeatsMarkedByQt, RepeatsUnmarked };

// The key's code on X's usual keyboard, which Qt passes on as its scan code.
constexpr quint32 XKeycode(Qt::Key key) {
  switch (key) {
    case Qt::Key_Return: return 36;
    case Qt::Key_Enter: return 104;
    case Qt::Key_Space: return 65;
    default: return 0;
  }
}

inline void SendHeldKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers, KeyPressed pressed,
                        int repeats, RepeatsMarked marked = RepeatsMarkedByQt) {
  constexpr quint64 RepeatInterval = 40;  // ms
  static quint64 serverTime = 0;         // ms, one clock for every key this process sends
  const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
  const auto send = [&](QEvent::Type type, bool repeat) {
    if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(window, serverTime, key, modifiers, text, repeat))
      return;
    QKeyEvent event(type, key, modifiers, XKeycode(key), 0, 0, text, repeat);
    event.setTimestamp(serverTime);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QCoreApplication::instance()->notify(window, &event);
  };
  serverTime += RepeatInterval;
  if (pressed == PressedHere) send(QEvent::KeyPress, false);
  for (int repeat = 0; repeat < repeats; ++repeat) {
    serverTime += RepeatInterval;
    send(QEvent::KeyRelease, marked == RepeatsMarkedByQt);
    send(QEvent::KeyPress, marked == RepeatsMarkedByQt);
  }
  serverTime += RepeatInterval;
  send(QEvent::KeyRelease, false);
  QCoreApplication::processEvents();
}

}  // namespace testsupport
