"""A whole scan through cmd.exe next to scanimage writing the file itself.

cmd.exe gives the program the new file beside the target as its output,
watches its size for progress, checks the image is whole, flushes it and
renames it over the name. This measures what that costs: the same scan
line run directly (scanimage > file, the file opened by this bench) and as
the one line of a script run by cmd.exe /c, without a terminal and on a
pseudo-terminal (progress drawn), in interleaved rounds so that a slow
spell of the machine falls on all of them.

Wall time is the median over the rounds; CPU time is the children's user
plus system time. Ratios are of medians, never of differences.

  python3 bench/whole_scan_bench.py build/bin FOLDER
FOLDER is where the images go: its file system decides what the flush
costs (on tmpfs nothing; on a disk, writing the image out, which scanimage
writing directly leaves to the kernel for later).
"""

import os
import pty
import resource
import select
import statistics
import subprocess
import sys
import time

SIZES = {
    # about 12 MB: the test device's whole area in colour at 250 dpi
    "12 MB": (["--mode", "Color", "--resolution", "250", "-x", "215", "-y", "200"], 10),
    # about 410 MB: the test device's whole area, 16-bit colour at 1050 dpi
    "410 MB": (["--mode", "Color", "--depth", "16", "--resolution", "1050", "-x", "215", "-y", "200"], 4),
}


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def os2(path):
    return "C:" + path.replace("/", "\\")


def run_direct(scanimage, options, target):
    with open(target, "wb") as out:
        subprocess.run([scanimage, "-d", "test:0", *options], stdout=out, stderr=subprocess.DEVNULL, check=True)


def run_processor(cmd_exe, script, terminal):
    if not terminal:
        subprocess.run([cmd_exe, "/c " + os2(script)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        return
    leader, follower = pty.openpty()
    process = subprocess.Popen([cmd_exe, "/c " + os2(script)], stdin=follower, stdout=follower, stderr=follower)
    os.close(follower)
    while True:
        ready, _, _ = select.select([leader], [], [], 600)
        if not ready:
            process.kill()
            raise RuntimeError("cmd.exe on a terminal did not end")
        try:
            if not os.read(leader, 65536):
                break
        except OSError:
            break
    os.close(leader)
    if process.wait() != 0:
        raise RuntimeError("cmd.exe on a terminal failed")


def measure(action, leftovers):
    # Freeing the last round's image costs as much as writing it on some
    # file systems: it is done here, outside what is measured, for every way.
    for name in leftovers:
        if os.path.exists(name):
            os.remove(name)
    cpu = children_cpu()
    start = time.perf_counter()
    action()
    return time.perf_counter() - start, children_cpu() - cpu


def main():
    bin_dir, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    scanimage = os.path.join(bin_dir, "scanimage.exe")
    if not os.path.exists(scanimage):
        scanimage = "/usr/bin/scanimage"
    cmd_exe = os.path.join(bin_dir, "cmd.exe")
    print("| size | way | wall s (median) | CPU s (median) | wall ratio | CPU ratio |")
    print("|---|---|---|---|---|---|")
    for size, (options, rounds) in SIZES.items():
        direct_target = os.path.join(folder, "direct.pnm")
        target = os.path.join(folder, "through cmd.pnm")
        script = os.path.join(folder, "Bench.cmd")
        with open(script, "wb") as out:
            out.write(("scanimage -d test:0 " + " ".join(options) + " > " + os2(target) + "\r\n").encode())
        ways = {
            "scanimage > file": lambda: run_direct(scanimage, options, direct_target),
            "cmd.exe, no terminal": lambda: run_processor(cmd_exe, script, False),
            "cmd.exe on a terminal": lambda: run_processor(cmd_exe, script, True),
        }
        results = {way: ([], []) for way in ways}
        for round_number in range(rounds + 1):
            for way, action in ways.items():
                wall, cpu = measure(action, (direct_target, target))
                if round_number == 0:
                    continue  # the first round warms the caches
                results[way][0].append(wall)
                results[way][1].append(cpu)
            if round_number == rounds:
                break
        run_direct(scanimage, options, direct_target)
        with open(direct_target, "rb") as a, open(target, "rb") as b:
            if a.read() != b.read():
                raise RuntimeError("the image through cmd.exe differs from scanimage's own")
        real_size = os.path.getsize(target)
        base_wall = statistics.median(results["scanimage > file"][0])
        base_cpu = statistics.median(results["scanimage > file"][1])
        for way, (walls, cpus) in results.items():
            wall, cpu = statistics.median(walls), statistics.median(cpus)
            print(f"| {real_size / 1e6:.0f} MB | {way} | {wall:.3f} | {cpu:.3f} | {wall / base_wall:.3f} | "
                  f"{cpu / base_cpu:.3f} |")
        for name in (direct_target, target, script):
            os.remove(name)


if __name__ == "__main__":
    main()
