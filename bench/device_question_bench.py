"""Asking a device what it offers, next to the start of a scan of it.

Morvid asks `scanimage --device-name=NAME -A` ahead of a Scan; this weighs
that question against what a scan of the same device pays before its first
line anyway: opening the device. The scan is a tiny one (10 by 10 mm at
50 dpi, grey), so its time is almost all start. `scanimage --help -d NAME`
lists every device of every configured backend, for scale: that is what
asking without a device name would cost.

SANE runs with Debian's configuration as installed (/etc/sane.d, every
backend of dll.conf), as a user's machine has it; the environment holds
only PATH and LANG, so no SANE_CONFIG_DIR of a test narrows it. Runs are
interleaved (question, scan, list, question, ...) so that a slow spell of
the machine falls on all three.
"""

import statistics

from processor_bench import plain_environment, timed_run

DEVICE = "test:0"


class DeviceQuestionBench:
    def __init__(self, scanimage):
        self.argv = {
            "question": [scanimage, "-d", DEVICE, "-A"],
            "scan": [scanimage, "-d", DEVICE, "--mode", "gray", "-l", "0", "-t", "0", "-x", "10", "-y", "10",
                     "--resolution", "50"],
            "list": [scanimage, "--help", "-d", DEVICE],
        }
        self.env = plain_environment()
        self.samples = {name: [] for name in self.argv}

    def round(self, counted):
        for name, argv in self.argv.items():
            value = timed_run(argv, self.env)
            if counted:
                self.samples[name].append(value)

    def ratio(self, name):
        """`name`'s median over the scan start's, or None before both are measured."""
        if not self.samples[name] or not self.samples["scan"]:
            return None
        return statistics.median(self.samples[name]) / statistics.median(self.samples["scan"])
