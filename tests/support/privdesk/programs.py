"""The helper programs the tests build: the StatusNotifierWatcher and the TCP listener."""

import itertools
import os

from .child import Child, Started

_numbers = itertools.count(1)


class ProgramError(RuntimeError):
    pass


def _program(bin_dir, name):
    path = os.path.join(bin_dir, name)
    if not os.access(path, os.X_OK):
        raise ProgramError("%s is missing; build it: cmake --build <build dir> --target %s" % (path, name))
    return path


class Watcher(Started):
    """The test StatusNotifierWatcher (tarnwick-test-sni-watcher) on the bus at `bus_address`, with a
    host registered from the start as a panel would have (`host`). Its events are lines:
    "item <service>", "item-gone <service>", "host <service>"; events() returns them in order, and
    wait_item() waits for the next item to register."""

    def __init__(self, bin_dir, workdir, bus_address, host=True):
        self.program = _program(bin_dir, "tarnwick-test-sni-watcher")
        self.workdir = workdir
        self.bus_address = bus_address
        self.host = host
        self.child = None

    def start(self):
        argv = [self.program, "--bus", self.bus_address] + (["--host"] if self.host else [])
        self.child = Child(argv, stdout=os.path.join(self.workdir, "watcher.out"),
                           stderr=os.path.join(self.workdir, "watcher.log"), name="watcher")
        if self.child.wait_for(lambda l: l == "ready", timeout=10) is None:
            self.stop()
            raise ProgramError("the test watcher did not start (see %s)" % os.path.join(self.workdir, "watcher.log"))
        return self

    def stop(self):
        if self.child:
            self.child.stop()
            self.child = None

    def events(self):
        return [l for l in self.child.lines() if l != "ready"] if self.child else []

    def wait_item(self, after=0, timeout=10.0):
        """The service of the first item that registered after the first `after` events, or None."""
        lines = self.child.lines()
        start = [i for i, l in enumerate(lines) if l != "ready"]
        first = start[after] if after < len(start) else len(lines)
        line = self.child.wait_for(lambda l: l.startswith("item "), timeout=timeout, start=first)
        return line[len("item "):] if line else None

    def wait_gone(self, service, timeout=10.0):
        """True once the watcher has seen `service` go."""
        return self.child.wait_for(lambda l: l == "item-gone " + service, timeout=timeout) is not None


class Listener:
    """A real TCP listener (tarnwick-test-listener) on `port` of 127.0.0.1 (`v4`) and/or ::1 (`v6`);
    `port` 0 lets the kernel choose, and `port` holds the bound one once started. `args` end up on
    its command line, so a scan can tell it apart. start() returns False when the port is taken."""

    def __init__(self, bin_dir, workdir, port=0, v4=True, v6=False, args=(), ignore_term=False):
        self.program = _program(bin_dir, "tarnwick-test-listener")
        self.workdir = workdir
        self.port = port
        self.v4, self.v6 = v4, v6
        self.args = list(args)
        self.ignore_term = ignore_term
        self.child = None

    def __enter__(self):
        if not self.start():
            raise ProgramError("the listener could not listen on port %d" % self.port)
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    @property
    def pid(self):
        return self.child.pid if self.child else None

    def start(self):
        argv = [self.program, "--port", str(self.port)]
        argv += (["--v4"] if self.v4 else []) + (["--v6"] if self.v6 else [])
        argv += (["--ignore-term"] if self.ignore_term else []) + self.args
        out = os.path.join(self.workdir, "listener.%d.%d" % (self.port, next(_numbers)))
        self.child = Child(argv, stdout=out, stderr="stdout", name="listener")
        line = self.child.wait_for(lambda l: l.strip().isdigit(), timeout=5)
        if line is None or (self.port and int(line) != self.port):
            self.stop()
            return False
        self.port = int(line)
        return True

    def stop(self):
        if self.child:
            self.child.stop(timeout=2 if self.ignore_term else 5)
            self.child = None
