#!/usr/bin/env python3
"""scanimage for a scanner known by its recorded option listing alone.

Linked into a folder as scanimage.exe, beside a file "recorded-device"
whose first line is a device name and whose other lines are what
`scanimage -A` printed for that device. Asked for that device's options
(-A, --all-options, --help), it prints them; asked to scan it, it scans
with SANE's test device under the same options, so that the image is one
that device would make, in the mode it is left in; for any other device it
is the real scanimage.
"""
import os
import shutil
import sys

DEVICE_FLAGS = ("-d", "--device-name")
OPTION_FLAGS = ("-A", "--all-options", "-h", "--help")
STAND_IN = "test:0"


def device_of(arguments):
    """The device named, and the arguments with it named as given."""
    for index, argument in enumerate(arguments):
        if argument in DEVICE_FLAGS and index + 1 < len(arguments):
            return arguments[index + 1], lambda name: arguments[:index + 1] + [name] + arguments[index + 2:]
        if argument.startswith("--device-name="):
            return argument.split("=", 1)[1], lambda name: (
                arguments[:index] + ["--device-name=" + name] + arguments[index + 1:])
    return None, None


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "recorded-device"), encoding="utf-8") as recording:
        recorded_name = recording.readline().rstrip("\n")
        listing = recording.read()
    arguments = sys.argv[1:]
    name, renamed = device_of(arguments)
    scanimage = shutil.which("scanimage")
    if name == recorded_name:
        if any(argument in OPTION_FLAGS for argument in arguments):
            sys.stdout.write(listing)
            return 0
        arguments = renamed(STAND_IN)
    os.execv(scanimage, ["scanimage", *arguments])


if __name__ == "__main__":
    sys.exit(main())
