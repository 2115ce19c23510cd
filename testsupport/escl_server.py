#!/usr/bin/env python3
"""Three driverless (eSCL) scanners on 127.0.0.1, for tests that scan through
SANE's airscan backend without hardware.

    escl_server.py [--port N] [--root NAME]

Each device lives under /eSCL/<name>: an office multifunction ("mfp"), a
photo scanner ("photo") and a small 200 mm one ("pocket"), with capabilities
shaped like those real devices publish. Two more show how scanners fail:
"busy" is always at work for someone else (its status says Processing and
it answers a scan job with 503), and "picky" describes itself as the mfp
does but answers every scan job with 400. With --root, the device NAME also
answers at /eSCL/ itself, where a client that knows no other path (SANE's
escl backend) looks. A scan job gives one page from the
platen, then 404 as a platen does once its page is taken. The page is a PNG
of the size, resolution and colour mode asked, that shows where it was cut:
a grey pixel (x, y) is (x + y) mod 256, a colour one (x, y, x + y) mod 256,
and a one-bit page is a checkerboard of 16-pixel squares, white at the top
left.

Once it accepts connections it writes "listening on <port>" to standard
output (port 0, the default, lets the kernel choose). It ends when its
standard input reaches its end, so that it cannot outlive the test holding
the other end of that pipe, or when killed. Requests are logged to standard
error.
"""

import argparse
import http.server
import itertools
import struct
import sys
import threading
import uuid
import xml.etree.ElementTree as ElementTree
import zlib

PWG = "http://www.pwg.org/schemas/2010/12/sm"
SCAN = "http://schemas.hp.com/imaging/escl/2011/05/03"
OFFICE_RESOLUTIONS = (75, 100, 150, 200, 300, 600)


class Device:
    """A platen scanner as eSCL describes one; sizes in 300ths of an inch."""

    def __init__(self, model, width, height, modes, resolutions=OFFICE_RESOLUTIONS):
        self.model = model
        self.width = width
        self.height = height
        self.min_size = 16
        self.modes = modes
        self.resolutions = resolutions


MAKE = "Morvid"
DEVICES = {
    "mfp": Device("Office MFP 4100", 2550, 3508, ("BlackAndWhite1", "Grayscale8", "RGB24")),
    "photo": Device("Photo Scanner 9000F", 2550, 3508, ("Grayscale8", "RGB24"), OFFICE_RESOLUTIONS + (1200,)),
    "pocket": Device("Pocket Scanner 200", 2362, 2362, ("Grayscale8", "RGB24")),
    "busy": Device("Busy MFP 4100", 2550, 3508, ("Grayscale8", "RGB24")),
    "picky": Device("Picky MFP 4100", 2550, 3508, ("BlackAndWhite1", "Grayscale8", "RGB24")),
}


def capabilities(name, device):
    modes = "".join(f"<scan:ColorMode>{mode}</scan:ColorMode>" for mode in device.modes)
    resolutions = "".join(
        f"<scan:DiscreteResolution><scan:XResolution>{dpi}</scan:XResolution>"
        f"<scan:YResolution>{dpi}</scan:YResolution></scan:DiscreteResolution>"
        for dpi in device.resolutions)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerCapabilities xmlns:scan="{SCAN}" xmlns:pwg="{PWG}">
<pwg:Version>2.63</pwg:Version>
<pwg:MakeAndModel>{MAKE} {device.model}</pwg:MakeAndModel>
<pwg:SerialNumber>{name.upper()}0001</pwg:SerialNumber>
<scan:Manufacturer>{MAKE}</scan:Manufacturer>
<scan:UUID>{uuid.uuid5(uuid.NAMESPACE_URL, name)}</scan:UUID>
<scan:Platen><scan:PlatenInputCaps>
<scan:MinWidth>{device.min_size}</scan:MinWidth><scan:MaxWidth>{device.width}</scan:MaxWidth>
<scan:MinHeight>{device.min_size}</scan:MinHeight><scan:MaxHeight>{device.height}</scan:MaxHeight>
<scan:MaxScanRegions>1</scan:MaxScanRegions>
<scan:SettingProfiles><scan:SettingProfile>
<scan:ColorModes>{modes}</scan:ColorModes>
<scan:DocumentFormats><pwg:DocumentFormat>image/png</pwg:DocumentFormat>
<scan:DocumentFormatExt>image/png</scan:DocumentFormatExt></scan:DocumentFormats>
<scan:SupportedResolutions>
<scan:DiscreteResolutions>{resolutions}</scan:DiscreteResolutions>
</scan:SupportedResolutions>
<scan:ColorSpaces><scan:ColorSpace>sRGB</scan:ColorSpace></scan:ColorSpaces>
</scan:SettingProfile></scan:SettingProfiles>
<scan:SupportedIntents><scan:Intent>Document</scan:Intent><scan:Intent>Photo</scan:Intent></scan:SupportedIntents>
<scan:MaxOpticalXResolution>{device.resolutions[-1]}</scan:MaxOpticalXResolution>
<scan:MaxOpticalYResolution>{device.resolutions[-1]}</scan:MaxOpticalYResolution>
</scan:PlatenInputCaps></scan:Platen>
</scan:ScannerCapabilities>
"""


def status(name):
    state = "Processing" if name == "busy" else "Idle"
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerStatus xmlns:scan="{SCAN}" xmlns:pwg="{PWG}">
<pwg:Version>2.63</pwg:Version><pwg:State>{state}</pwg:State>
</scan:ScannerStatus>
"""


