"""A private Xvfb on a display number of its own."""

import os
import shutil

from .child import Child


class XServerError(RuntimeError):
    pass


class XServer:
    """Xvfb on a pinned display, stopped when the `with` block ends; `display` is ":<n>".

    Xvfb's own "-displayfd" search binds a socket before it takes the display's lock file, so two
    servers starting at the same moment can settle on one display, the later unlinking the earlier
    one's socket; and "the lowest free number" is often a display someone else is about to use. A
    number named on the command line is locked first, atomically, and a server that loses that
    race exits at once. So this picks a number from the process id (the C++ tests' TestXServer.h
    does the same), names it, and moves on to the next number when the server exits.
    -displayfd is still passed, only to learn when the server is ready.

    Start it in the machine's pid namespace, never inside a private one: the lock file holds the
    server's pid, which other servers test with kill(pid, 0), and a pid from a private namespace
    would make either side take the other's lock for a stale one.
    """

    def __init__(self, workdir, screen="1280x800x24", first=None, tries=40):
        self.workdir = workdir
        self.screen = screen
        self.first = first if first is not None else 100 + (os.getpid() % 800) * 10
        self.tries = tries
        self.display = None
        self.child = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        xvfb = shutil.which("Xvfb")
        if not xvfb:
            raise XServerError("Xvfb is not installed (Debian package xvfb)")
        for number in range(self.first, self.first + self.tries):
            child = Child([xvfb, ":%d" % number, "-displayfd", "1", "-screen", "0", self.screen, "-nolisten", "tcp"],
                          stdout=os.path.join(self.workdir, "xvfb.out"),
                          stderr=os.path.join(self.workdir, "xvfb.log"), name="Xvfb")
            # Ready: the number comes back on stdout. Taken: the server exits without one.
            line = child.wait_for(lambda l: l.strip() != "", timeout=10)
            if line is not None and line.strip() == str(number):
                self.child = child
                self.display = ":%d" % number
                return self
            child.stop()
        raise XServerError("Xvfb found no free display in :%d to :%d (see %s)" % (
            self.first, self.first + self.tries - 1, os.path.join(self.workdir, "xvfb.log")))

    def stop(self):
        if self.child:
            self.child.stop()
            self.child = None
        self.display = None
