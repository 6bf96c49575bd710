"""One real panel's private desktop for try-desktops: the privdesk Desktop, with the reads and input
that drive a panel from outside (D-Bus calls, screenshots, the pointer)."""

import json
import os
import shutil
import time
from pathlib import Path

from ..child import run
from ..desktop import Desktop
from .screenimage import Image

SCREEN = (1280, 800)
POPUP_WIDTH = 364
# Left to the panel or to each start: the caller's session type and Qt platform.
_CALLER_ONLY = ("XDG_SESSION_TYPE", "QT_QPA_PLATFORM")


def have(*programs):
    return all(shutil.which(p) or Path(p).exists() for p in programs)


class Session:
    """One private desktop for a real panel: Xvfb (none on Wayland, where the compositor is the
    display), a session bus with the standard activation folders (a panel's helpers start on demand,
    on this desktop), no test watcher (the panel brings its own), and every program started in it.
    `env` is what programs here get, and hosts add to it before they start theirs."""

    def __init__(self, name, bin_dir, wayland=False, keep=False):
        self.name = name
        self.keep = keep
        # On Wayland the compositor runs as another user (sway refuses root): the bus lets it in.
        self.desk = Desktop(bin_dir, watcher=False, keep=keep, xserver=not wayland, prefix="try-%s-" % name,
                            screen="%dx%dx24" % SCREEN, bus={"services": True, "any_user": wayland})
        self.dir = Path(self.desk.workdir)
        self.env = None

    def open(self):
        self.desk.__enter__()
        base = {k: v for k, v in os.environ.items() if k not in _CALLER_ONLY}
        self.env = self.desk.env(base, NO_AT_BRIDGE="1")
        del self.env["QT_QPA_PLATFORM"]
        return self

    def start_system_bus(self):
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.desk.system_bus().address

    def start(self, args, env=None, log_name=None, user=None):
        """A program on this desktop, its output in <log_name>.log; stopped with the desktop."""
        full_env = dict(self.env)
        full_env.update(env or {})
        log = self.dir / ("%s.log" % (log_name or Path(args[0]).name))
        return self.desk.start(args, env=full_env, stdout=str(log), stderr="stdout", user=user)

    def run(self, args, env=None, timeout=20, check=False):
        full_env = dict(self.env)
        full_env.update(env or {})
        result = run(args, env=full_env, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{args[0]} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    def listeners(self, ports=(3000, 5173, 8080)):
        """A real listener near each development port (the first free one of the next 50), named
        "node" on its command line as a development server would be; the ports it got."""
        got = []
        for port in ports:
            for candidate in range(port, port + 50):
                if self.desk.listener(port=candidate, args=["node"]):
                    got.append(candidate)
                    break
        return got

    def stop(self):
        self.desk.__exit__(None, None, None)

    # D-Bus reads

    def gdbus(self, *args, timeout=5):
        return self.run(["gdbus", "call", "--session", "--timeout", str(timeout)] + list(args), timeout=timeout + 5)

    def name_has_owner(self, name):
        out = self.gdbus("-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus", "-m",
                         "org.freedesktop.DBus.NameHasOwner", name)
        return "true" in out

    def registered_items(self):
        out = self.gdbus("-d", "org.kde.StatusNotifierWatcher", "-o", "/StatusNotifierWatcher", "-m",
                         "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                         "RegisteredStatusNotifierItems")
        return [s.strip(" '") for s in out[out.find("[") + 1:out.find("]")].split(",") if "StatusNotifierItem" in s]

    def item_property(self, service, name):
        if "/" in service:
            service, path = service.split("/", 1)
            path = "/" + path
        else:
            path = "/StatusNotifierItem"
        return self.gdbus("-d", service, "-o", path, "-m", "org.freedesktop.DBus.Properties.Get",
                          "org.kde.StatusNotifierItem", name).strip()

    # X reads and input

    def screen_ppm(self):
        """The root window (the output, on Wayland) as binary PPM."""
        if "WAYLAND_DISPLAY" in self.env:
            argv = ["grim", "-t", "ppm", "-"]
        else:
            argv = ["import", "-window", "root", "-depth", "8", "ppm:-"]
        return run(argv, env=self.env, capture_output=True, timeout=20).stdout

    def shot(self, path=None):
        """The screen as an Image; also written to path (PNG) when given."""
        data = self.screen_ppm()
        if path:
            run(["/usr/bin/convert", "ppm:-", str(path)], input=data, capture_output=True, timeout=20)
        return Image(data)

    def xdotool(self, *args):
        return self.run(["xdotool"] + [str(a) for a in args])

    def popup(self):
        """(x, y, width, height) of tarnwick's mapped popup, or None."""
        if "WAYLAND_DISPLAY" in self.env:
            return self.sway_popup()
        ids = self.xdotool("search", "--onlyvisible", "--class", "tarnwick").split()
        for wid in ids:
            values = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", wid).split()
                          if "=" in line)
            # The content is 364 wide; over a compositor the window also has room for its shadow.
            if POPUP_WIDTH <= int(values.get("WIDTH", 0)) <= POPUP_WIDTH + 120:
                return (int(values["X"]), int(values["Y"]), POPUP_WIDTH, int(values["HEIGHT"]))
        return None

    def sway_popup(self):
        out = self.run(["swaymsg", "-s", self.sway_socket(), "-t", "get_tree", "-r"])
        try:
            tree = json.loads(out)
        except ValueError:
            return None
        stack = [tree]
        while stack:
            node = stack.pop()
            if node.get("app_id") == "tarnwick" and node.get("visible", True):
                r = node["rect"]
                return (r["x"], r["y"], r["width"], r["height"])
            stack += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def sway_socket(self):
        found = list(Path(self.env["XDG_RUNTIME_DIR"]).glob("sway-ipc.*.sock"))
        return str(found[0]) if found else ""

    def wait(self, predicate, timeout=10.0, step=0.1):
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = predicate()
            if value:
                return value
            time.sleep(step)
        return predicate()

