#!/usr/bin/python3
"""A box answered with a synthetic Return presses Scan no more.

xdotool's Return on the box that has the focus goes in through XTEST. Its
press closes the box, whose window is gone at once, so xdotool's release
fails and the X server keeps Return down, repeating it to the window behind
the box, where Scan has the focus again. Each repeat is a release and a
press at one server time, which Qt marks as repeated only now and then.

Runs the real program on a private Xvfb with SANE's test device, its
scanimage.exe a stand-in that logs each run and runs the real one. Each row
answers its box so, waits until the held Return has reached the window
REPEATS times, then counts the scans and the boxes shown meanwhile:

- the overwrite question, answered Yes: one scan, no second question;
- the box of a scan whose script folder stayed locked past the queue's
  limit, answered once the lock is free: no scan, no box after it.

    synthetic_return_test.py MORVID
"""

import os
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK
from Xlib.ext import xtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from form_points import form_title  # noqa: E402
from private_x import Screen, TimedOut  # noqa: E402
from settings_record import os2_name, settings_record  # noqa: E402

WAIT = 60.0  # seconds for a step that should take a moment; a slow machine must not fail it
QUEUE_LIMIT = 60.0  # seconds a scan waits for a locked script folder before its box
REPEATS = 50  # repeats of the held key: two seconds of them at X's usual rate
BOXES = ("Information", "Confirm", "Error", "Warning")
# What scanimage is asked besides scanning: the device list and a device's options.
QUESTIONS = ("-L", "--list-devices", "-f", "--formatted-device-list", "-A", "--all-options")


class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def hold_script_lock(folder):
    """Takes the lock under which every Morvid writes the scan script in
    `folder`, as an earlier scan's Morvid holds it: the file .morvid.lock,
    made where there is none, naming this process in the five lines of
    platform/folder_lock.h; returns its release."""
    path = os.path.join(folder, ".morvid.lock")
    with open("/proc/self/comm") as comm, open("/proc/sys/kernel/random/boot_id") as boot:
        lines = (str(os.getpid()), comm.read().rstrip("\n"), os.uname().nodename, boot.read().rstrip("\n"),
                 os.readlink("/proc/self/ns/pid"))
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    os.write(descriptor, "".join(line + "\n" for line in lines).encode())
    os.close(descriptor)
    return lambda: os.remove(path)


class Morvid:
    """The real program in a folder of its own, with the test device, its
    scanimage.exe a stand-in that logs the arguments of each run."""

    def __init__(self, screen, morvid, folder):
        self.screen = screen
        self.folder = folder
        self.log = os.path.join(folder, "runs")
        real = os.path.join(os.path.dirname(morvid), "scanimage.exe")
        scanimage = os.path.join(folder, "scanimage.exe")
        with open(scanimage, "w") as standin:
            standin.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{self.log}'\nexec '{real}' \"$@\"\n")
        os.chmod(scanimage, 0o755)
        with open(os.path.join(folder, "Settings.Mvd"), "wb") as settings:
            settings.write(settings_record(("test:0", "0", os2_name(scanimage), "50", os2_name(folder) + "\\",
                                            os2_name(os.path.join(os.path.dirname(morvid), "pmview.exe")))))
        runtime = os.path.join(folder, ".runtime")
        os.mkdir(runtime, 0o700)
        env = screen.environment() | dict(XDG_RUNTIME_DIR=runtime, MORVID_NO_DISCOVERY="1")
        env.pop("QT_QPA_PLATFORM", None)
        self.process = subprocess.Popen([morvid], cwd=folder, env=env, stdin=subprocess.DEVNULL)
        self.window = None

    def wait_shown(self):
        self.window, _ = self.screen.wait_map(form_title(), time.monotonic() + WAIT)

    def close(self):
        self.process.kill()
        self.process.wait()

    def scans(self):
        """The runs of scanimage.exe that scanned."""
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return [run for run in log.read().splitlines()
                    if not any(word.split("=")[0] in QUESTIONS for word in run.split())]

    def save_as(self, name):
        self.screen.click(self.window, "SaveAs")
        # A click is what gives a window the keyboard where no window manager does.
        wait_focused(self.screen, self.window, "the window to take the keyboard")
        self.screen.xdotool("key", "ctrl+a")
        self.screen.xdotool("type", name)


def focused(screen, window):
    focus = screen.display.get_input_focus().focus
    return getattr(focus, "id", focus) == window.id


def wait_focused(screen, window, what):
    """Waits until `window` has the keyboard: its focus is watched first,
    then asked, so that no change falls between the two. Its keys are
    watched from then on too: several clients may take a window's keys."""
    window.change_attributes(
        event_mask=X.PropertyChangeMask | X.FocusChangeMask | X.KeyPressMask | X.KeyReleaseMask)
    deadline = time.monotonic() + WAIT
    while not focused(screen, window):
        screen.next_event(deadline, what)


def return_keycode(screen):
    return screen.display.keysym_to_keycode(XK.string_to_keysym("Return"))


