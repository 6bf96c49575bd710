"""A private Xvfb on a display number of its own."""

import os
import shutil
import signal
import time

from .child import Child, Started


class XServerError(RuntimeError):
    pass


class XServer(Started):
    """Xvfb on a pinned display, stopped when the `with` block ends; `display` is ":<n>".

    "The lowest free number" is often a display someone else is about to use, and a server that
    searches for one (-displayfd without a number) settles on it by binding sockets alone. A server
    started with a display number takes /tmp/.X<n>-lock first, atomically, and exits at once when
    another holds it. So this picks a number from the process id, names it, and moves on to the
    next number when the server exits.

    -displayfd is not passed, even with a number: it turns the lock file off (xserver's os/utils.c),
    leaving only the abstract socket to catch a collision, and abstract sockets are private to a
    network namespace. Readiness comes the way xinit learns it: a server that starts with SIGUSR1
    ignored sends SIGUSR1 to its parent once it accepts connections. The signal is blocked and
    taken with sigtimedwait, so start servers from the main thread of a process without other
    threads. A server sends it again whenever it resets; -noreset keeps it from resetting when its
    last client leaves (so an app can be restarted on the same server state), and while a server
    runs, SIGUSR1 gets a handler that does nothing if it had none, so a late one is harmless.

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
        self._usr1 = None

    def start(self):
        xvfb = shutil.which("Xvfb")
        if not xvfb:
            raise XServerError("Xvfb is not installed (Debian package xvfb)")
        if signal.getsignal(signal.SIGUSR1) == signal.SIG_DFL:
            self._usr1 = signal.signal(signal.SIGUSR1, lambda *_: None)
        for number in range(self.first, self.first + self.tries):
            if self._try(xvfb, number):
                self.display = ":%d" % number
                return self
        self._restore()
        raise XServerError("Xvfb found no free display in :%d to :%d (see %s)" % (
            self.first, self.first + self.tries - 1, os.path.join(self.workdir, "xvfb.log")))

    def _try(self, xvfb, number, timeout=10.0):
        """Starts Xvfb on `number`; True once it is ready, False (and it is gone) when it exits,
        which it does at once when the display's lock is taken."""
        blocked = signal.SIGUSR1 in signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1})
        try:
            child = Child([xvfb, ":%d" % number, "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"],
                          stderr=os.path.join(self.workdir, "xvfb.log"), name="Xvfb", preexec=_smart_parent)
            deadline = time.monotonic() + timeout
            while child.running() and time.monotonic() < deadline:
                info = signal.sigtimedwait({signal.SIGUSR1}, 0.1)
                if info is not None and info.si_pid == child.pid:
                    self.child = child
                    return True
            child.stop()
            return False
        finally:
            if not blocked:
                # A late signal of a server given up on is dropped, never delivered.
                while signal.sigtimedwait({signal.SIGUSR1}, 0) is not None:
                    pass
                signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGUSR1})

    def stop(self):
        if self.child:
            self.child.stop()
            self.child = None
        self.display = None
        self._restore()

    def _restore(self):
        if self._usr1 is not None:
            signal.signal(signal.SIGUSR1, self._usr1)
            self._usr1 = None


def _smart_parent():
    # In the child before exec: SIGUSR1 ignored (kept across exec) tells the server to report
    # readiness with it; the parent's block on it is not passed on.
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGUSR1})
    signal.signal(signal.SIGUSR1, signal.SIG_IGN)