def png(width, height, mode):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ramp = bytes(range(256)) * (width // 256 + 2)  # (x + y) % 256 from offset y % 256
    if mode == "BlackAndWhite1":
        depth, colour_type = 1, 0
        squares = (b"\xff\xff\x00\x00" * (width // 32 + 1))[:(width + 7) // 8]
        inverse = bytes(255 - value for value in squares)
        rows = (squares if (y // 16) % 2 == 0 else inverse for y in range(height))
    elif mode == "Grayscale8":
        depth, colour_type = 8, 0
        rows = (ramp[y % 256:y % 256 + width] for y in range(height))
    else:
        depth, colour_type = 8, 2

        def rgb(y):
            row = bytearray(3 * width)
            row[0::3] = ramp[:width]
            row[1::3] = bytes([y % 256]) * width
            row[2::3] = ramp[y % 256:y % 256 + width]
            return bytes(row)
        rows = (rgb(y) for y in range(height))
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


class Job:
    def __init__(self, width, height, mode):
        self.width = width
        self.height = height
        self.mode = mode
        self.pages_left = 1


def pixels(length, dpi):
    """The pixels along `length` 300ths of an inch at `dpi`, to the nearest
    one: what a client reckons from millimetres too, so no edge is cut or
    padded."""
    return (length * dpi + 150) // 300


def scan_settings(body, device):
    """The page a ScanSettings document asks for, or why it cannot be made."""
    try:
        settings = ElementTree.fromstring(body)
    except ElementTree.ParseError as error:
        return None, f"unreadable scan settings: {error}"

    def text(path):
        node = settings.find(path, {"pwg": PWG, "scan": SCAN})
        return node.text.strip() if node is not None and node.text else None

    mode = text("scan:ColorMode")
    source = text("pwg:InputSource") or text("scan:InputSource") or "Platen"
    document_format = text("pwg:DocumentFormat") or text("scan:DocumentFormatExt") or "image/png"
    try:
        x_dpi, y_dpi = int(text("scan:XResolution")), int(text("scan:YResolution"))
        region = "pwg:ScanRegions/pwg:ScanRegion/pwg:"
        x, y = int(text(region + "XOffset") or 0), int(text(region + "YOffset") or 0)
        width, height = int(text(region + "Width")), int(text(region + "Height"))
    except (TypeError, ValueError):
        return None, "resolution or scan region missing"
    if mode not in device.modes:
        return None, f"colour mode {mode} not offered"
    if source != "Platen":
        return None, f"input source {source} not offered"
    if document_format != "image/png":
        return None, f"document format {document_format} not offered"
    if x_dpi not in device.resolutions or y_dpi != x_dpi:
        return None, f"resolution {x_dpi}x{y_dpi} not offered"
    if min(width, height) < device.min_size or x + width > device.width or y + height > device.height:
        return None, f"region {width}x{height}+{x}+{y} not on the platen"
    return Job(pixels(width, x_dpi), pixels(height, y_dpi), mode), None


class Scanners(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, root):
        super().__init__(("127.0.0.1", port), Handler)
        self.root = root
        self.jobs = {}
        self.job_numbers = itertools.count(1)
        self.lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keeps connections open, as devices do

    def reply(self, status, body=b"", content_type="text/xml", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if body:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def device(self):
        """The device the path names and the rest of the path."""
        parts = self.path.split("?")[0].strip("/").split("/")
        if len(parts) >= 3 and parts[0] == "eSCL" and parts[1] in DEVICES:
            return parts[1], DEVICES[parts[1]], parts[2:]
        if len(parts) >= 2 and parts[0] == "eSCL" and self.server.root:
            return self.server.root, DEVICES[self.server.root], parts[1:]
        return None, None, []

    def do_GET(self):
        name, device, rest = self.device()
        if rest == ["ScannerCapabilities"]:
            return self.reply(200, capabilities(name, device).encode())
        if rest == ["ScannerStatus"]:
            return self.reply(200, status(name).encode())
        if len(rest) == 3 and rest[0] == "ScanJobs" and rest[2] == "NextDocument":
            with self.server.lock:
                job = self.server.jobs.get((name, rest[1]))
                page = job is not None and job.pages_left > 0
                if page:
                    job.pages_left -= 1
            if page:
                return self.reply(200, png(job.width, job.height, job.mode), "image/png")
        self.reply(404)

    def do_POST(self):
        name, device, rest = self.device()
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if rest != ["ScanJobs"]:
            return self.reply(404)
        if name == "busy":
            return self.reply(503, b"busy with another job", "text/plain")
        if name == "picky":
            return self.reply(400, b"no scan job is taken", "text/plain")
        job, refusal = scan_settings(body, device)
        if refusal:
            self.log_message("refused: %s", refusal)
            return self.reply(409, refusal.encode(), "text/plain")
        with self.server.lock:
            number = str(next(self.server.job_numbers))
            self.server.jobs[(name, number)] = job
        self.log_message("job %s: %dx%d pixels, %s", number, job.width, job.height, job.mode)
        location = f"http://127.0.0.1:{self.server.server_address[1]}/eSCL/{name}/ScanJobs/{number}"
        self.reply(201, headers=[("Location", location)])

    def do_DELETE(self):
        name, _, rest = self.device()
        with self.server.lock:
            known = len(rest) == 2 and rest[0] == "ScanJobs" and self.server.jobs.pop((name, rest[1]), None)
        self.reply(200 if known else 404)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", choices=sorted(DEVICES))
    arguments = parser.parse_args()
    server = Scanners(arguments.port, arguments.root)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"listening on {server.server_address[1]}", flush=True)
    sys.stdin.buffer.read()  # until whoever started us is gone


if __name__ == "__main__":
    main()