def press_return(screen):
    """A clean press and release of Return, as a keyboard sends them."""
    xtest.fake_input(screen.display, X.KeyPress, return_keycode(screen))
    xtest.fake_input(screen.display, X.KeyRelease, return_keycode(screen))
    screen.display.sync()


def let_go_of_return(screen):
    xtest.fake_input(screen.display, X.KeyRelease, return_keycode(screen))
    screen.display.sync()


def return_held(screen):
    keycode = return_keycode(screen)
    return bool(screen.display.query_keymap()[keycode // 8] & (1 << (keycode % 8)))


def answer_with_xdotool(screen, box):
    """Return on the box from xdotool, which leaves the key held down.
    xdotool sends the press through XTEST, and half its delay later the
    release too, but only while the box still has the keyboard: once the
    box has closed, the release misses the server. Its usual 12 ms leave
    the key held only where the box closes that fast; half a second leaves
    time for any box to close."""
    wait_focused(screen, box, "the box to take the keyboard")
    subprocess.run(["xdotool", "key", "--delay", "1000", "--window", str(box.id), "Return"],
                   env=screen.environment(), stderr=subprocess.DEVNULL)
    require(return_held(screen), "xdotool let Return go: the key this check needs held is not")


def next_box(screen, deadline):
    """The next box that is no note, and when its map was read; notes are
    answered with a clean Return on the way."""
    answered = set()
    while True:
        event, _ = screen.next_event(deadline, f"a box (seen so far: {screen.seen})")
        if event.type not in (X.MapNotify, X.PropertyNotify) or event.window.id in answered:
            continue
        title = screen.titles.get(event.window.id)
        if title == "Information":
            answered.add(event.window.id)
            wait_focused(screen, event.window, "the note to take the keyboard")
            press_return(screen)
        elif title in BOXES:
            return event.window, title, screen.mapped_at[event.window.id]


def watch_held_return(screen, morvid, answered, scans):
    """Reads events until the held Return has reached the window REPEATS
    times and `scans` scans have run; the titles of the boxes shown
    meanwhile, besides the one `answered`."""
    keycode = return_keycode(screen)
    repeats = 0
    boxes = []
    deadline = time.monotonic() + WAIT
    while repeats < REPEATS or len(morvid.scans()) < scans:
        event, _ = screen.next_event(
            deadline, f"{REPEATS} repeats of the held Return and {scans} scans (got {repeats} and "
                      f"{len(morvid.scans())})")
        if event.type == X.KeyPress and event.window.id == morvid.window.id and event.detail == keycode:
            repeats += 1
        elif (event.type == X.MapNotify and event.window.id != answered.id
              and screen.titles.get(event.window.id) in BOXES):
            boxes.append(screen.titles[event.window.id])
    return boxes


def overwrite_question(screen, morvid):
    output = os.path.join(morvid.folder, "page.pnm")
    with open(output, "w") as old:
        old.write("an earlier scan")
    morvid.save_as(os2_name(output))
    screen.click(morvid.window, "DoScan")
    box, title, _ = next_box(screen, time.monotonic() + WAIT)
    require(title == "Confirm", f"the box after Scan was {title!r}, not the overwrite question")
    answer_with_xdotool(screen, box)
    boxes = watch_held_return(screen, morvid, box, 1)
    scans = len(morvid.scans())
    require(scans == 1 and not boxes, f"{scans} scans ran, not one, and the window showed {boxes} after the answer")


def lock_wait_box(screen, morvid):
    let_go = hold_script_lock(morvid.folder)
    try:
        morvid.save_as(os2_name(os.path.join(morvid.folder, "page.pnm")))
        clicked = screen.click(morvid.window, "DoScan")
        box, title, shown = next_box(screen, time.monotonic() + QUEUE_LIMIT + WAIT)
    finally:
        let_go()
    require(title == "Error", f"the box after Scan was {title!r}, not an error")
    require(shown - clicked >= QUEUE_LIMIT - 1,
            f"the error came {shown - clicked:.0f} s after Scan, before the queue's limit: not the lock's box")
    answer_with_xdotool(screen, box)
    boxes = watch_held_return(screen, morvid, box, 0)
    scans = len(morvid.scans())
    require(scans == 0 and not boxes, f"{scans} scans ran, not none, and the window showed {boxes} after the answer")


ROWS = [
    ("the overwrite question answered Yes starts one scan", overwrite_question),
    ("the box of a scan that waited too long starts none", lock_wait_box),
]


def main():
    morvid = os.path.abspath(sys.argv[1])
    failures = []
    for rule, check in ROWS:
        with tempfile.TemporaryDirectory(prefix="morvid-return-") as folder:
            # A display of its own for each row: a program's windows, and the
            # scans' terminals, end with it.
            screen = Screen()
            program = None
            try:
                program = Morvid(screen, morvid, folder)
                program.wait_shown()
                check(screen, program)
                print(f"ok: {rule}", flush=True)
            except (CheckFailed, TimedOut) as failure:
                failures.append(f"{rule}: {failure}")
            finally:
                let_go_of_return(screen)
                if program is not None:
                    program.close()
                screen.close()
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
