#!/usr/bin/python3
"""Start-up, memory and Scan-to-session benchmark of Morvid against Qt's floor.

Runs every program on a private Xvfb display, interleaved (A B C D A B C D
...), one warm-up round and then the counted rounds, and prints medians with
min-max and the ratios Morvid/floor. bench/run builds what this needs and
starts it; bench/README.md says how to read the table.

What is measured, per program start:
  map    from just before the process is started to the MapNotify of its
         top-level window (known by its title);
  paint  from the same start to the first DAMAGE report that falls inside
         that window after it was mapped (a DAMAGE object on the root window
         sees every drawing into any window);
  VmHWM  the peak resident set from /proc/PID/status, one second after map;
  scan   for Morvid: from a synthetic click on Scan (XTEST) to the MapNotify
         of the terminal window that is or becomes titled "cmd.exe" (the
         session's processor sets the title); for the terminal floor:
         from starting `x-terminal-emulator -T cmd.exe -e true` to the same.
         With --compare-build-dir, a second Morvid (another build, such as
         an earlier commit's) is measured the same way in every round, and
         its Scan to session is set against Morvid's.
Morvid is also measured, in every round, with a SANE whose device listing
takes a while (slow_listing.py), once finding the scanners and once with
that turned off (MORVID_NO_DISCOVERY=1): first paint, and Scan to session
clicked while the listing runs, against the same without it
(--no-discovery leaves that out).
Every time is taken on this side when the event is read from the X
connection, so all programs carry the same reading delay (well under 1 ms).
Then device_question_bench.py times asking SANE's test device what it offers
against the start of a scan of it (--no-question leaves that out), and
give_up_bench.py the window's longest stall while a terminal is given up,
against the same window idle (--no-give-up leaves that out).
"""

import argparse
import contextlib
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from private_x import Screen, TimedOut  # noqa: E402
from form_points import form_title  # noqa: E402
from settings_record import os2_name, settings_record  # noqa: E402
from processor_bench import ProcessorBench, ProcessorBenchError  # noqa: E402
from device_question_bench import DeviceQuestionBench  # noqa: E402
from slow_listing import SlowListing, SlowListingError  # noqa: E402
from give_up_bench import PERIOD, GiveUpBench, GiveUpBenchError  # noqa: E402

MORVID_TITLE = form_title()
SESSION_TITLE = "cmd.exe"
EVENT_TIMEOUT = 30.0  # seconds; a program that takes longer has failed
SESSION_END_TIMEOUT = 120.0
# How Morvid's scanner discovery runs scanimage.exe, unlike its other uses.
LISTING_OPTION = "--formatted-device-list="
# Longer than a run of Morvid lasts here, so that the listing still goes on
# when the window closes and ends it.
LISTING_SECONDS = 30


class BenchError(RuntimeError):
    pass


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise BenchError(f"no VmHWM for {pid}")


def children_named(pid, command):
    """The children of `pid` whose command name is `command`, ended ones not yet reaped included."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except (FileNotFoundError, ProcessLookupError):
            continue  # ended and reaped meanwhile
        name_end = text.rindex(")")
        if text[text.index("(") + 1:name_end] == command and int(text[name_end + 2:].split()[1]) == pid:
            found.append(int(entry))
    return found


def command_line(pid):
    """The arguments `pid` was started with; none once it has ended."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as arguments:
            return arguments.read().decode(errors="replace").split("\0")[:-1]
    except (FileNotFoundError, ProcessLookupError):
        return []


def is_listing(pid):
    return any(argument.startswith(LISTING_OPTION) for argument in command_line(pid))


def running(descriptor):
    """Whether the process of a process descriptor has yet to end."""
    return not select.select([descriptor], [], [], 0)[0]


