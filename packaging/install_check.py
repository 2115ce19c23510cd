#!/usr/bin/python3
"""Installs the build tree as the Debian package installs it (prefix /usr,
into a temporary DESTDIR) and starts Morvid from there.

Checks that exactly the expected files are installed, each in its place,
then runs the installed program on a private Xvfb display twice:
- in a working directory whose settings file points at the installed
  scanimage.exe: the window titled "Morvid V0.02" must come up, a Scan must
  run through the installed cmd.exe in a terminal window titled "cmd.exe"
  and write the image, and a close request must end the program without
  touching the settings file. The scan runs with "Close VIO window"
  cleared, so its terminal stays until it is closed and its title can be
  read without racing the session's end. A recording x-terminal-emulator
  first on PATH notes what the program asked to start, then hands over to
  xterm;
- as the desktop entry starts it, in a fresh home folder without settings:
  after typing only a scanner name and a file name, Scan must write the
  image into the user's pictures folder, from the user's own folder
  ~/.local/share/morvid.

    install_check.py CMAKE BUILD_DIR
    install_check.py --desktop-start PREFIX   # the second run, for an installed
                                              # Morvid and the caller's own home
"""

import os
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from form_points import form_title  # noqa: E402
from private_x import Screen, TimedOut  # noqa: E402
from settings_record import os2_name, settings_record  # noqa: E402

TITLE = form_title()
SESSION_TITLE = "cmd.exe"
WAIT = 60.0  # seconds before a step that never happens counts as failed

# Every file the package installs, relative to the root; a link with its target.
INSTALLED_PROGRAMS = ["usr/bin/morvid", "usr/libexec/morvid/cmd.exe", "usr/libexec/morvid/pmview.exe"]
INSTALLED_LINKS = {"usr/libexec/morvid/scanimage.exe": "/usr/bin/scanimage"}
INSTALLED_FILES = (["usr/share/applications/morvid.desktop", "usr/share/metainfo/org.morvid.Morvid.metainfo.xml",
                    "usr/share/man/man1/morvid.1"] +
                   [f"usr/share/icons/hicolor/{size}x{size}/apps/morvid.png" for size in (16, 32, 48, 64, 128, 256)])


class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def installed_names(root):
    names = set()
    for directory, _, files in os.walk(root):
        names.update(os.path.relpath(os.path.join(directory, name), root) for name in files)
    return names


def check_files(root):
    expected = set(INSTALLED_PROGRAMS) | set(INSTALLED_LINKS) | set(INSTALLED_FILES)
    found = installed_names(root)
    require(found == expected, f"installed files differ: missing {sorted(expected - found)}, "
                               f"unexpected {sorted(found - expected)}")
    for name in INSTALLED_PROGRAMS:
        path = os.path.join(root, name)
        require(not os.path.islink(path) and os.access(path, os.X_OK), f"not installed as a program: {name}")
    for name, target in INSTALLED_LINKS.items():
        path = os.path.join(root, name)
        require(os.path.islink(path) and os.readlink(path) == target, f"{name} is not a link to {target}")
    for name in INSTALLED_FILES:
        require(not os.path.islink(os.path.join(root, name)), f"not installed as a file: {name}")
    lines = desktop_entry(os.path.join(root, "usr"))
    require(lines[0] == "[Desktop Entry]", "the desktop entry lacks its group header")
    for line in ("Type=Application", "Exec=morvid", "Icon=morvid", "Terminal=false"):
        require(line in lines, f"the desktop entry lacks {line}")
    with open(os.path.join(root, "usr/share/man/man1/morvid.1")) as page:
        require(page.readline().startswith(".TH MORVID 1 "), "the man page lacks its title line")


def desktop_entry(prefix):
    with open(os.path.join(prefix, "share/applications/morvid.desktop")) as entry:
        return entry.read().splitlines()


def recording_terminal(directory, log):
    """An x-terminal-emulator in `directory` that writes its arguments to
    `log`, one per NUL-ended field, then becomes xterm."""
    os.mkdir(directory)
    path = os.path.join(directory, "x-terminal-emulator")
    with open(path, "w") as script:
        script.write(f"#!/bin/sh\nprintf '%s\\0' \"$@\" > {shlex.quote(log)}\nexec xterm \"$@\"\n")
    os.chmod(path, stat.S_IRWXU)


