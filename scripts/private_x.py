"""A private X server for the scripts and checks that drive Morvid's real
window (the install check, the exit under a file-size limit, the bench, the
screenshots, the terminal matrix), and one connection to it that sees every
top-level window come, take its title and go, and on request every drawing.

    screen = Screen()
    window, mapped_at = screen.wait_map(form_title(), time.monotonic() + 60)
    screen.click(window, "DoScan")          # a control of ui/form1.ui
    screen.close()

Every wait takes a deadline on time.monotonic()'s clock and raises TimedOut,
naming what it waited for, when the event has not come by then. Times are
taken when an event is read from the connection.
"""
import os
import select
import subprocess
import sys
import time

from Xlib import X, Xatom, display, error
from Xlib.ext import damage, xtest
from Xlib.protocol import event as xevent

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from form_points import control_centre  # noqa: E402


class TimedOut(RuntimeError):
    pass


def start_xvfb(size="1280x1024"):
    """A private Xvfb of `size` pixels on a free display: its process and the display's name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            server.wait()
            os.close(read_end)
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def window_title(window):
    """The window's title, or None when it has none or is gone already."""
    try:
        prop = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
    except error.XError:
        return None
    return None if prop is None else bytes(prop.value).decode("utf-8", "replace")


class Screen:
    """A private Xvfb and one connection to it that watches every top-level
    window: its map with the time it was read, its title whether set before
    the map or after it (a terminal's program may set its own), its unmap;
    with `damage`, also every drawing into any window."""

    def __init__(self, damage_reports=False, size="1280x1024"):
        self.server, self.name = start_xvfb(size)
        self.display = display.Display(self.name)
        # A window may be gone before its title is watched or read: that is
        # not a fault of the caller.
        self.display.set_error_handler(lambda failure, request: None if isinstance(failure, error.BadWindow)
                                       else sys.stderr.write(f"X error: {failure}\n"))
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.damage_notify = None
        if damage_reports:
            if not self.display.has_extension("DAMAGE"):
                raise RuntimeError("the X server lacks DAMAGE")
            self.display.damage_query_version()
            self.damage_notify = self.display.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
            self.root.damage_create(damage.DamageReportRawRectangles)
        self.mapped_at = {}  # window id -> when its map was read, while it is mapped
        self.titles = {}  # window id -> its title, while it is mapped
        self.seen = []  # the titles mapped windows have shown, in order, for a failure's message
        self.display.sync()

    def close(self):
        self.display.close()
        self.server.terminate()
        self.server.wait()

    def environment(self, base=None):
        """`base` (this process's environment by default) with DISPLAY naming this screen."""
        return dict(os.environ if base is None else base, DISPLAY=self.name)

    def _note(self, event, stamp):
        window = getattr(event, "window", None)
        if event.type == X.CreateNotify:
            # Watched from its creation on, its title cannot change unseen;
            # the map reads it again in case it was set before the watch.
            window.change_attributes(event_mask=X.PropertyChangeMask)
            self.display.flush()
        elif event.type == X.MapNotify:
            self.mapped_at[window.id] = stamp
        elif event.type in (X.UnmapNotify, X.DestroyNotify):
            self.mapped_at.pop(window.id, None)
            self.titles.pop(window.id, None)
            return
        elif not (event.type == X.PropertyNotify and event.atom == Xatom.WM_NAME):
            return
        if window.id in self.mapped_at:
            shown = window_title(window)
            self.titles[window.id] = shown
            if shown is not None and (not self.seen or self.seen[-1] != shown):
                self.seen.append(shown)

    def next_event(self, deadline, what):
        """The next event and the time it was read; raises TimedOut at the deadline."""
        while not self.display.pending_events():
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimedOut(f"gave up waiting for {what}")
            select.select([self.display], [], [], min(remaining, 0.05))
        stamp = time.monotonic()
        event = self.display.next_event()
        self._note(event, stamp)
        return event, stamp

    def drain(self):
        """Reads every event that has come, without waiting for more."""
        while self.display.pending_events():
            self._note(self.display.next_event(), time.monotonic())

    def wait_map(self, title, deadline):
        """The next mapped top-level window titled `title`, and when its map was read."""
        while True:
            event, _ = self.next_event(deadline, f"a window titled {title!r} (seen so far: {self.seen})")
            if event.type in (X.MapNotify, X.PropertyNotify) and self.titles.get(event.window.id) == title:
                return event.window, self.mapped_at[event.window.id]

    def wait_gone(self, window, deadline, what):
        while True:
            event, _ = self.next_event(deadline, what)
            if event.type in (X.UnmapNotify, X.DestroyNotify) and event.window.id == window.id:
                return

    def _damage_inside(self, window, deadline, what):
        """The area of each drawing inside `window` and when it was read."""
        geometry = window.get_geometry()
        left, top = geometry.x, geometry.y
        right, bottom = left + geometry.width, top + geometry.height
        while True:
            event, stamp = self.next_event(deadline, what)
            if event.type == self.damage_notify:
                area = event.area
                width = min(right, area.x + area.width) - max(left, area.x)
                height = min(bottom, area.y + area.height) - max(top, area.y)
                if width > 0 and height > 0:
                    yield width * height, stamp

    def wait_paint(self, window, deadline):
        """When the first drawing inside `window` was read (needs damage reports)."""
        return next(self._damage_inside(window, deadline, "the window's first drawing"))[1]

    def wait_drawn(self, window, deadline):
        """Waits until drawings inside `window` have covered its whole area."""
        geometry = window.get_geometry()
        uncovered = geometry.width * geometry.height
        for area, _ in self._damage_inside(window, deadline, "the window to draw itself"):
            uncovered -= area
            if uncovered <= 0:
                return

    def request_close(self, window):
        """Asks the window to close, as a window manager's close button does."""
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        window.send_event(xevent.ClientMessage(window=window, client_type=protocols,
                                               data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        self.display.flush()

    def click(self, window, control):
        """Clicks the centre of `control` (a name in ui/form1.ui) in Morvid's
        `window` with the first button; returns when the press was sent."""
        origin = window.get_geometry()
        x, y = control_centre(control)
        xtest.fake_input(self.display, X.MotionNotify, x=origin.x + x, y=origin.y + y)
        self.display.sync()
        pressed = time.monotonic()
        xtest.fake_input(self.display, X.ButtonPress, 1)
        xtest.fake_input(self.display, X.ButtonRelease, 1)
        self.display.sync()
        return pressed

    def press_return_on(self, title):
        """Return on the windows titled `title`: a box's first window may be
        replaced by another while it settles, so the key goes to each."""
        subprocess.run(["xdotool", "search", "--name", f"^{title}$", "key", "--window", "%@", "Return"],
                       env=self.environment(), stderr=subprocess.DEVNULL)

    def xdotool(self, *arguments):
        """Runs xdotool on this screen (to type, or to give a window the keyboard)."""
        subprocess.run(["xdotool", *arguments], env=self.environment(), check=True)
