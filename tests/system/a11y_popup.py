#!/usr/bin/python3
"""The built tarnwick as a screen reader sees it: the popup read through AT-SPI from outside.

A desktop of its own: Xvfb, a private session bus, the accessibility bus (at-spi-bus-launcher, which
starts its own bus and the registry), a real listener on a development port. The bus is told that a
screen reader runs, as Orca tells it, so the application connects by itself. The popup is opened by
a second start (which hands over to the running one), then its tree is walked with libatspi, and a
lock pressed through AT-SPI must be announced by the toast.

usage: a11y_popup.py <tarnwick> <listener> <session-bus.conf>
Exits 0 when every check passed, 1 with the failures listed, 77 when a tool is missing (CTest: skip).
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77


def missing_tools():
    tools = ["Xvfb", "dbus-daemon", "xdotool", "gdbus"]
    gone = [t for t in tools if not shutil.which(t)]
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        gone.append("at-spi-bus-launcher")
    try:
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError):
        gone.append("python3-gi with gir1.2-atspi-2.0")
    return gone


def die_with_parent():
    # Children die with the test, even when it is killed on a timeout before it can stop them.
    import ctypes

    ctypes.CDLL("libc.so.6").prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Desktop:
    """Xvfb on a display named from our pid (the lock file decides who gets it), a private bus and the
    accessibility bus; everything started here is stopped in stop(), newest first."""

    def __init__(self, bus_config):
        self.dir = tempfile.mkdtemp(prefix="tarnwick-a11y-")
        self.children = []
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP", "DBUS_SYSTEM_BUS_ADDRESS",
                     "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"):
            self.env.pop(name, None)
        for sub in ("home", "config", "runtime"):
            os.makedirs(os.path.join(self.dir, sub), mode=0o700)
        self.env.update(HOME=os.path.join(self.dir, "home"), XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_RUNTIME_DIR=os.path.join(self.dir, "runtime"), QT_QPA_PLATFORM="xcb")
        self.start_x()
        self.start_bus(bus_config)
        self.start_accessibility_bus()

    def spawn(self, args, **kwargs):
        child = subprocess.Popen(args, env=self.env, preexec_fn=die_with_parent, **kwargs)
        self.children.append(child)
        return child

    def start_x(self):
        first = 100 + (os.getpid() % 800) * 10 + 5
        for display in range(first, first + 40):
            xvfb = self.spawn(["Xvfb", f":{display}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            socket_path = f"/tmp/.X11-unix/X{display}"
            deadline = time.monotonic() + 10
            while xvfb.poll() is None and time.monotonic() < deadline:
                if os.path.exists(socket_path) and self.x_answers(display):
                    self.env["DISPLAY"] = f":{display}"
                    return
                time.sleep(0.05)
            xvfb.kill()
            xvfb.wait()
            self.children.remove(xvfb)
        raise RuntimeError("Xvfb did not start")

    def x_answers(self, display):
        with socket.socket(socket.AF_UNIX) as s:
            try:
                s.connect(f"/tmp/.X11-unix/X{display}")
                return True
            except OSError:
                return False

    def start_bus(self, bus_config):
        bus = self.spawn(["dbus-daemon", f"--config-file={bus_config}", f"--address=unix:dir={self.dir}",
                          "--nofork", "--print-address=1"], stdout=subprocess.PIPE, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def start_accessibility_bus(self):
        # The launcher keeps "a screen reader runs" in GSettings; the memory backend keeps it in the launcher
        # itself (dconf would need a service this private bus does not start).
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=dict(self.env, GSETTINGS_BACKEND="memory"), preexec_fn=die_with_parent,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.children.append(launcher)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            reply = self.gdbus("call", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                               "--method", "org.a11y.Bus.GetAddress")
            if reply.startswith("('unix:"):
                # What a screen reader says when it starts; applications connect on seeing it.
                for name in ("IsEnabled", "ScreenReaderEnabled"):
                    self.gdbus("call", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
                               "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", name, "<true>")
                os.environ["AT_SPI_BUS_ADDRESS"] = reply.split("'")[1]
                return
            time.sleep(0.1)
        raise RuntimeError("the accessibility bus did not start")

    def gdbus(self, command, *args):
        result = subprocess.run(["gdbus", command, "--session", *args], env=self.env, capture_output=True,
                                text=True, timeout=10)
        return result.stdout.strip()

    def stop(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def listener(desktop, program):
    """A listener on a free development port (3000-9999), so the popup's first tab lists it."""
    for port in range(4000 + os.getpid() % 5000, 10000):
        child = desktop.spawn([program, "--port", str(port), "tarnwick-a11y-test"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
        if child.stdout.readline().strip() == str(port):
            return port
        child.wait()
    raise RuntimeError("no free development port")


class Reader:
    """What a screen reader reads: the tree below the application named tarnwick, and its events."""

    def __init__(self):
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib

        self.Atspi = Atspi
        self.GLib = GLib
        Atspi.init()
        self.events = []
        self.listener = Atspi.EventListener.new(self.heard)
        for kind in ("object:property-change:accessible-name", "object:state-changed:showing"):
            self.listener.register(kind)

    def heard(self, event):
        try:
            self.events.append((event.type, event.source.get_role(), event.source.get_name()))
        except Exception:  # an object gone by the time we ask
            pass

    def pump(self, seconds):
        context = self.GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)

    def application(self):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == "tarnwick":
                return app
        return None

    def walk(self, node):
        yield node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                yield from self.walk(child)

    def states(self, node):
        state_set = node.get_state_set()
        return {s for s in (self.Atspi.StateType.SELECTED, self.Atspi.StateType.SHOWING) if state_set.contains(s)}


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    tarnwick, listener_program, bus_config = sys.argv[1:]
    gone = missing_tools()
    if gone:
        print("skipped: not installed: " + ", ".join(gone))
        return SKIP

    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            failures.append(what)

    desktop = Desktop(bus_config)
    try:
        port = listener(desktop, listener_program)
        desktop.spawn([tarnwick])
        reader = Reader()
        deadline = time.monotonic() + 15
        app = None
        while app is None and time.monotonic() < deadline:
            reader.pump(0.2)
            app = reader.application()
        check(app is not None, "the application is on the accessibility bus")
        if app is None:
            return 1

        # A second start hands over to the running one, which opens its popup below the pointer.
        subprocess.run(["xdotool", "mousemove", "700", "12"], env=desktop.env, timeout=10)
        subprocess.run([tarnwick], env=desktop.env, timeout=20)
        Role = reader.Atspi.Role
        window = None
        deadline = time.monotonic() + 10
        while window is None and time.monotonic() < deadline:
            reader.pump(0.2)
            for i in range(app.get_child_count()):
                child = app.get_child_at_index(i)
                if child is not None and child.get_role() in (Role.FRAME, Role.WINDOW) and \
                        child.get_name() == "Tarnwick":
                    window = child
        check(window is not None, "the popup is a window (frame) named Tarnwick below the application")
        if window is None:
            return 1
        tops = [app.get_child_at_index(i).get_name() for i in range(app.get_child_count())]
        check("Offscreen" not in tops, f"no empty scene window beside it (top level: {tops})")

        nodes = list(reader.walk(window))
        by_role = {}
        for node in nodes:
            by_role.setdefault(node.get_role(), []).append(node)

        row_name = f"Port {port}, tarnwick-test-l, PID "
        rows = [n for n in by_role.get(Role.LIST_ITEM, []) if n.get_name().startswith(row_name)]
        check(len(rows) == 1, f"one list item for the listener's row ({row_name}...)")
        if rows:
            row = rows[0]
            check(row.get_name().endswith(", development server"), f"the row says what it is: {row.get_name()!r}")
            buttons = [row.get_child_at_index(i).get_name() for i in range(row.get_child_count())]
            check(buttons == [f"Open http://localhost:{port}", f"Protect port :{port}",
                              f"Stop :{port} (tarnwick-test-l)"], f"the row holds its three named buttons: {buttons}")
            labels = [n.get_name() for n in by_role.get(Role.LABEL, [])]
            check(f":{port}" not in labels, "the port is not read again as a loose label")

        fields = [n.get_name() for n in by_role.get(Role.TEXT, []) + by_role.get(Role.ENTRY, [])]
        check("Search port or process" in fields, f"the search field has a name: {fields}")

        tab_lists = by_role.get(Role.PAGE_TAB_LIST, [])
        check(len(tab_lists) == 1, "the filter tabs are a page tab list")
        tabs = [(n.get_name(), reader.Atspi.StateType.SELECTED in reader.states(n))
                for n in by_role.get(Role.PAGE_TAB, [])]
        check(tabs == [("Dev", True), ("All", False)], f"two page tabs, Dev selected: {tabs}")
        check(not [n for n in by_role.get(Role.PUSH_BUTTON, []) if n.get_name() in ("Dev", "All")],
              "the tabs are not push buttons")

        # Pressed through AT-SPI, the lock button locks the port; the toast must reach the reader unasked.
        notifications = by_role.get(Role.NOTIFICATION, [])
        check(len(notifications) == 1, "the toast line is a notification")
        if rows:
            reader.events.clear()
            lock = rows[0].get_child_at_index(1)
            lock.do_action(0)
            expected = f"Locked :{port}"
            deadline = time.monotonic() + 10
            heard = []
            while time.monotonic() < deadline:
                reader.pump(0.2)
                heard = [e for e in reader.events if e[1] == Role.NOTIFICATION and e[2] == expected]
                if heard:
                    break
            check(bool(heard), f"the toast {expected!r} is announced (heard: {reader.events[-6:]})")
            reader.pump(1.0)
            renamed = [n.get_name() for n in reader.walk(window) if n.get_role() == Role.LIST_ITEM
                       and n.get_name().startswith(row_name)]
            check(renamed and renamed[0].endswith(", locked"), f"the locked row says so: {renamed}")
    finally:
        desktop.stop()

    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
