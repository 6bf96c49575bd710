"""The first process of a namespace that privdesk.namespaces.run_isolated() makes (pid 1 there).

    nsinit.py -- PROGRAM [ARGS...]

Brings the loopback interface up, runs PROGRAM as its child in a process group of its own (so a
signal to the whole group outside reaches it once, through here), hands SIGINT, SIGTERM and SIGHUP
on to it, reaps every process that the namespace orphans, and exits with PROGRAM's status. The
kernel then kills whatever is still running in the namespace. Standard library only, and nothing
of the package, so it runs under any PYTHONPATH.
"""

import fcntl
import os
import signal
import socket
import struct
import sys


def _loopback_up():
    # The new network namespace has only "lo", and it is down: SIOCGIFFLAGS, then SIOCSIFFLAGS | IFF_UP.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        ifreq = struct.pack("16sH22x", b"lo", 0)
        flags = struct.unpack("16sH22x", fcntl.ioctl(s, 0x8913, ifreq))[1]
        fcntl.ioctl(s, 0x8914, struct.pack("16sH22x", b"lo", flags | 0x1))


def _init(argv):
    try:
        _loopback_up()
    except OSError as e:
        print("nsinit: cannot bring lo up: %s" % e, file=sys.stderr)
    # PRIVDESK_FIRST_PID numbers the namespace's processes from there, as on a machine that has been up a
    # while: a program that treats the lowest pids as the system's own must not meet its test's servers there.
    first = os.environ.pop("PRIVDESK_FIRST_PID", "")
    if first:
        try:
            with open("/proc/sys/kernel/ns_last_pid", "w") as f:
                f.write(str(int(first) - 1))
        except OSError as e:
            print("nsinit: cannot number processes from %s: %s" % (first, e), file=sys.stderr)
    # Handlers first: a pid 1 without one never sees the signal at all. exec() resets them in the child.
    child = []
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda n, _f: child and os.kill(child[0], n))
    pid = os.fork()
    if pid == 0:
        try:
            os.setpgid(0, 0)
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    child.append(pid)
    while True:
        try:
            ended, status = os.wait()
        except ChildProcessError:
            return 1
        except InterruptedError:
            continue
        if ended == pid:
            return os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] != "--":
        sys.exit("usage: nsinit.py -- PROGRAM [ARGS...]  (run by privdesk.namespaces.run_isolated)")
    sys.exit(_init(sys.argv[2:]))
