#!/usr/bin/python3
"""Exit under a file-size limit: the settings message, then a clean end.

Runs the real program under `prlimit --fsize` on a private Xvfb, presses
Exit with Save Details checked, and expects the information box "File:
SETTINGS.MVD could not be written" instead of the process being killed by
SIGXFSZ half way through the record, and the old record kept byte for byte.

    exit_file_size_limit_test.py MORVID
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from form_points import form_title  # noqa: E402
from private_x import Screen, TimedOut  # noqa: E402

LIMIT = 1000  # bytes: less than the 1301 of the record
WAIT = 60.0  # seconds before a step that never happens counts as failed


class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def main():
    morvid = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="morvid-fsize-") as work:
        runtime = os.path.join(work, ".runtime")
        os.mkdir(runtime, 0o700)
        # A settings file, shorter than the limit, keeps the program in this
        # folder instead of the user's own.
        old = b"\0"
        with open(os.path.join(work, "Settings.Mvd"), "wb") as settings:
            settings.write(old)
        screen = Screen()
        try:
            env = screen.environment() | dict(XDG_RUNTIME_DIR=runtime)
            env.pop("QT_QPA_PLATFORM", None)
            program = subprocess.Popen(["prlimit", f"--fsize={LIMIT}", morvid], cwd=work, env=env,
                                       stdin=subprocess.DEVNULL)
            try:
                window, _ = screen.wait_map(form_title(), time.monotonic() + WAIT)
                screen.click(window, "DoExit")
                screen.wait_map("Information", time.monotonic() + WAIT)
                deadline = time.monotonic() + WAIT
                while program.poll() is None:
                    require(time.monotonic() < deadline, "the program did not end after the box")
                    screen.press_return_on("Information")
                    try:
                        program.wait(timeout=1)
                    except subprocess.TimeoutExpired:
                        pass
                status = program.returncode
                require(status == 0, f"the program ended with status {status}")
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()
        finally:
            screen.close()
        with open(os.path.join(work, "Settings.Mvd"), "rb") as settings:
            kept = settings.read()
        require(kept == old, f"the settings file holds {len(kept)} other bytes")
        left = sorted(name for name in os.listdir(work) if name != ".runtime")
        require(left == ["Settings.Mvd"], f"the folder holds {left}")


if __name__ == "__main__":
    try:
        main()
    except (CheckFailed, TimedOut) as failure:
        sys.exit(f"exit under a file-size limit failed: {failure}")
