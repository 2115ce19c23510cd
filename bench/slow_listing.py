"""A SANE configuration whose device listing takes a while, with neither
hardware nor network.

dll.conf names SANE's test backend and net; net.conf names one loopback
address and a connect_timeout. On that address SANE's port is held by a
listener that never accepts, its queue kept full by one connection of our
own, so the kernel drops the opening packet of every other connection: net
waits out the whole timeout in each listing (scanimage -L or -f) before it
lists test's devices. A scan or question that names test:0 loads the test
backend alone and is not slowed.

    listing = SlowListing(folder, seconds=30)
    env = base | listing.environment()
    ...
    listing.close()
"""

import errno
import os
import random
import shutil
import socket

TEST_CONF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testsupport", "sane.d", "test.conf")
# Another loopback address than 127.0.0.1, where the tests' saned listens, and
# a new one whenever the one drawn is taken (by another bench, say).
ADDRESS_DRAWS = 20


class SlowListingError(RuntimeError):
    pass


class SlowListing:
    def __init__(self, folder, seconds):
        self.folder = folder
        os.makedirs(folder)
        try:
            port = socket.getservbyname("sane-port", "tcp")
        except OSError:
            port = 6566  # where net turns without the service's name
        self.listener = socket.socket()
        for _ in range(ADDRESS_DRAWS):
            address = "127." + ".".join(str(random.randint(1, 254)) for _ in range(3))
            try:
                self.listener.bind((address, port))
                break
            except OSError as failure:
                if failure.errno != errno.EADDRINUSE:
                    raise
        else:
            self.listener.close()
            raise SlowListingError(f"SANE's port {port} is taken on every loopback address tried")
        # A queue of one, which our own connection fills: the kernel then
        # drops the opening packet of every other.
        self.listener.listen(0)
        self.filler = socket.create_connection((address, port))
        with open(os.path.join(folder, "dll.conf"), "w") as conf:
            conf.write("test\nnet\n")
        with open(os.path.join(folder, "net.conf"), "w") as conf:
            conf.write(f"connect_timeout = {seconds}\n{address}\n")
        shutil.copy(TEST_CONF, folder)

    def environment(self):
        """What makes SANE read this configuration, and keeps net's Avahi
        browsing off the machine's system bus."""
        return {"SANE_CONFIG_DIR": self.folder,
                "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.folder, "no-system-bus")}

    def close(self):
        self.filler.close()
        self.listener.close()
