#!/usr/bin/env python3
"""The demo's first scan is a picture: with the SANE configuration that
make-demo gives the demo, the test device, scanned as the demo's Scan
scans it, draws more than one colour.

    scripts/make_demo_test.py BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile


def pixels(image):
    """The sample bytes of a binary PNM image (P5 or P6, 8 bits)."""
    fields = []
    position = 0
    while len(fields) < 4:
        while image[position:position + 1].isspace():
            position += 1
        end = position
        while end < len(image) and not image[end:end + 1].isspace():
            end += 1
        if end == len(image):
            sys.exit("make_demo_test: the scan gave no whole PNM header")
        fields.append(image[position:end])
        position = end
    return image[position + 1:]


def main():
    build_dir = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory(prefix="morvid-demo-") as demo:
        subprocess.run([os.path.join(here, "make-demo"), build_dir, demo], check=True)
        env = dict(os.environ, SANE_CONFIG_DIR=os.path.join(demo, "sane.d") + ":")
        scan = subprocess.run([os.path.join(build_dir, "bin", "scanimage.exe"), "-d", "test:0", "--mode", "color",
                               "-l", "0", "-t", "0", "-x", "100", "-y", "100", "--resolution", "50"],
                              env=env, cwd=demo, capture_output=True, check=True, timeout=120)
    samples = pixels(scan.stdout)
    colours = {samples[i:i + 3] for i in range(0, len(samples) - 2, 3)}
    if len(colours) < 2:
        sys.exit(f"make_demo_test: the demo's scan is one colour ({len(samples)} sample bytes)")
    print(f"the demo's scan shows {len(colours)} colours")


if __name__ == "__main__":
    main()
