#!/usr/bin/python3
"""Installs the build tree into a temporary prefix and starts Morvid from there.

Checks that every installed file is in its place, then runs the installed
program on a private Xvfb display in a fresh working directory whose
settings file points at the installed scanimage.exe: the window titled
"Morvid V0.02" must come up, a Scan must run through the installed cmd.exe
and write the image, and a close request must end the program without
touching the settings file.

    install_check.py CMAKE BUILD_DIR
"""

import os
import select
import subprocess
import sys
import tempfile
import time

from Xlib import X, display
from Xlib.protocol import event as xevent

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from private_x import start_xvfb, window_title  # noqa: E402
from settings_record import os2_name, settings_record  # noqa: E402

TITLE = "Morvid V0.02"
SESSION_TITLE = "cmd.exe"
WAIT = 60.0  # seconds before a step that never happens counts as failed

# Centres inside the window's client area: the output file field and Scan.
SAVE_AS_CENTRE = (176 + 8 + 111, 265 + 58 + 11)
SCAN_CENTRE = (83 + 50, 472 + 15)

INSTALLED_PROGRAMS = ["bin/morvid", "libexec/morvid/cmd.exe", "libexec/morvid/pmview.exe",
                      "libexec/morvid/scanimage.exe"]
INSTALLED_FILES = ["share/applications/morvid.desktop", "share/icons/hicolor/32x32/apps/morvid.xpm",
                   "share/man/man1/morvid.1"]


class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def check_files(prefix):
    for name in INSTALLED_PROGRAMS:
        path = os.path.join(prefix, name)
        require(os.path.isfile(path) and os.access(path, os.X_OK), f"not installed as a program: {name}")
    for name in INSTALLED_FILES:
        require(os.path.isfile(os.path.join(prefix, name)), f"not installed: {name}")
    with open(os.path.join(prefix, "share/applications/morvid.desktop")) as entry:
        lines = entry.read().splitlines()
    require(lines[0] == "[Desktop Entry]", "the desktop entry lacks its group header")
    for line in ("Type=Application", "Exec=morvid", "Icon=morvid", "Terminal=false"):
        require(line in lines, f"the desktop entry lacks {line}")
    with open(os.path.join(prefix, "share/man/man1/morvid.1")) as page:
        require(page.readline().startswith(".TH MORVID 1 "), "the man page lacks its title line")


class Screen:
    """A private Xvfb with one connection that sees every top-level window."""

    def __init__(self):
        self.server, self.name = start_xvfb()
        self.display = display.Display(self.name)
        self.display.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()

    def close(self):
        self.display.close()
        self.server.terminate()
        self.server.wait()

    def next_event(self, deadline, what):
        while not self.display.pending_events():
            remaining = deadline - time.monotonic()
            require(remaining > 0, f"gave up waiting for {what}")
            select.select([self.display], [], [], min(remaining, 0.1))
        return self.display.next_event()

    def wait_map(self, title):
        """A mapped top-level window with this title, which it may have when
        it maps or be given later (a terminal's program sets it)."""
        deadline = time.monotonic() + WAIT
        while True:
            event = self.next_event(deadline, f"a window titled {title!r}")
            if event.type == X.MapNotify:
                event.window.change_attributes(event_mask=X.PropertyChangeMask)
                self.display.sync()
            if event.type in (X.MapNotify, X.PropertyNotify):
                if window_title(event.window) == title:
                    return event.window

    def wait_gone(self, window, what):
        deadline = time.monotonic() + WAIT
        while True:
            event = self.next_event(deadline, what)
            if event.type in (X.UnmapNotify, X.DestroyNotify) and event.window.id == window.id:
                return

    def request_close(self, window):
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        window.send_event(xevent.ClientMessage(window=window, client_type=protocols,
                                               data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        self.display.flush()


def xdotool(screen, *arguments):
    subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=screen.name), check=True)


def check_run(prefix, work):
    scanimage = os.path.join(prefix, "libexec/morvid/scanimage.exe")
    settings_path = os.path.join(work, "Settings.Mvd")
    settings = settings_record(["test:0", "0", os2_name(scanimage), "300", os2_name(work) + "\\", ""])
    with open(settings_path, "wb") as file:
        file.write(settings)
    output = os.path.join(work, "scan.pnm")
    runtime = os.path.join(work, ".runtime")
    os.mkdir(runtime, 0o700)

    screen = Screen()
    try:
        env = dict(os.environ, DISPLAY=screen.name, XDG_RUNTIME_DIR=runtime)
        env.pop("QT_QPA_PLATFORM", None)
        program = subprocess.Popen([os.path.join(prefix, "bin/morvid")], cwd=work, env=env,
                                   stdin=subprocess.DEVNULL)
        try:
            window = screen.wait_map(TITLE)
            origin = window.get_geometry()
            xdotool(screen, "mousemove", str(origin.x + SAVE_AS_CENTRE[0]), str(origin.y + SAVE_AS_CENTRE[1]),
                    "click", "1")
            xdotool(screen, "key", "ctrl+a", "type", os2_name(output))
            xdotool(screen, "mousemove", str(origin.x + SCAN_CENTRE[0]), str(origin.y + SCAN_CENTRE[1]),
                    "click", "1")
            session = screen.wait_map(SESSION_TITLE)
            screen.wait_gone(session, "the scan session to end")
            require(os.path.isfile(os.path.join(prefix, "libexec/morvid/DoScan.cmd")),
                    "no DoScan.cmd beside the installed scanimage.exe")
            with open(output, "rb") as image:
                require(image.read(2) == b"P6", "the scan did not write a colour image")

            screen.request_close(window)
            require(program.wait(timeout=WAIT) == 0, "the program did not end cleanly on a close request")
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
    finally:
        screen.close()
    with open(settings_path, "rb") as file:
        require(file.read() == settings, "a close other than Exit changed the settings file")


def main():
    cmake, build_dir = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="morvid-install-") as temporary:
        prefix = os.path.join(temporary, "prefix")
        work = os.path.join(temporary, "work")
        os.mkdir(work)
        subprocess.run([cmake, "--install", build_dir, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        check_files(prefix)
        check_run(prefix, work)
    print("install check passed")


if __name__ == "__main__":
    try:
        main()
    except CheckFailed as failure:
        sys.exit(f"install check failed: {failure}")
