"""A private X server for the benchmark, the install check and the
screenshot, and reading window titles on it.
"""
import os
import subprocess

from Xlib import X, Xatom, error


def start_xvfb():
    """A private Xvfb on a free display: its process and the display's name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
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
