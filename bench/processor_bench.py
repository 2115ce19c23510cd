"""The command processor next to dash: start-up, memory and a long script.

dash is the floor because it is the smallest shell Debian has and what
/bin/sh is; the processor does less than a shell, so it should cost no more.
Runs are interleaved (processor, dash, processor, dash, ...) so that a slow
spell of the machine falls on both.

  start   one script that only ends ("EXIT" / "exit"), started directly and
          waited for; the time of starting and waiting for /usr/bin/true in
          the same way is taken off both, so the ratio compares the
          programs' own start-up, not the bench's. A start-up that is not
          above the floor by more than the floor's own scatter is not
          measurable here, and its ratio is not judged;
  memory  VmHWM of a processor that has read an empty script and waits at
          its prompt, next to dash waiting in `read`: the peak resident set
          of a started, idle processor;
  long    a script of 10,000 external commands.
"""

import os
import select
import statistics
import subprocess
import time

LONG_SCRIPT_LINES = 10_000
# An external command that neither dash nor the processor has built in.
EXTERNAL_COMMAND = "sleep 0"
TIMEOUT = 600.0  # seconds; a run that takes longer has failed


class ProcessorBenchError(RuntimeError):
    pass


def plain_environment():
    """PATH and LANG alone, so that nothing of the caller's environment steers the programs timed."""
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}


def timed_run(argv, env):
    """Wall time in ms of one run from start to end, which must succeed."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=[
            (os.POSIX_SPAWN_DUP2, null.fileno(), 1), (os.POSIX_SPAWN_DUP2, null.fileno(), 2)])
        _, status = os.waitpid(pid, 0)
        elapsed = (time.perf_counter() - start) * 1000
    if os.waitstatus_to_exitcode(status) != 0:
        raise ProcessorBenchError(f"{' '.join(argv)} ended with status {os.waitstatus_to_exitcode(status)}")
    return elapsed


def idle_peak_mib(argv, env, ready):
    """VmHWM in MiB once the program has written `ready` and waits for input."""
    process = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    try:
        output = b""
        deadline = time.monotonic() + TIMEOUT
        while not output.endswith(ready):
            if not select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))[0]:
                raise ProcessorBenchError(f"{argv[0]} never became ready")
            chunk = os.read(process.stdout.fileno(), 4096)
            if not chunk:
                raise ProcessorBenchError(f"{argv[0]} ended before it was ready")
            output += chunk
        with open(f"/proc/{process.pid}/status") as status:
            peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    finally:
        process.stdin.close()
        process.wait(timeout=TIMEOUT)
    return peak / 1024


class ProcessorBench:
    def __init__(self, cmd_exe, dash, work_dir, os2_name):
        self.env = plain_environment()

        def script(name, text):
            path = os.path.join(work_dir, name)
            with open(path, "w", newline="") as made:
                made.write(text)
            return path

        self.argv = {
            ("cmd", "start"): [cmd_exe, "/c", os2_name(script("start.cmd", "EXIT\r\n"))],
            ("dash", "start"): [dash, script("start.sh", "exit\n")],
            ("cmd", "memory"): [cmd_exe, "/k", os2_name(script("idle.cmd", ""))],
            ("dash", "memory"): [dash, script("idle.sh", "echo ready\nread line\n")],
            ("cmd", "long"): [cmd_exe, "/c", os2_name(script("long.cmd", (EXTERNAL_COMMAND + "\r\n") * LONG_SCRIPT_LINES))],
            ("dash", "long"): [dash, script("long.sh", (EXTERNAL_COMMAND + "\n") * LONG_SCRIPT_LINES)],
        }
        self.ready = {"cmd": b"] ", "dash": b"ready\n"}
        self.spawn_floor = [os.path.realpath("/usr/bin/true")]
        self.samples = {key: [] for key in self.argv}
        self.samples["floor", "start"] = []

    def round(self, name, counted):
        """One run of each program for `name` ("start", "memory" or "long")."""
        programs = ("cmd", "dash", "floor") if name == "start" else ("cmd", "dash")
        for program in programs:
            if name == "memory":
                value = idle_peak_mib(self.argv[program, name], self.env, self.ready[program])
            else:
                value = timed_run(self.spawn_floor if program == "floor" else self.argv[program, name], self.env)
            if counted:
                self.samples[program, name].append(value)

    def median(self, program, name):
        values = self.samples[program, name]
        return statistics.median(values) if values else None

    def own_start_up(self, program):
        """The program's median start-up less the spawn floor's, or None while
        that difference is within the floor's own scatter (its max - min):
        there it could as well be zero or below, and a ratio of it says
        nothing."""
        value, floor = self.median(program, "start"), self.median("floor", "start")
        if value is None or floor is None:
            return None
        scatter = max(self.samples["floor", "start"]) - min(self.samples["floor", "start"])
        own = value - floor
        return own if own > scatter else None

    def ratio(self, name):
        """The processor's median over dash's; for "start", of their own
        start-ups. None when a term is not measured or not above zero, so
        that no ratio is ever judged on a difference that can go below it."""
        if name == "start":
            processor, dash = self.own_start_up("cmd"), self.own_start_up("dash")
        else:
            processor, dash = self.median("cmd", name), self.median("dash", name)
        if processor is None or dash is None or processor <= 0 or dash <= 0:
            return None
        return processor / dash
