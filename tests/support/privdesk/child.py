"""Child processes that cannot outlive the program that started them.

Every child gets PR_SET_PDEATHSIG (SIGKILL when its parent dies, even by SIGKILL) and a process
group of its own, so stopping it also ends whatever it started itself (a scan's lsof, a panel's
helpers) and a Ctrl-C at the terminal reaches only the parent, which then stops the children in
order. The death signal follows the thread that forked: start children from the main thread.
"""

import ctypes
import os
import signal
import subprocess
import time

# As `stdout` or `stderr`: the child writes where this process writes.
INHERIT = "inherit"

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)
_prctl = _libc.prctl
_prctl.argtypes = [ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]


def _preexec(extra):
    parent = os.getpid()

    # Runs in the forked child before exec; prctl is looked up beforehand so nothing here imports.
    def child():
        _prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
        # A parent that died before the call above sent no signal: the child goes now instead.
        if os.getppid() != parent:
            os._exit(1)
        if extra is not None:
            extra()
            # The kernel clears the death signal when `extra` changes the child's user or group.
            _prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
            if os.getppid() != parent:
                os._exit(1)
    return child


def _as_user(user, then):
    def switch():
        os.setgid(user.pw_gid)
        os.setgroups([])
        os.setuid(user.pw_uid)
        if then is not None:
            then()
    return switch


class Started:
    """A part of the desktop as a context manager: entering starts it, leaving stops it, whatever happened."""

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


class Child:
    """One child process, stopped when the `with` block ends.

    `argv` runs with `env` (None: this process's environment). Its standard output goes to the file
    `stdout` when given (read it with lines()), else to /dev/null; its standard error to the file
    `stderr`, to the same file as stdout when `stderr` is "stdout", else to /dev/null. INHERIT for
    either passes this process's own stream on. The output file is how callers wait for what a
    child prints: no pipe to drain, no thread, and the file stays for a look afterwards.
    `preexec` runs in the child before exec, after the death signal is set; `user` (a pwd entry)
    runs the child as that user, with that user's group and no others.
    """

    def __init__(self, argv, env=None, stdout=None, stderr=None, name=None, preexec=None, user=None):
        if user is not None:
            preexec = _as_user(user, preexec)
        self.argv = [str(a) for a in argv]
        self.name = name or os.path.basename(self.argv[0])
        self.stdout_path = stdout if stdout not in (None, INHERIT) else None
        out = None if stdout == INHERIT else open(stdout, "wb") if stdout else subprocess.DEVNULL
        if stderr == "stdout":
            err = subprocess.STDOUT if stdout else subprocess.DEVNULL
        else:
            err = None if stderr == INHERIT else open(stderr, "wb") if stderr else subprocess.DEVNULL
        try:
            self.process = subprocess.Popen(self.argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                            preexec_fn=_preexec(preexec), process_group=0, close_fds=True)
        finally:
            for f in (out, err):
                if hasattr(f, "close"):
                    f.close()
        self.pid = self.process.pid

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def running(self):
        """True until the process has ended. An ended child stays unreaped until stop(), so its id
        never passes to another process while this object may still signal it."""
        return self.process.returncode is None and not self._ended(0)

    def lines(self):
        """The complete lines of standard output so far."""
        if not self.stdout_path:
            return []
        try:
            with open(self.stdout_path, "rb") as f:
                data = f.read()
        except OSError:
            return []
        return [line.decode("utf-8", "replace") for line in data.split(b"\n")[:-1]]

    def wait_for(self, test, timeout=5.0, start=0):
        """The first output line from index `start` on for which test(line) holds, or None once
        `timeout` seconds pass or the process ends without printing one."""
        deadline = time.monotonic() + timeout
        while True:
            alive = self.running()
            for line in self.lines()[start:]:
                if test(line):
                    return line
            if not alive or time.monotonic() > deadline:
                return None
            time.sleep(0.02)

    def signal(self, sig, group=False):
        """Sends `sig` to the child (`group`: to its whole process group) while it runs."""
        if self.running():
            try:
                os.killpg(self.pid, sig) if group else os.kill(self.pid, sig)
            except ProcessLookupError:
                pass

    def wait(self, timeout=None):
        """Waits up to `timeout` seconds (None: for ever) for the child to end by itself; True if it
        did. It stays unreaped until stop()."""
        return self.process.returncode is not None or self._ended(timeout)

    def stop(self, timeout=5.0):
        """SIGTERM to the child's process group, SIGKILL after `timeout` seconds, then reaped.
        Returns the exit status (negative: the signal that ended it)."""
        if self.process.returncode is None:
            self._signal_group(signal.SIGTERM)
            if not self._ended(timeout):
                self._signal_group(signal.SIGKILL)
                self._ended(None)
            # Whatever the child started and left in its group ends with it. The child is not
            # reaped yet, so its id (the group's) cannot have passed to another process.
            self._signal_group(signal.SIGKILL)
            self.process.wait()
        return self.process.returncode

    def _ended(self, timeout):
        """Waits up to `timeout` seconds (None: for ever) for the child to end, leaving it unreaped."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            try:
                info = os.waitid(os.P_PID, self.pid, os.WEXITED | os.WNOWAIT | os.WNOHANG)
            except ChildProcessError:
                return True
            if info is not None:
                return True
            if deadline is not None and time.monotonic() > deadline:
                return False
            time.sleep(0.02)

    def _signal_group(self, sig):
        try:
            os.killpg(self.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass


def run(argv, env=None, timeout=None, **kwargs):
    """subprocess.run with the same death signal, for short jobs (tools, helpers). Standard input
    is empty unless `input` gives it."""
    if "input" not in kwargs:
        kwargs["stdin"] = subprocess.DEVNULL
    return subprocess.run([str(a) for a in argv], env=env, timeout=timeout, preexec_fn=_preexec(None), **kwargs)
