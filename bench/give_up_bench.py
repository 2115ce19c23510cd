"""The window while a terminal is given up, against the same window idle.

Morvid gives a terminal up when the session inside it has not begun within
10 seconds, and then ends the terminal. This measures what that ending
costs the window: its longest event-loop stall in the seconds after the
give-up, against its longest stall in as many seconds just after, with
nothing going on.

The only terminal Morvid finds on PATH is a stand-in that never starts
cmd.exe and does not close when asked: it ignores SIGTERM and SIGHUP and
sleeps, so it is there until it is killed, two seconds after the give-up.
Morvid runs on a private Xvfb, as bench.py's rounds do, with the device
question answered before each click and its scanner discovery off.

A stall is seen from outside, without a probe in the program: the bench
sends the window a _NET_WM_PING (the window manager's "are you alive"),
which Qt answers from its event loop, every PING_INTERVAL, and times each
answer from its sending to its reading. The longest such time over a period
is the period's longest stall, to within PING_INTERVAL. /proc is topped up
with sleeping processes of the bench's own to PROCESSES, what a desktop
session runs, so that anything which walks /proc pays what it would there.
"""

import contextlib
import os
import select
import subprocess
import time

from Xlib import X, display
from Xlib.protocol import event as xevent

from form_points import form_title
from private_x import Screen
from settings_record import os2_name, settings_record

PING_INTERVAL = 0.002  # seconds between pings
PERIOD = 3.0  # seconds of each period: the grace before the kill, and some
BEGIN_LIMIT = 10.0  # seconds Morvid waits for a session to begin
EVENT_TIMEOUT = 30.0
PROCESSES = 260

STAND_IN = """#!/bin/sh
# A terminal that never starts its program and does not close when asked.
echo $$ > '{pid}.new' && mv '{pid}.new' '{pid}'
trap '' TERM HUP
exec sleep 600
"""


class GiveUpBenchError(RuntimeError):
    pass


def process_count():
    return sum(entry.isdigit() for entry in os.listdir("/proc"))


def children_running(pid, command):
    """Whether `pid` has a child, ended or not, whose command name is `command`."""
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as children:
                for child in children.read().split():
                    with contextlib.suppress(FileNotFoundError, ProcessLookupError), \
                            open(f"/proc/{child}/comm") as name:
                        if name.read().strip() == command:
                            return True
        except (FileNotFoundError, ProcessLookupError):
            continue
    return False


class Pinger:
    """A connection of its own that pings one window and times the answers."""

    def __init__(self, name, window_id):
        self.display = display.Display(name)
        self.window = self.display.create_resource_object("window", window_id)
        self.root = self.display.screen().root
        # Qt answers by sending the ping back to the root window, to whoever
        # selected its structure notification there.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.protocols = self.display.intern_atom("WM_PROTOCOLS")
        self.ping = self.display.intern_atom("_NET_WM_PING")
        self.display.sync()
        self.sequence = 0

    def close(self):
        self.display.close()

    def _send(self):
        self.sequence += 1
        self.window.send_event(xevent.ClientMessage(
            window=self.window, client_type=self.protocols,
            data=(32, [self.ping, self.sequence, self.window.id, 0, 0])))
        self.display.flush()
        return self.sequence

    def _answers(self, timeout):
        """The sequence numbers answered within `timeout` seconds, each with when it was read."""
        if not self.display.pending_events():
            select.select([self.display], [], [], max(0.0, timeout))
        while self.display.pending_events():
            event = self.display.next_event()
            stamp = time.monotonic()
            # The answer is a sent event: its type carries the sent bit.
            if (event.type & 0x7F == X.ClientMessage and event.client_type == self.protocols
                    and event.data[1][0] == self.ping):
                yield event.data[1][1], stamp

    def longest_answer(self, seconds):
        """The longest time a ping waited for its answer, in ms, over `seconds` of pinging."""
        sent = {}
        longest = 0.0
        end = time.monotonic() + seconds
        next_ping = time.monotonic()
        while time.monotonic() < end or sent:
            now = time.monotonic()
            if now >= next_ping and now < end:
                sent[self._send()] = time.monotonic()
                next_ping = now + PING_INTERVAL
            if sent and now > end + EVENT_TIMEOUT:
                raise GiveUpBenchError(f"the window left {len(sent)} pings unanswered for {EVENT_TIMEOUT:.0f} s")
            for sequence, stamp in self._answers(next_ping - time.monotonic() if now < end else 0.05):
                if sequence in sent:
                    longest = max(longest, stamp - sent.pop(sequence))
        return longest * 1000


