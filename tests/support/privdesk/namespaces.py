"""Running a program in private pid, network and mount namespaces with its own /proc.

Inside, `ps` and /proc show only the processes started there and `lsof` only the sockets opened
there, so a scan (the app's or the tools' own) sees exactly the load the caller made and nothing
else on the machine, and two runs at the same moment cannot see each other's listeners. Sockets on
the file system (an X server's, a bus's under unix:dir=) still connect across the boundary; abstract
ones and TCP do not, so an X server started outside is reached through /tmp/.X11-unix.

    if not namespaces.isolated():
        reason = namespaces.unavailable()
        if reason is None:
            sys.exit(namespaces.run_isolated([sys.executable] + sys.argv))
        print("shared namespaces:", reason)
    ...  # the work, inside when it could be

Needs unshare(1) (util-linux) and root (CAP_SYS_ADMIN). The first process inside is a small init
(this file run as a program): it brings the loopback interface up, runs the program as its child in
a process group of its own, hands SIGINT, SIGTERM and SIGHUP on to it, reaps every orphan, and exits
with the program's status, at which point the kernel kills whatever is left in the namespace
(nsinit.py).
"""

import os
import shutil
import signal
import sys

from .child import INHERIT, Child, run

MARK = "PRIVDESK_ISOLATED"
_UNSHARE = ["--pid", "--fork", "--net", "--mount", "--mount-proc", "--kill-child"]


def isolated():
    """True in a program that run_isolated() started."""
    return os.environ.get(MARK) == "1"


def unavailable():
    """None when run_isolated() can work here, else why not, in words."""
    unshare = shutil.which("unshare")
    if not unshare:
        return "unshare(1) is not installed (Debian package util-linux)"
    try:
        result = run([unshare] + _UNSHARE + ["true"], timeout=20, capture_output=True, text=True)
    except Exception as e:  # noqa: BLE001 - any failure to try is a reason not to
        return "unshare could not be run: %s" % e
    if result.returncode != 0:
        why = result.stderr.strip().splitlines()
        return "unshare --pid --net --mount failed (%s); it needs root" % (why[-1] if why else result.returncode)
    return None


def run_isolated(argv, env=None, stop_timeout=60.0):
    """Runs `argv` in new pid, network and mount namespaces with a /proc of their own and returns its
    exit status. Its streams are this process's. When this process is interrupted (KeyboardInterrupt,
    SystemExit from a signal handler) the program gets the same signal (SIGINT or SIGTERM), has
    `stop_timeout` seconds to tidy up, and the exception goes on; when this process is killed the
    namespace goes with it (the death signal on unshare, --kill-child on the init)."""
    env = dict(os.environ if env is None else env)
    env[MARK] = "1"
    # The init imports nothing of this package, so it runs with any PYTHONPATH.
    init = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "nsinit.py")]
    child = Child([shutil.which("unshare")] + _UNSHARE + init + ["--"] + list(argv), env=env,
                  stdout=INHERIT, stderr=INHERIT, name="unshare")
    try:
        child.wait()
    except BaseException as e:
        # The group is unshare (which ignores both) and the init (which hands them on).
        child.signal(signal.SIGINT if isinstance(e, KeyboardInterrupt) else signal.SIGTERM, group=True)
        child.wait(stop_timeout)
        child.stop()
        raise
    code = child.stop()
    return code if code >= 0 else 128 - code
