"""A private dbus-daemon: the session bus of a desktop, or the system bus a panel may need beside it."""

import os
import re
import shutil

from .child import Child, Started

# One configuration for every private bus of the tree (tests/support/session-bus.conf); the
# variants below include it and add only what differs.
CONFIG = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "session-bus.conf")

_VARIANT = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>{base}</include>
  <type>{kind}</type>
  {services}
  <policy context="default">
    {users}
  </policy>
</busconfig>
"""


class BusError(RuntimeError):
    pass


class SessionBus(Started):
    """A dbus-daemon listening in a folder of its own under `workdir`, stopped when the `with` block
    ends; `address` is what DBUS_SESSION_BUS_ADDRESS (or DBUS_SYSTEM_BUS_ADDRESS) takes.

    By default it runs session-bus.conf as it is: no service activation, so nothing installed on the
    machine starts behind the caller's back. A real panel needs more, and each addition is a small
    configuration that includes session-bus.conf: `kind` "system" for the system bus GNOME Shell
    wants, `services` for the session's standard activation folders (a panel's helpers start on
    demand), `any_user` for clients that run as another user (sway, which refuses root). `env` is
    the daemon's environment and so that of what it activates (None: this process's)."""

    def __init__(self, workdir, config=CONFIG, kind="session", services=False, any_user=False, env=None):
        self.workdir = workdir
        self.config = config
        self.kind = kind
        self.services = services
        self.any_user = any_user
        self.env = env
        self.name = "bus" if kind == "session" else kind + "-bus"
        self.address = None
        self.child = None

    def _config(self):
        if self.kind == "session" and not self.services and not self.any_user:
            return self.config
        path = os.path.join(self.workdir, self.name + ".conf")
        with open(path, "w") as f:
            f.write(_VARIANT.format(base=self.config, kind=self.kind,
                                    services="<standard_session_servicedirs/>" if self.services else "",
                                    users='<allow user="*"/>' if self.any_user else ""))
        return path

    def start(self):
        daemon = shutil.which("dbus-daemon")
        if not daemon:
            raise BusError("dbus-daemon is not installed (Debian package dbus)")
        folder = os.path.join(self.workdir, self.name)
        os.makedirs(folder, mode=0o700, exist_ok=True)
        log = os.path.join(self.workdir, self.name + ".log")
        self.child = Child([daemon, "--config-file=" + self._config(), "--address=unix:dir=" + folder, "--nofork",
                            "--print-address=1"], env=self.env,
                           stdout=os.path.join(self.workdir, self.name + ".address"), stderr=log, name="dbus-daemon")
        line = self.child.wait_for(lambda l: l.startswith("unix:"), timeout=10)
        if line is None:
            self.stop()
            raise BusError("dbus-daemon did not start (see %s)" % log)
        self.address = line.strip()
        if self.any_user:
            # The folders on the way to the socket must let the other user through, and the socket in.
            for path in (self.workdir, folder):
                os.chmod(path, 0o755)
            socket = re.search(r"path=([^,]+)", self.address)
            if socket:
                os.chmod(socket.group(1), 0o777)
        return self

    def stop(self):
        if self.child:
            self.child.stop()
            self.child = None
        self.address = None