class GiveUpBench:
    def __init__(self, morvid, scanimage, work_dir):
        self.samples = {"give-up": [], "idle": []}
        self.processes = []  # the counts in /proc at each give-up
        folder = os.path.join(work_dir, "give-up")
        demo = os.path.join(folder, "demo")
        terminals = os.path.join(folder, "bin")
        runtime = os.path.join(folder, "runtime")
        os.makedirs(demo)
        os.makedirs(terminals)
        os.makedirs(runtime, mode=0o700)
        with open(os.path.join(demo, "Settings.Mvd"), "wb") as settings:
            settings.write(settings_record(["test:0", "0", os2_name(scanimage), "300", os2_name(demo) + "\\", ""]))
        self.output = os2_name(os.path.join(demo, "never-written.pnm"))
        self.stand_in_pid = os.path.join(folder, "terminal.pid")
        stand_in = os.path.join(terminals, "x-terminal-emulator")
        with open(stand_in, "w") as script:
            script.write(STAND_IN.format(pid=self.stand_in_pid))
        os.chmod(stand_in, 0o755)
        # Found under both names Morvid looks for, it is one terminal, tried once.
        os.symlink(stand_in, os.path.join(terminals, "xterm"))
        self.scanimage = os.path.basename(scanimage)
        self.sleepers, self.server, self.morvid, self.window, self.pinger = [], None, None, None, None
        try:
            self.server = Screen(damage_reports=True)
            env = self.server.environment() | dict(
                PATH=f"{terminals}:/usr/bin:/bin", XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
                XDG_CACHE_HOME=os.path.join(folder, "cache"), MORVID_NO_DISCOVERY="1")
            self.morvid = subprocess.Popen([morvid], cwd=demo, env=env, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.window, _ = self.server.wait_map(form_title(), time.monotonic() + EVENT_TIMEOUT)
            self.server.wait_drawn(self.window, time.monotonic() + EVENT_TIMEOUT)
            # SANE's test device scans 200 x 200 mm at most: a larger area
            # would be told in a box before any terminal is tried.
            for control, text in (("WEnd", "200"), ("HEnd", "200"), ("SaveAs", self.output)):
                self.server.click(self.window, control)
                self.server.xdotool("key", "ctrl+a", "type", "--delay", "2", text)
            self.pinger = Pinger(self.server.name, self.window.id)
            self.sleepers = [subprocess.Popen(["sleep", "infinity"]) for _ in range(PROCESSES - process_count())]
        except BaseException:
            self.close()
            raise

    def round(self, counted):
        """One Scan given up: the stall after the give-up, then the stall idle."""
        deadline = time.monotonic() + EVENT_TIMEOUT
        while children_running(self.morvid.pid, self.scanimage):
            if time.monotonic() > deadline:
                raise GiveUpBenchError("Morvid's question to the scanner did not end")
            time.sleep(0.05)
        with contextlib.suppress(FileNotFoundError):
            os.remove(self.stand_in_pid)
        self.server.drain()
        clicked = self.server.click(self.window, "DoScan")
        box, _ = self.server.wait_map("Error", clicked + BEGIN_LIMIT + EVENT_TIMEOUT)
        self.server.wait_drawn(box, time.monotonic() + EVENT_TIMEOUT)
        processes = process_count()
        give_up = self.pinger.longest_answer(PERIOD)
        terminal = self.stand_in_ended()
        idle = self.pinger.longest_answer(PERIOD)
        if not terminal:
            raise GiveUpBenchError(f"the stand-in terminal still ran {PERIOD:.0f} s after it was given up")
        self.server.press_return_on("Error")
        self.server.wait_gone(box, time.monotonic() + EVENT_TIMEOUT, "the box to close")
        if counted:
            self.samples["give-up"].append(give_up)
            self.samples["idle"].append(idle)
            self.processes.append(processes)

    def stand_in_ended(self):
        try:
            with open(self.stand_in_pid) as pid:
                os.kill(int(pid.read()), 0)
        except FileNotFoundError:
            raise GiveUpBenchError("the stand-in terminal was never started") from None
        except ProcessLookupError:
            return True
        return False

    def close(self):
        """Ends what the bench started; also what a failed start left."""
        if self.pinger:
            self.pinger.close()
        if self.morvid and self.morvid.poll() is None:
            if self.window:
                self.server.request_close(self.window)
            try:
                self.morvid.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.morvid.kill()
                self.morvid.wait()
        if self.server:
            self.server.close()
        for sleeper in self.sleepers:
            sleeper.kill()
            sleeper.wait()
