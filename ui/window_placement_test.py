#!/usr/bin/python3
"""The window's place counts the window manager's frame.

Runs the real program on a private 1920x1080 Xvfb under openbox, which
gives every window a title bar, beside a panel that reserves an edge of the
screen (a dock window with a strut, as desktop panels are). Each row waits
until the window is framed and its frame stands where the fitted place puts
it; a frame that is not there once the time limit is up fails the row:

- at scale 2 the window is taller than the room the panel leaves, so the
  frame's top, title bar and all, sits right below a top panel;
- at scale 1 the window's frame, not its inside, rests on a bottom panel,
  with its left edge at the window's Left.

    window_placement_test.py MORVID
"""

import os
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

from Xlib import X, Xatom, error

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from form_points import form_title  # noqa: E402
from private_x import Screen, TimedOut, window_title  # noqa: E402

SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080
WAIT = 60.0  # seconds for a step that should take a moment; a slow machine must not fail it


@dataclass
class Row:
    rule: str
    scale: int
    panel_edge: str  # "top" or "bottom"
    panel_height: int
    frame_place: tuple  # where the frame's upper-left corner should stand, in screen pixels
    slack: int  # pixels either way: half pixels may round either way at scale 2


ROWS = [
    Row("scale 2 under a top panel: the title bar right below the panel", 2, "top", 64, (626, 64), 1),
    Row("scale 1 over a bottom panel: the frame rests on the panel", 1, "bottom", 40, (313, 501), 0),
]


class CheckFailed(Exception):
    pass


def atom(screen, name):
    return screen.display.intern_atom(name)


def cardinals(screen, window, name):
    prop = window.get_full_property(atom(screen, name), Xatom.CARDINAL)
    return None if prop is None else list(prop.value)


def wait_for(screen, ready, what):
    """Reads events until `ready()` holds; each may be what changed it."""
    deadline = time.monotonic() + WAIT
    while not ready():
        screen.next_event(deadline, what)


def work_area(screen):
    """The desktop less its panels, as the window manager says: left, top, width, height."""
    area = cardinals(screen, screen.root, "_NET_WORKAREA")
    return None if area is None else tuple(area[:4])


def start_desktop(screen, row):
    """A dock window across one edge that reserves its height there, and
    openbox; returns openbox once its work area leaves that edge out. The
    panel is shown first: openbox takes in the windows it finds at its
    start, while one mapped in the middle of its start may be lost."""
    top = 0 if row.panel_edge == "top" else SCREEN_HEIGHT - row.panel_height
    panel = screen.root.create_window(0, top, SCREEN_WIDTH, row.panel_height, 0, screen.display.screen().root_depth)
    panel.change_property(atom(screen, "_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                          [atom(screen, "_NET_WM_WINDOW_TYPE_DOCK")])
    last = SCREEN_WIDTH - 1
    if row.panel_edge == "top":
        strut = [0, 0, row.panel_height, 0, 0, 0, 0, 0, 0, last, 0, 0]
        reserved = (0, row.panel_height, SCREEN_WIDTH, SCREEN_HEIGHT - row.panel_height)
    else:
        strut = [0, 0, 0, row.panel_height, 0, 0, 0, 0, 0, 0, 0, last]
        reserved = (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT - row.panel_height)
    panel.change_property(atom(screen, "_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32, strut)
    panel.change_property(atom(screen, "_NET_WM_STRUT"), Xatom.CARDINAL, 32, strut[:4])
    panel.map()
    screen.display.sync()
    manager = subprocess.Popen(["openbox"], env=screen.environment(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    wait_for(screen, lambda: work_area(screen) == reserved, f"openbox to reserve {reserved} for windows")
    return manager


def frame_place(screen, window):
    """The upper-left corner of the window's frame on the screen, or None
    while the window manager has not framed and shown it yet."""
    try:
        extents = cardinals(screen, window, "_NET_FRAME_EXTENTS")
        shown = window.get_attributes().map_state == X.IsViewable
    except error.XError:
        return None  # gone already
    if extents is None or not shown:
        return None
    inside = screen.root.translate_coords(window, 0, 0)
    left, _, top, _ = extents
    return inside.x - left, inside.y - top


def wait_placed(screen, window, row):
    """Waits until the window's frame stands at the row's place; fails with
    the places it showed meanwhile once the time limit is up."""
    seen = []

    def placed():
        place = frame_place(screen, window)
        if place is None:
            return False
        if not seen or seen[-1] != place:
            seen.append(place)
        return all(abs(shown - wanted) <= row.slack for shown, wanted in zip(place, row.frame_place))

    try:
        wait_for(screen, placed, "the window's frame")
    except TimedOut:
        raise CheckFailed(f"{row.rule}: the window's frame stood at {seen}, not at {row.frame_place} "
                          f"(work area {work_area(screen)})") from None


def wait_framed(screen, title):
    """The window titled `title` once the window manager has framed and
    shown it. Its map is seen by its frame, not by the root, so the windows
    made on the root are followed from their creation."""
    created = []
    deadline = time.monotonic() + WAIT
    while True:
        event, _ = screen.next_event(deadline, f"a framed window titled {title!r}")
        if event.type == X.CreateNotify and event.parent.id == screen.root.id:
            created.append(event.window)
        for window in created:
            if window_title(window) == title and frame_place(screen, window) is not None:
                return window


def check(row, morvid):
    screen = Screen(size=f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}")
    manager = program = None
    try:
        screen.root.change_attributes(event_mask=X.SubstructureNotifyMask | X.PropertyChangeMask)
        manager = start_desktop(screen, row)
        with tempfile.TemporaryDirectory(prefix="morvid-place-") as work:
            runtime = os.path.join(work, ".runtime")
            os.mkdir(runtime, 0o700)
            # A settings file of its own keeps the program in this folder.
            with open(os.path.join(work, "Settings.Mvd"), "wb") as settings:
                settings.write(b"\0")
            env = screen.environment() | dict(QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR=str(row.scale), HOME=work,
                                              XDG_RUNTIME_DIR=runtime)
            env.pop("WAYLAND_DISPLAY", None)
            program = subprocess.Popen([morvid], cwd=work, env=env, stdin=subprocess.DEVNULL)
            window = wait_framed(screen, form_title())
            wait_placed(screen, window, row)
    finally:
        for process in (program, manager):
            if process is not None:
                process.kill()
                process.wait()
        screen.close()


def main():
    failures = []
    for row in ROWS:
        try:
            check(row, os.path.abspath(sys.argv[1]))
            print(f"ok: {row.rule}")
        except (CheckFailed, TimedOut) as failure:
            failures.append(str(failure))
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