def recorded_arguments(log):
    require(os.path.isfile(log), "the scan started no terminal through x-terminal-emulator")
    with open(log, "rb") as file:
        return file.read().decode("utf-8", "replace").split("\0")[:-1]


def pnm_size(data):
    """The byte count a whole binary colour PNM with this start has, or None
    while its header is incomplete or not P6."""
    fields, position = [], 0
    while len(fields) < 4:
        while position < len(data) and data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            end = data.find(b"\n", position)
            if end < 0:
                return None
            position = end + 1
            continue
        start = position
        while position < len(data) and not data[position:position + 1].isspace():
            position += 1
        if position == len(data):
            return None
        fields.append(data[start:position])
    if fields[0] != b"P6" or not all(field.isdigit() for field in fields[1:]):
        return None
    width, height, maxval = (int(field) for field in fields[1:])
    return position + 1 + width * height * 3 * (2 if maxval > 255 else 1)


def wait_for_image(path):
    """Waits until `path` holds a whole binary colour PNM image."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        try:
            with open(path, "rb") as image:
                size = pnm_size(image.read(4096))
                if size is not None and os.fstat(image.fileno()).st_size >= size:
                    return
        except FileNotFoundError:
            pass
        time.sleep(0.05)
    raise CheckFailed(f"the scan wrote no whole colour image into {path}")


def soon():
    """The deadline of a step that starts now."""
    return time.monotonic() + WAIT


def wait_ready(screen, title):
    """The program's window, once it is up and has the keyboard: with no
    window manager on the private display, nothing else gives it the focus."""
    window, _ = screen.wait_map(title, soon())
    screen.xdotool("windowfocus", "--sync", str(window.id))
    return window


def check_run(prefix, work):
    """A start in a folder with settings that name the installed scanimage.exe."""
    scanimage = os.path.join(prefix, "libexec/morvid/scanimage.exe")
    settings_path = os.path.join(work, "Settings.Mvd")
    settings = settings_record(["test:0", "0", os2_name(scanimage), "300", os2_name(work) + "\\", ""])
    with open(settings_path, "wb") as file:
        file.write(settings)
    output = os.path.join(work, "scan.pnm")
    runtime = os.path.join(work, ".runtime")
    os.mkdir(runtime, 0o700)
    terminal_dir = os.path.join(work, ".terminal")
    terminal_log = os.path.join(work, "terminal-arguments")
    recording_terminal(terminal_dir, terminal_log)

    screen = Screen()
    try:
        env = screen.environment() | dict(XDG_RUNTIME_DIR=runtime,
                                          PATH=terminal_dir + os.pathsep + os.environ.get("PATH", os.defpath))
        env.pop("QT_QPA_PLATFORM", None)
        program = subprocess.Popen([os.path.join(prefix, "bin/morvid")], cwd=work, env=env,
                                   stdin=subprocess.DEVNULL)
        try:
            window = wait_ready(screen, TITLE)
            screen.click(window, "SaveAs")
            screen.xdotool("key", "ctrl+a", "type", os2_name(output))
            screen.click(window, "CloseWin")
            screen.click(window, "DoScan")
            accept_area_note(screen)
            session, _ = screen.wait_map(SESSION_TITLE, soon())
            wait_for_image(output)
            require(os.path.isfile(os.path.join(prefix, "libexec/morvid/DoScan.cmd")),
                    "no DoScan.cmd beside the installed scanimage.exe")
            arguments = recorded_arguments(terminal_log)
            require("-e" in arguments and arguments.index("-e") + 1 < len(arguments),
                    f"the terminal was given no program to run: {arguments}")
            started = arguments[arguments.index("-e") + 1]
            require(started.startswith(prefix + os.sep) and os.access(started, os.X_OK),
                    f"the terminal was asked to run {started!r}, not an installed program")

            screen.request_close(session)
            screen.wait_gone(session, soon(), "the scan session's window to close")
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


def accept_area_note(screen):
    """The window's area, 215 x 296 mm, reaches past the test device's 200 mm:
    Scan says so in an information box first, which OK lets go on."""
    screen.wait_map("Information", soon())
    screen.press_return_on("Information")


def check_desktop_start(prefix, home, say=lambda text: None):
    """A start as the desktop entry makes it, in a home folder without
    settings: only a scanner name and a file name are typed before Scan."""
    exec_line = next(line for line in desktop_entry(prefix) if line.startswith("Exec="))
    command = shlex.split(exec_line[len("Exec="):])
    path = os.path.join(prefix, "bin") + os.pathsep + os.environ.get("PATH", "")
    program = shutil.which(command[0], path=path)
    require(program == os.path.join(prefix, "bin", command[0]), f"{exec_line} does not start {prefix}/bin/morvid")
    pictures = subprocess.run(["xdg-user-dir", "PICTURES"], env=dict(os.environ, HOME=home), check=True,
                              capture_output=True, text=True).stdout.strip()
    output_dir = pictures if os.path.isdir(pictures) else home
    user_folder = os.path.join(home, ".local/share/morvid")
    name = f"desktop-{os.getpid()}.pnm"
    require(not os.path.exists(os.path.join(output_dir, name)), f"{name} is there before the scan")
    runtime = tempfile.mkdtemp(prefix="morvid-runtime-")

    screen = Screen()
    try:
        env = screen.environment() | dict(XDG_RUNTIME_DIR=runtime, HOME=home, PATH=path)
        for variable in ("QT_QPA_PLATFORM", "XDG_DATA_HOME", "XDG_CONFIG_HOME"):
            env.pop(variable, None)
        say(f"starting {exec_line[len('Exec='):]} ({program}) in {home}")
        process = subprocess.Popen([program, *command[1:]], cwd=home, env=env, stdin=subprocess.DEVNULL)
        try:
            window = wait_ready(screen, TITLE)
            say(f"window {TITLE!r} is up; typing the scanner name test:0 and the file name {name}")
            screen.click(window, "ScanName")
            screen.xdotool("type", "test:0")
            # The list of scanners found opens under the field as it is
            # typed into; Escape closes it, as a click elsewhere would
            # only close it.
            screen.xdotool("key", "Escape")
            screen.click(window, "SaveAs")
            screen.xdotool("key", "End", "type", name)
            say("pressing Scan")
            screen.click(window, "DoScan")
            accept_area_note(screen)
            wait_for_image(os.path.join(output_dir, name))
            say(f"the image is there: {os.path.join(output_dir, name)} "
                f"({os.path.getsize(os.path.join(output_dir, name))} bytes)")
            for made in ("Settings.Mvd", "scanimage.exe", "DoScan.cmd"):
                require(os.path.lexists(os.path.join(user_folder, made)), f"no {made} in {user_folder}")
            say(f"{user_folder} holds {sorted(os.listdir(user_folder))}")
            screen.request_close(window)
            require(process.wait(timeout=WAIT) == 0, "the program did not end cleanly on a close request")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    finally:
        screen.close()
        shutil.rmtree(runtime)
    require(not os.path.exists(os.path.join(home, "Settings.Mvd")), "the desktop start wrote settings into home")


def check_build(cmake, build_dir):
    with tempfile.TemporaryDirectory(prefix="morvid-install-") as temporary:
        root = os.path.join(temporary, "root")
        work = os.path.join(temporary, "work")
        home = os.path.join(temporary, "home")
        for folder in (work, os.path.join(home, "Pictures"), os.path.join(home, ".config")):
            os.makedirs(folder)
        with open(os.path.join(home, ".config/user-dirs.dirs"), "w") as user_dirs:
            user_dirs.write('XDG_PICTURES_DIR="$HOME/Pictures"\n')
        subprocess.run([cmake, "--install", build_dir, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=root),
                       check=True, stdout=subprocess.DEVNULL)
        check_files(root)
        prefix = os.path.join(root, "usr")
        print("a start in a folder with settings")
        check_run(prefix, work)
        print("a start as the desktop entry makes it")
        check_desktop_start(prefix, home, say=print)
        require(os.path.isfile(os.path.join(home, "Pictures", f"desktop-{os.getpid()}.pnm")),
                "the desktop start did not scan into the pictures folder")


def main():
    if sys.argv[1] == "--desktop-start":
        check_desktop_start(sys.argv[2], os.path.expanduser("~"), say=print)
        print("desktop start check passed")
    else:
        check_build(sys.argv[1], sys.argv[2])
        print("install check passed")


if __name__ == "__main__":
    try:
        main()
    except (CheckFailed, TimedOut) as failure:
        sys.exit(f"install check failed: {failure}")
