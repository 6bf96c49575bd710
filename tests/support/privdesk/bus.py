"""A private session dbus-daemon."""

import os
import shutil

from .child import Child, Started

# One configuration for every private bus of the tree (tests/support/session-bus.conf).
CONFIG = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "session-bus.conf")


class BusError(RuntimeError):
    pass


class SessionBus(Started):
    """A dbus-daemon listening in a folder of its own under `workdir`, stopped when the `with` block
    ends; `address` is what DBUS_SESSION_BUS_ADDRESS takes. The configuration activates no
    services, so nothing installed on the machine starts behind the caller's back."""

    def __init__(self, workdir, config=CONFIG):
        self.workdir = workdir
        self.config = config
        self.address = None
        self.child = None

    def start(self):
        daemon = shutil.which("dbus-daemon")
        if not daemon:
            raise BusError("dbus-daemon is not installed (Debian package dbus)")
        folder = os.path.join(self.workdir, "bus")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        self.child = Child([daemon, "--config-file=" + self.config, "--address=unix:dir=" + folder, "--nofork",
                            "--print-address=1"], stdout=os.path.join(self.workdir, "bus.address"),
                           stderr=os.path.join(self.workdir, "bus.log"), name="dbus-daemon")
        line = self.child.wait_for(lambda l: l.startswith("unix:"), timeout=10)
        if line is None:
            self.stop()
            raise BusError("dbus-daemon did not start (see %s)" % os.path.join(self.workdir, "bus.log"))
        self.address = line.strip()
        return self

    def stop(self):
        if self.child:
            self.child.stop()
            self.child = None
        self.address = None
