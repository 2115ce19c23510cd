"""OS/2-style names and the raw settings record, as the demo, the benchmark
and the install check write them.
"""

# The settings record: six counted strings, each a length byte and then its
# capacity in bytes, in this order: scanner name, speed, scanimage.exe path,
# resolution, output directory, PMView path.
SETTINGS_CAPACITIES = (20, 255, 255, 255, 255, 255)


def os2_name(host_path):
    """The OS/2-style name of an absolute host path: drive C: is the root."""
    return "C:" + host_path.replace("/", "\\")


def settings_record(values):
    """The 1301 bytes of Settings.Mvd holding the six texts."""
    record = b""
    for value, capacity in zip(values, SETTINGS_CAPACITIES, strict=True):
        data = value.encode("utf-8")
        if len(data) > capacity:
            raise ValueError(f"'{value}' is longer than {capacity} bytes")
        record += bytes([len(data)]) + data + bytes(capacity - len(data))
    assert len(record) == 1301
    return record