def wait_children_gone(pid, command, deadline, but=lambda child: False):
    """Waits on each such child's end (a process descriptor) until `pid` has
    reaped them all, those for which `but` holds left aside."""
    while children := [child for child in children_named(pid, command) if not but(child)]:
        for child in children:
            try:
                descriptor = os.pidfd_open(child)
            except ProcessLookupError:
                continue
            try:
                if not select.select([descriptor], [], [], max(0.0, deadline - time.monotonic()))[0]:
                    raise BenchError(f"{command} (pid {child}) under {pid} did not end")
            finally:
                os.close(descriptor)


@dataclass
class Samples:
    map: list = field(default_factory=list)
    paint: list = field(default_factory=list)
    hwm: list = field(default_factory=list)
    session: list = field(default_factory=list)
    listing_at_map: list = field(default_factory=list)  # per scan: the listing still ran at the session's map


class Bench:
    def __init__(self, build_dir, floor_dir, work_dir, compare_dir=None, with_discovery=True):
        self.morvid = os.path.join(build_dir, "bin", "morvid")
        self.compared = compare_dir and os.path.join(compare_dir, "bin", "morvid")
        self.scanimage = os.path.join(build_dir, "bin", "scanimage.exe")
        self.floor_controls = os.path.join(floor_dir, "floor_controls")
        self.floor_bare = os.path.join(floor_dir, "floor_bare")
        for program in filter(None, (self.morvid, self.compared, self.scanimage, self.floor_controls,
                                     self.floor_bare)):
            if not os.access(program, os.X_OK):
                raise BenchError(f"not built: {program}")
        self.terminal = shutil.which("x-terminal-emulator") or shutil.which("xterm")
        if self.terminal is None:
            raise BenchError("no x-terminal-emulator or xterm on PATH")
        self.demo = os.path.join(work_dir, "demo")
        os.makedirs(self.demo)
        with open(os.path.join(self.demo, "Settings.Mvd"), "wb") as settings:
            settings.write(settings_record(
                ["test:0", "0", os2_name(self.scanimage), "300", os2_name(self.demo) + "\\", ""]))
        # The texts Morvid's start-up puts into its fields from those settings.
        self.field_texts = [f"{name}={text}" for name, text in (
            ("ScanName", "test:0"), ("ScanSpd", "0"), ("sanePath", os2_name(self.scanimage)), ("Resdpi", "300"),
            ("SaveAs", os2_name(self.demo) + "\\"), ("WSt", "0"), ("WEnd", "215"), ("HSt", "0"), ("HEnd", "296"))]
        runtime = os.path.join(work_dir, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.slow_listing = with_discovery and SlowListing(os.path.join(work_dir, "sane.d"), LISTING_SECONDS)
        self.server = Screen(damage_reports=True)
        # The kept list of scanners goes to a cache of the bench's own, not the user's.
        self.env = self.server.environment() | dict(XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
                                                    XDG_CACHE_HOME=os.path.join(work_dir, "cache"))
        self.scan_count = 0

    def listing_env(self, discovery):
        """Morvid's environment with SANE listing slowly; discovery on or off."""
        return self.env | self.slow_listing.environment() | ({} if discovery else {"MORVID_NO_DISCOVERY": "1"})

    def start(self, argv, cwd=None, env=None):
        self.server.drain()
        start = time.monotonic()
        process = subprocess.Popen(argv, cwd=cwd, env=env or self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return process, start

    def end(self, process, window):
        if process.poll() is None:
            self.server.request_close(window)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                raise BenchError(f"{process.args[0]} did not close on request")

    def window_start(self, argv, title, samples, cwd=None, env=None):
        """Starts a Qt program and records map, paint and VmHWM; returns it running."""
        process, start = self.start(argv, cwd, env)
        deadline = start + EVENT_TIMEOUT
        window, mapped = self.server.wait_map(title, deadline)
        painted = self.server.wait_paint(window, deadline)
        time.sleep(max(0.0, mapped + 1.0 - time.monotonic()))
        hwm = vm_hwm_kib(process.pid)
        samples.map.append((mapped - start) * 1000)
        samples.paint.append((painted - start) * 1000)
        samples.hwm.append(hwm / 1024)
        return process, window

    def scan(self, process, window, samples, listing=None):
        """Types an area and an output file name, clicks Scan, and waits for the session.
        The click waits for any question Morvid put to the scanner ahead
        (scanimage.exe -A, asked at start-up) to be answered, so that it
        times a Scan of a device already asked. It waits for Morvid's device
        listing as well when `listing` is None; else there must be a listing
        running at the click (True), left to run, or none (False)."""
        self.scan_count += 1
        output = os.path.join(self.demo, f"scan-{self.scan_count}.pnm")
        # SANE's test device scans 200 x 200 mm at most; the window's own
        # area, larger, would have Morvid tell so in a box before the session.
        for control, text in (("WEnd", "200"), ("HEnd", "200"), ("SaveAs", os2_name(output))):
            self.server.click(window, control)
            self.server.xdotool("key", "ctrl+a", "type", "--delay", "2", text)
        time.sleep(0.3)  # let the window take the last key before the click
        with contextlib.ExitStack() as held:
            listings = self.wait_question(process.pid, listing, held)
            self.server.drain()
            clicked = self.server.click(window, "DoScan")
            session, mapped = self.server.wait_map(SESSION_TITLE, clicked + EVENT_TIMEOUT)
            if listing:
                samples.listing_at_map.append(all(map(running, listings)))
        samples.session.append((mapped - clicked) * 1000)
        self.server.wait_gone(session, time.monotonic() + SESSION_END_TIMEOUT, "the session's window to close")
        if not os.path.exists(output):
            raise BenchError(f"the scan wrote no {output}")
        os.remove(output)

    def wait_question(self, pid, listing, held):
        """Waits until Morvid's children running scanimage.exe have ended, its
        device listing aside unless `listing` is None (see scan); returns a
        process descriptor of each listing, which runs, closed with `held`."""
        scanimage = os.path.basename(self.scanimage)
        deadline = time.monotonic() + EVENT_TIMEOUT
        if listing is None:
            wait_children_gone(pid, scanimage, deadline)
            return []
        wait_children_gone(pid, scanimage, deadline, but=is_listing)
        listings = []
        for child in filter(is_listing, children_named(pid, scanimage)):
            try:
                listings.append(os.pidfd_open(child))
            except ProcessLookupError:
                raise BenchError("Morvid's device listing ended before Scan was clicked") from None
            held.callback(os.close, listings[-1])
        if bool(listings) != listing:
            raise BenchError("Morvid ran no device listing by the time Scan was clicked" if listing
                             else "Morvid ran a device listing with MORVID_NO_DISCOVERY=1")
        if not all(map(running, listings)):
            raise BenchError("Morvid's device listing ended before Scan was clicked")
        return listings

    def run_morvid(self, program, samples, with_scan, env=None, listing=None):
        process, window = self.window_start([program], MORVID_TITLE, samples, cwd=self.demo, env=env)
        try:
            if with_scan:
                self.scan(process, window, samples, listing)
        finally:
            self.end(process, window)

    def run_floor(self, argv, title, samples):
        process, window = self.window_start(argv, title, samples)
        self.end(process, window)

    def run_terminal(self, samples):
        process, start = self.start([self.terminal, "-T", SESSION_TITLE, "-e", "true"])
        _, mapped = self.server.wait_map(SESSION_TITLE, start + EVENT_TIMEOUT)
        samples.session.append((mapped - start) * 1000)
        process.wait(timeout=EVENT_TIMEOUT)

    def close(self):
        self.server.close()
        if self.slow_listing:
            self.slow_listing.close()


def summary(values, unit, digits=0):
    if not values:
        return "pending"
    return (f"{statistics.median(values):.{digits}f} {unit} "
            f"({min(values):.{digits}f}-{max(values):.{digits}f})")


def verdict(ratio, target):
    """"met" or "MISSED" for a ratio of two quantities above zero. Anything
    else (no ratio, or one from a term at or below zero, which a difference
    of noisy times can be) is never judged: it says nothing about the
    target."""
    if ratio is None or ratio <= 0:
        return "not judged"
    return "met" if ratio <= target else "MISSED"


def shown_ratio(ratio):
    return "-" if ratio is None else f"{ratio:.3f}"


def ratio_row(name, numerator, denominator, target=None):
    """One row of ratios of medians; a row without a target is for reading only."""
    limit = "" if target is None else f"≤ {target:.2f}"
    if not numerator or not denominator:
        return f"| {name} | pending | {limit} | {'pending' if target else ''} |"
    top, bottom = statistics.median(numerator), statistics.median(denominator)
    ratio = top / bottom if top > 0 and bottom > 0 else None
    return f"| {name} | {shown_ratio(ratio)} | {limit} | {'' if target is None else verdict(ratio, target)} |"


def processor_rows(processor):
    """The command processor's rows: its medians, dash's, and their ratio."""
    if processor is None:
        return []
    rows = [
        "",
        "| Command processor | cmd.exe | dash | Ratio | Target | |",
        "|---|---|---|---|---|---|",
    ]
    for name, title, unit, digits in (("start", "Start-up (spawn floor taken off)", "ms", 2),
                                      ("memory", "VmHWM, started and idle", "MiB", 1),
                                      ("long", "10,000 external commands", "ms", 0)):
        target = 1.1 if name == "long" else 1.2
        ratio = processor.ratio(name)
        rows.append(f"| {title} | {summary(processor.samples['cmd', name], unit, digits)} | "
                    f"{summary(processor.samples['dash', name], unit, digits)} | {shown_ratio(ratio)} | "
                    f"≤ {target:.2f} | {verdict(ratio, target)} |")
    rows.append(f"| Spawn floor (`/usr/bin/true`) | {summary(processor.samples['floor', 'start'], 'ms', 2)} | | | | |")
    return rows


def question_rows(question):
    """The device question's rows: each command's median and its ratio to the scan start's."""
    if question is None:
        return []
    rows = [
        "",
        "| SANE as installed (`/etc/sane.d`) | Time | / scan start | Target | |",
        "|---|---|---|---|---|",
    ]
    for name, target in (("question", 1.0), ("scan", None), ("list", None)):
        ratio = question.ratio(name)
        rows.append(f"| `{' '.join(['scanimage', *question.argv[name][1:]])}` | "
                    f"{summary(question.samples[name], 'ms', 1)} | {shown_ratio(ratio)} | "
                    f"{'' if target is None else f'≤ {target:.2f}'} | "
                    f"{'' if target is None else verdict(ratio, target)} |")
    return rows


def run_give_up(build_dir, rounds):
    """Scans given up by the only terminal there is, one warm-up round and then the counted rounds."""
    with tempfile.TemporaryDirectory(prefix="morvid-bench-") as work_dir:
        give_up = GiveUpBench(os.path.join(build_dir, "bin", "morvid"), os.path.join(build_dir, "bin", "scanimage.exe"),
                              work_dir)
        try:
            for round_number in range(rounds + 1):
                give_up.round(round_number > 0)
        finally:
            give_up.close()
    print("give-up done", file=sys.stderr)
    return give_up


def give_up_rows(give_up):
    """The window's longest stall after a terminal is given up, and idle, with their ratio."""
    if give_up is None:
        return []
    stalls = give_up.samples
    ratio = statistics.median(stalls["give-up"]) / statistics.median(stalls["idle"])
    return [
        "",
        f"| Morvid's window, longest event-loop stall over {PERIOD:.0f} s | Stall | / idle | Target | |",
        "|---|---|---|---|---|",
        f"| Right after a terminal that never starts cmd.exe is given up | {summary(stalls['give-up'], 'ms', 1)} | "
        f"{shown_ratio(ratio)} | ≤ 1.25 | {verdict(ratio, 1.25)} |",
        f"| Idle, just after that | {summary(stalls['idle'], 'ms', 1)} | 1.000 | | |",
        "",
        f"/proc held {min(give_up.processes)} to {max(give_up.processes)} processes at the give-ups.",
    ]


def morvid_row(label, samples, with_scan):
    return (f"| {label} | {summary(samples.map, 'ms')} | {summary(samples.paint, 'ms')} | "
            f"{summary(samples.hwm, 'MiB', 1)} | {summary(samples.session, 'ms') if with_scan else 'pending'} |")


def listing_note(discovery):
    """Says that every Scan of the discovery row was clicked while the listing ran, and at how many of the
    session's maps it still ran."""
    clicks = len(discovery.listing_at_map)
    return ["", f"Morvid's device listing (`scanimage.exe {LISTING_OPTION}...`, net waiting {LISTING_SECONDS} s) "
                f"was running at each of the {clicks} counted clicks on Scan while discovery ran, and still at "
                f"the session's map in {sum(discovery.listing_at_map)}."]


def discovery_rows(discovery, quiet, with_scan):
    """The rows of discovery against the same Morvid with it off."""
    if discovery is None:
        return [], []
    programs = [morvid_row("Morvid, SANE listing slowly, finding the scanners", discovery, with_scan),
                morvid_row("Morvid, SANE listing slowly, `MORVID_NO_DISCOVERY=1`", quiet, with_scan)]
    ratios = [ratio_row("Start to first paint with discovery running / discovery off", discovery.paint, quiet.paint,
                        1.02)]
    if with_scan:
        ratios.append(ratio_row("Scan to session while discovery runs / discovery off", discovery.session,
                                quiet.session, 1.05))
    return programs, ratios


def report(results, rounds, with_scan, processor, question, compare_dir):
    morvid, controls, bare, terminal = (results[k] for k in ("morvid", "controls", "bare", "terminal"))
    compared = results.get("compared")
    discovery_programs, discovery_ratios = discovery_rows(results.get("discovery"), results.get("quiet"), with_scan)
    lines = [
        f"{rounds} counted rounds after one warm-up; median (min-max).",
        "",
        "| Program | Start to map | Start to first paint | VmHWM 1 s after map | Scan to session |",
        "|---|---|---|---|---|",
        morvid_row("Morvid", morvid, with_scan),
        *([morvid_row(f"Morvid of `{compare_dir}`", compared, with_scan)] if compared else []),
        *discovery_programs,
        f"| Qt floor, same window | {summary(controls.map, 'ms')} | {summary(controls.paint, 'ms')} | "
        f"{summary(controls.hwm, 'MiB', 1)} | |",
        f"| Qt floor, bare window | {summary(bare.map, 'ms')} | {summary(bare.paint, 'ms')} | "
        f"{summary(bare.hwm, 'MiB', 1)} | |",
        f"| Terminal floor (`x-terminal-emulator -T cmd.exe -e true`) | | | | "
        f"{summary(terminal.session, 'ms')} |",
        "",
        "| Ratio, Morvid / floor | Value | Target | |",
        "|---|---|---|---|",
        ratio_row("Start to first paint / same-window floor", morvid.paint, controls.paint, 1.05),
        ratio_row("VmHWM / same-window floor", morvid.hwm, controls.hwm, 1.05),
        ratio_row("Scan to session / terminal floor", morvid.session, terminal.session, 1.05),
        ratio_row("Start to map / same-window floor (no target)", morvid.map, controls.map),
        *([ratio_row("Scan to session / compared build", morvid.session, compared.session, 1.05)]
          if compared and with_scan else []),
        *([ratio_row("Start to first paint / compared build (no target)", morvid.paint, compared.paint)]
          if compared else []),
        *discovery_ratios,
        *(listing_note(results["discovery"]) if discovery_ratios and with_scan else []),
        *processor_rows(processor),
        *question_rows(question),
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default="build", help="Morvid's build tree (default: build)")
    parser.add_argument("--floor-dir", help="where floor_bare and floor_controls are (default: BUILD/bench-floor)")
    parser.add_argument("--rounds", type=int, default=10, help="counted rounds, at least 8 (default: 10)")
    parser.add_argument("--no-scan", action="store_true", help="leave out Scan to session")
    parser.add_argument("--no-processor", action="store_true", help="leave out the command processor's rows")
    parser.add_argument("--long-rounds", type=int, default=3,
                        help="counted rounds of the 10,000-line script (default: 3)")
    parser.add_argument("--compare-build-dir", help="another build tree whose Morvid is measured beside this one")
    parser.add_argument("--no-question", action="store_true",
                        help="leave out the device question against a scan's start")
    parser.add_argument("--no-discovery", action="store_true",
                        help="leave out Morvid finding the scanners against Morvid with that turned off")
    parser.add_argument("--no-give-up", action="store_true",
                        help="leave out the window's stall while a terminal is given up against the window idle")
    arguments = parser.parse_args()
    if arguments.rounds < 8:
        parser.error("at least 8 counted rounds")
    build_dir = os.path.abspath(arguments.build_dir)
    floor_dir = os.path.abspath(arguments.floor_dir or os.path.join(build_dir, "bench-floor"))
    with_scan = not arguments.no_scan
    compare_dir = arguments.compare_build_dir and os.path.abspath(arguments.compare_build_dir)
    with_discovery = not arguments.no_discovery

    results = {name: Samples() for name in ("morvid", "controls", "bare", "terminal")}
    if compare_dir:
        results["compared"] = Samples()
    if with_discovery:
        results["discovery"], results["quiet"] = Samples(), Samples()
    with tempfile.TemporaryDirectory(prefix="morvid-bench-") as work_dir:
        bench = Bench(build_dir, floor_dir, work_dir, compare_dir, with_discovery)
        try:
            for round_number in range(arguments.rounds + 1):
                counted = round_number > 0
                target = results if counted else {name: Samples() for name in results}
                morvids = [(bench.morvid, "morvid", None, None),
                           *([(bench.compared, "compared", None, None)] if compare_dir else [])]
                discoveries = [(bench.morvid, "discovery", bench.listing_env(True), True),
                               (bench.morvid, "quiet", bench.listing_env(False), False)] if with_discovery else []
                # Of each pair, each goes first in every other round, so neither
                # always follows the other into caches it left warm.
                for pair in (morvids, discoveries):
                    for program, key, env, listing in pair[::-1] if round_number % 2 else pair:
                        bench.run_morvid(program, target[key], with_scan, env, listing)
                bench.run_floor([bench.floor_controls, *bench.field_texts], "Floor controls", target["controls"])
                bench.run_floor([bench.floor_bare], "Floor bare", target["bare"])
                bench.run_terminal(target["terminal"])
                print(f"round {round_number}{'' if counted else ' (warm-up)'} done", file=sys.stderr)
        finally:
            bench.close()
        processor = None
        if not arguments.no_processor:
            processor = ProcessorBench(os.path.join(build_dir, "bin", "cmd.exe"), shutil.which("dash") or "/bin/dash",
                                       work_dir, os2_name)
            for name, counted_rounds in (("start", 4 * arguments.rounds), ("memory", arguments.rounds),
                                         ("long", arguments.long_rounds)):
                for round_number in range(counted_rounds + 1):
                    processor.round(name, round_number > 0)
                print(f"processor: {name} done", file=sys.stderr)
    question = None
    if not arguments.no_question:
        question = DeviceQuestionBench(bench.scanimage)
        for round_number in range(arguments.rounds + 1):
            question.round(round_number > 0)
        print("device question done", file=sys.stderr)
    give_up = None if arguments.no_give_up else run_give_up(build_dir, arguments.rounds)
    print(report(results, arguments.rounds, with_scan, processor, question, compare_dir))
    print("\n".join(give_up_rows(give_up)))


if __name__ == "__main__":
    try:
        main()
    except (BenchError, ProcessorBenchError, SlowListingError, GiveUpBenchError, TimedOut) as error:
        sys.exit(f"bench: {error}")
