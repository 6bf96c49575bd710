#!/usr/bin/env python3
"""The private desktop comes up whole and leaves nothing behind: after a normal end, after the
caller is killed, and inside private namespaces.

    PYTHONPATH=tests/support tst_privdesk.py BIN_DIR   (the build's bin folder: the watcher and the listener)

The children it starts find the package the same way, through the PYTHONPATH they inherit.
"""

import ctypes
import json
import os
import shutil
import socket
import subprocess
import sys
import time
import unittest

import privdesk

BIN = None
PR_SET_CHILD_SUBREAPER = 36


def gdbus(address, *args):
    return subprocess.run(["gdbus", "call", "--address", address] + list(args), capture_output=True, text=True,
                          timeout=10)


def watcher_has_host(address):
    return gdbus(address, "--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher",
                 "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                 "IsStatusNotifierHostRegistered").stdout.strip()


def accepts(port, host="127.0.0.1"):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    with socket.socket(family, socket.SOCK_STREAM) as s:
        s.settimeout(2)
        return s.connect_ex((host, port)) == 0


def lock_file(display):
    return "/tmp/.X%s-lock" % display.lstrip(":")


class DesktopTest(unittest.TestCase):
    def test_up_and_down(self):
        with privdesk.Desktop(BIN) as desk:
            listener = desk.listener(v4=True, v6=True, args=["privdesk-test"])
            children = [desk.x.child.pid, desk.bus.child.pid, desk.watcher.child.pid, listener.pid]
            workdir, display = desk.workdir, desk.display
            self.assertRegex(display, r"^:\d+$")
            self.assertTrue(os.path.exists(lock_file(display)))
            self.assertEqual(subprocess.run(["xdpyinfo", "-display", display], capture_output=True).returncode, 0)
            self.assertEqual(watcher_has_host(desk.bus.address), "(<true>,)")
            self.assertTrue(accepts(listener.port))
            self.assertTrue(accepts(listener.port, "::1"))
            env = desk.env()
            self.assertEqual((env["DISPLAY"], env["HOME"]), (display, desk.path("home")))
            self.assertNotIn("WAYLAND_DISPLAY", env)
        for pid in children:
            self.assertFalse(os.path.exists("/proc/%d" % pid), "pid %d outlived the desktop" % pid)
        self.assertFalse(os.path.exists(lock_file(display)))
        self.assertFalse(os.path.exists(workdir))

    def test_panel_buses(self):
        # What a real panel gets: no X server of ours (a compositor brings its display), a session bus
        # that activates the session's services, a system bus beside it; each variant of the one
        # configuration must still start, and the two buses must be two.
        with privdesk.Desktop(BIN, watcher=False, xserver=False, bus={"services": True, "any_user": True}) as desk:
            system = desk.system_bus()
            self.assertNotEqual(system.address, desk.bus.address)
            ids = [gdbus(address, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                         "--method", "org.freedesktop.DBus.GetId").stdout
                   for address in (desk.bus.address, system.address)]
            self.assertTrue(all(ids) and ids[0] != ids[1], ids)
            env = desk.env()
            self.assertEqual(env["DBUS_SYSTEM_BUS_ADDRESS"], system.address)
            self.assertNotIn("DISPLAY", env)
            self.assertIsNone(desk.x)

    def test_taken_display(self):
        # The second server finds the first one's display locked and moves on to the next number.
        with privdesk.Desktop(BIN, watcher=False) as desk:
            number = int(desk.display[1:])
            with privdesk.XServer(desk.workdir, first=number) as second:
                self.assertGreater(int(second.display[1:]), number)

    def test_taken_port(self):
        with privdesk.Desktop(BIN, watcher=False) as desk:
            first = desk.listener()
            self.assertIsNone(desk.listener(port=first.port))

    def test_caller_killed(self):
        # The caller is a child that brings a desktop up, says its pids and waits to be killed; we
        # take in its orphans (a subreaper), so each one's end is seen here and nothing is missed.
        self.assertEqual(ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0)
        code = ("import json, time; import privdesk\n"
                "with privdesk.Desktop(%r) as d:\n"
                "    l = d.listener()\n"
                "    print(json.dumps([d.x.child.pid, d.bus.child.pid, d.watcher.child.pid, l.pid, d.workdir]),"
                " flush=True)\n"
                "    time.sleep(60)\n") % BIN
        caller = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
        *pids, workdir = json.loads(caller.stdout.readline())
        caller.kill()
        caller.wait()
        caller.stdout.close()
        deadline = time.monotonic() + 10
        left = set(pids)
        while left and time.monotonic() < deadline:
            for pid in list(left):
                try:
                    if os.waitpid(pid, os.WNOHANG)[0] == pid:
                        left.discard(pid)
                except ChildProcessError:
                    left.discard(pid)
            time.sleep(0.05)
        self.assertEqual(left, set(), "children outlived their killed caller")
        shutil.rmtree(workdir, ignore_errors=True)


class NamespacesTest(unittest.TestCase):
    def test_isolated(self):
        reason = privdesk.namespaces.unavailable()
        if reason is not None:
            self.skipTest(reason)
        # Inside: pid 2 under the init, a /proc of its own, lo up, a listener no one outside sees.
        code = ("import json, os, socket\n"
                "import privdesk\n"
                "with privdesk.Listener(%r, '/tmp') as l:\n"
                "    pids = sorted(int(p) for p in os.listdir('/proc') if p.isdigit())\n"
                "    s = socket.create_connection(('127.0.0.1', l.port), 2); s.close()\n"
                "    print(json.dumps([os.getpid(), pids, l.port, privdesk.namespaces.isolated()]))\n") % BIN
        out = subprocess.run([sys.executable, "-c", "import sys, privdesk; "
                              "sys.exit(privdesk.namespaces.run_isolated(sys.argv[1:]))", sys.executable, "-c", code],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        pid, pids, port, isolated = json.loads(out.stdout)
        self.assertEqual(pid, 2)
        self.assertTrue(isolated)
        self.assertLessEqual(len(pids), 3, pids)  # the init, this program, the listener
        self.assertFalse(accepts(port), "the namespace's listener is reachable from outside")

    def test_status_and_teardown(self):
        if privdesk.namespaces.unavailable() is not None:
            self.skipTest("no private namespaces here")
        # A program that exits 3 leaves a sleeper behind; the exit status comes back, the sleeper goes.
        marker = "privdesk-test-sleeper-%d" % os.getpid()
        code = ("import subprocess, sys; subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(60)', %r]); "
                "raise SystemExit(3)") % marker
        self.assertEqual(privdesk.namespaces.run_isolated([sys.executable, "-c", code]), 3)
        time.sleep(0.2)
        left = subprocess.run(["pgrep", "-f", marker], capture_output=True, text=True).stdout.split()
        self.assertEqual(left, [])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
