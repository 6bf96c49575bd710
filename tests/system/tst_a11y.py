#!/usr/bin/python3
"""The built tarnwick as a screen reader sees it: the popup read through AT-SPI from outside.

A desktop of its own (privdesk: Xvfb, a private session bus, no tray watcher), the accessibility bus
(at-spi-bus-launcher, which starts its own bus and the registry), a real listener on a development port. The bus is told that a
screen reader runs, as Orca tells it, so the application connects by itself. The popup is opened by
a second start (which hands over to the running one), then its tree is walked with libatspi, and a
lock pressed through AT-SPI must be announced by the toast.

usage: PYTHONPATH=tests/support tests/system/tst_a11y.py <bin dir holding tarnwick and its test programs>
Exits 0 when every check passed, 1 with the failures listed, 77 when a tool is missing (CTest: skip).
"""

import os
import shutil
import subprocess
import sys
import time

import privdesk

SKIP = 77
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def missing_tools():
    tools = ["Xvfb", "dbus-daemon", "xdotool", "gdbus"]
    gone = [t for t in tools if not shutil.which(t)]
    if not os.path.exists(LAUNCHER):
        gone.append("at-spi-bus-launcher")
    try:
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError):
        gone.append("python3-gi with gir1.2-atspi-2.0")
    return gone


class AccessibilityBus:
    """at-spi-bus-launcher on the desktop's session bus (it starts the accessibility bus and, through it, the
    registry), told that a screen reader runs, as Orca tells it, so applications connect by themselves."""

    def __init__(self, desk):
        # The launcher keeps "a screen reader runs" in GSettings; the memory backend keeps it in the launcher
        # itself (dconf would need a service that this private bus does not start).
        desk.start([LAUNCHER, "--launch-immediately"], env=desk.env(GSETTINGS_BACKEND="memory"))
        self.env = desk.env()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            reply = self.gdbus("org.a11y.Bus.GetAddress")
            if reply.startswith("('unix:"):
                for name in ("IsEnabled", "ScreenReaderEnabled"):
                    self.gdbus("org.freedesktop.DBus.Properties.Set", "org.a11y.Status", name, "<true>")
                self.address = reply.split("'")[1]
                return
            time.sleep(0.1)
        raise RuntimeError("the accessibility bus did not start")

    def gdbus(self, method, *args):
        result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                 "/org/a11y/bus", "--method", method, *args], env=self.env, capture_output=True,
                                text=True, timeout=10)
        return result.stdout.strip()


def dev_listener(desk):
    """A listener on a free development port (3000-9999), so the popup's first tab lists it."""
    for port in range(4000 + os.getpid() % 5000, 10000):
        listener = desk.listener(port=port, args=["tarnwick-a11y-test"])
        if listener:
            return listener.port
    raise RuntimeError("no free development port")


def tray_item_up(desk, pid):
    """True once the process `pid` has put its StatusNotifierItem on the desktop's bus. The application
    builds its item and its popup together when its first scan has landed, and that scan reads every
    process of the machine, so how soon depends on the machine, not on this desktop: the popup is asked
    for once the item is there, as a user clicks an icon only once it shows."""
    result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"],
                            env=desk.env(), capture_output=True, text=True, timeout=10)
    return f"'org.kde.StatusNotifierItem-{pid}-" in result.stdout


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
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir = sys.argv[1]
    tarnwick = os.path.join(bin_dir, "tarnwick")
    gone = missing_tools()
    if gone:
        print("skipped: not installed: " + ", ".join(gone))
        return SKIP

    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            failures.append(what)

    with privdesk.Desktop(bin_dir, watcher=False) as desk:
        accessibility = AccessibilityBus(desk)
        port = dev_listener(desk)
        # The application finds the accessibility bus by itself, as on any desktop.
        first = desk.start([tarnwick], env=desk.env(), stderr=privdesk.INHERIT)
        # This process reads the tree as a screen reader would, on the same buses.
        os.environ.update(DISPLAY=desk.display, DBUS_SESSION_BUS_ADDRESS=desk.bus.address,
                          AT_SPI_BUS_ADDRESS=accessibility.address)
        reader = Reader()
        deadline = time.monotonic() + 15
        app = None
        while app is None and time.monotonic() < deadline:
            reader.pump(0.2)
            app = reader.application()
        check(app is not None, "the application is on the accessibility bus")
        if app is None:
            return 1
        deadline = time.monotonic() + 15
        launched = tray_item_up(desk, first.pid)
        while not launched and time.monotonic() < deadline:
            reader.pump(0.2)
            launched = tray_item_up(desk, first.pid)
        check(launched, "the application has finished launching (its tray item is on the bus)")
        if not launched:
            return 1

        # A second start hands over to the running one, which opens its popup below the pointer.
        subprocess.run(["xdotool", "mousemove", "700", "12"], env=desk.env(), timeout=10)
        subprocess.run([tarnwick], env=desk.env(), timeout=20)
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

            # Typed as people write a port, and as a pid: the search finds the row either way, and the clear
            # button (a named push button) empties the field again.
            pid = rows[0].get_name().split("PID ")[1].split(",")[0]

            def listed_after(text):
                subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"], env=desk.env(), timeout=10)
                subprocess.run(["xdotool", "type", "--delay", "20", text], env=desk.env(), timeout=10)
                reader.pump(1.0)
                return [n.get_name() for n in reader.walk(window) if n.get_role() == Role.LIST_ITEM]

            for query in (f":{port}", pid):
                found = listed_after(query)
                check(len(found) == 1 and found[0].startswith(row_name), f"{query!r} finds the row alone: {found}")
            clear = [n for n in reader.walk(window) if n.get_role() == Role.PUSH_BUTTON
                     and n.get_name() == "Clear search"]
            check(len(clear) == 1, "the search field has a clear button")
            if clear:
                clear[0].do_action(0)
                reader.pump(1.0)
                texts = [n for n in reader.walk(window) if n.get_role() in (Role.TEXT, Role.ENTRY)
                         and n.get_name() == "Search port or process"]
                content = texts[0].get_text(0, -1) if texts else None
                check(content == "", f"the clear button empties the field: {content!r}")

    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
