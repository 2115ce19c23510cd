#!/usr/bin/python3
"""The window draws whole under a Wayland compositor with client-side decorations.

Starts weston headless (its desktop shell on a plain black background, no
panel), runs the real program there with Qt's Wayland plugin, and takes the
compositor's own screenshots until the window shows whole: most of it the
window's grey (204, 204, 204) and its fields' white. A window that draws only
its title bar and a control or two leaves the black showing and fails once
the time limit is up. The last screenshot is kept beside the test's build
files for a look.

Skips (exit 77) where weston, its screenshooter or Qt's Wayland plugin is
not installed, saying which.

    wayland_window_test.py MORVID SCREENSHOT
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
WAIT = 60.0  # seconds for the window to show whole; a slow machine must not fail it
WIDTH, HEIGHT = 432, 518  # the window's client area
WINDOW_GREY = "(204,204,204"
FIELD_WHITE = "(255,255,255"


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


def qt_wayland_plugin_installed():
    qtpaths = shutil.which("qtpaths6") or "/usr/lib/qt6/bin/qtpaths6"
    plugins = subprocess.run([qtpaths, "--query", "QT_INSTALL_PLUGINS"], capture_output=True, text=True).stdout.strip()
    return bool(plugins) and bool(glob.glob(os.path.join(plugins, "platforms", "libqwayland*.so")))


def weston_arguments():
    """The headless backend with the CPU renderer, spelt as this weston knows it."""
    usage = subprocess.run(["weston", "--help"], capture_output=True, text=True).stdout
    backend = "headless-backend.so" if "headless-backend.so" in usage else "headless"
    renderer = ["--renderer=pixman"] if "--renderer" in usage else ["--use-pixman"]
    return [f"--backend={backend}", *renderer, "--debug", "--width=1024", "--height=768", "--idle-time=0"]


def colour_counts(picture):
    """Pixels per colour of a screenshot, from ImageMagick's histogram."""
    histogram = subprocess.run(["convert", picture, "-alpha", "off", "-format", "%c", "histogram:info:-"],
                               capture_output=True, text=True, check=True).stdout
    counts = {}
    for line in histogram.splitlines():
        found = re.match(r"\s*(\d+):\s*(\([^)]*\))", line)
        if found:
            counts[found.group(2).replace(" ", "")] = int(found.group(1))
    return counts


def drawn_whole(counts):
    grey = sum(n for colour, n in counts.items() if colour.startswith(WINDOW_GREY))
    white = sum(n for colour, n in counts.items() if colour.startswith(FIELD_WHITE))
    # The fields and the window's grey fill most of the client area when it is drawn whole.
    return grey > WIDTH * HEIGHT // 2 and white > 15000, f"{grey} grey and {white} white pixels"


def main():
    morvid, kept = sys.argv[1], sys.argv[2]
    for tool in ("weston", "weston-screenshooter", "convert"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed: no compositor to show the window under Wayland")
    if not qt_wayland_plugin_installed():
        skip("Qt's Wayland plugin (qt6-wayland) is not installed")

    with tempfile.TemporaryDirectory(prefix="morvid-wayland-") as work:
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        with open(os.path.join(work, "weston.ini"), "w") as config:
            config.write("[shell]\nbackground-color=0xff000000\npanel-position=none\n")
        # A settings file keeps the program in this folder instead of the user's own.
        with open(os.path.join(work, "Settings.Mvd"), "wb") as settings:
            settings.write(b"\0")
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY="morvid-test", HOME=work)
        env.pop("DISPLAY", None)
        weston = subprocess.Popen(["weston", f"--config={work}/weston.ini", "--socket=morvid-test",
                                   *weston_arguments()], env=env, cwd=work,
                                  stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "weston.log"), "w"))
        program = None
        try:
            deadline = time.monotonic() + WAIT
            while not os.path.exists(os.path.join(runtime, "morvid-test")):
                if weston.poll() is not None or time.monotonic() > deadline:
                    with open(os.path.join(work, "weston.log")) as log:
                        skip(f"weston could not start headless here:\n{log.read()[-2000:]}")
                time.sleep(0.1)
            program = subprocess.Popen([morvid], cwd=work, env=dict(env, QT_QPA_PLATFORM="wayland"),
                                       stdin=subprocess.DEVNULL)
            verdict = (False, "no screenshot")
            while time.monotonic() < deadline and not verdict[0]:
                if program.poll() is not None:
                    sys.exit(f"the program ended with status {program.returncode} under Wayland")
                for old in glob.glob(os.path.join(work, "wayland-screenshot*.png")):
                    os.remove(old)
                subprocess.run(["weston-screenshooter"], cwd=work, env=env, check=True)
                shots = glob.glob(os.path.join(work, "wayland-screenshot*.png"))
                if shots:
                    shutil.copyfile(shots[0], kept)
                    verdict = drawn_whole(colour_counts(shots[0]))
                time.sleep(0.2)  # between screenshots only; the verdict waits for the drawing itself
            print(f"screenshot: {kept} ({verdict[1]})")
            if not verdict[0]:
                sys.exit(f"the window did not draw whole under Wayland within {WAIT:.0f} seconds: {verdict[1]}")
        finally:
            if program is not None and program.poll() is None:
                program.kill()
                program.wait()
            weston.terminate()
            weston.wait()


if __name__ == "__main__":
    main()
