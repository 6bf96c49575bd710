"""The two big Wayland desktops, headless, each private to one run: Plasma 5.27 (KWin nested in an Xvfb, with
plasmashell and the tray watcher) and GNOME Shell 43 (its headless backend with a virtual monitor and the
AppIndicator extension). Both must run inside private pid, network and mount namespaces (namespaces.py):
they start their own Xwayland on the lowest free X display, so each run gets a /tmp of its own first
(private_tmp()).

    with KdeWayland(workdir) as desk:      # or GnomeWayland(workdir)
        app = desk.start_app(["build/bin/tarnwick"])
        item = desk.wait_item()            # the tray item's rectangle on screen
        desk.click(*item.center)           # GNOME: desk.click(x, y, count=2) calls Activate
        desk.windows()                     # what the compositor knows of every window

Each host reads its windows, sends input and takes screenshots the way DESKTOPS.md describes, and reports
what it could not start as a HostUnavailable with the reason.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import time

from .child import Child, run

SCREEN = (1280, 800)


class HostUnavailable(RuntimeError):
    """The desktop cannot run here: a package is missing or the compositor did not come up."""


def _kept_under_tmp(paths):
    """The top folders of /tmp that `paths` lie in: a checkout or build below /tmp must stay visible."""
    kept = set()
    for path in paths:
        real = os.path.realpath(path)
        if real.startswith("/tmp/") and os.path.exists(real):
            kept.add(real.split("/")[2])
    return sorted(kept)


def private_tmp():
    """A fresh /tmp (with /tmp/.X11-unix) for this mount namespace, and the loopback interface up. The
    folders of the old /tmp that hold this package, the working directory or a path among the program's
    arguments (the build, an output folder) are bound into the new one at the same place."""
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    kept = _kept_under_tmp([__file__, os.getcwd()] + [a for a in sys.argv[1:] if os.path.isabs(a)])
    old_tmp = os.open("/tmp", os.O_RDONLY | os.O_DIRECTORY)
    try:
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/tmp"], check=True)
        for name in kept:
            os.makedirs(os.path.join("/tmp", name), exist_ok=True)
            # The descriptor still names the old /tmp beneath the new mount.
            subprocess.run(["mount", "--no-canonicalize", "--rbind", "/proc/self/fd/%d/%s" % (old_tmp, name), os.path.join("/tmp", name)],
                           check=True, pass_fds=(old_tmp,))
    finally:
        os.close(old_tmp)
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    os.chmod("/tmp/.X11-unix", 0o1777)
    if shutil.which("ip"):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=False)


def wait_until(test, timeout, step=0.1):
    """test()'s first true value within `timeout` seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(step)


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = int(x), int(y), int(w), int(h)

    @property
    def center(self):
        return (self.x + self.w // 2, self.y + self.h // 2)

    @property
    def right(self):
        return self.x + self.w

    @property
    def bottom(self):
        return self.y + self.h

    def __repr__(self):
        return "%dx%d+%d+%d" % (self.w, self.h, self.x, self.y)


class Image:
    """An RGB screenshot, read through ImageMagick's PPM output."""

    def __init__(self, path):
        data = run(["convert", path, "ppm:-"], capture_output=True, timeout=30).stdout
        fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not fields:
            raise RuntimeError("%s could not be read" % path)
        self.width, self.height = int(fields.group(1)), int(fields.group(2))
        self.pixels = data[fields.end():]

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def differs(self, other, rect, threshold=40):
        """How many pixels of `rect` differ clearly between the two images."""
        count = 0
        for y in range(max(0, rect.y), min(self.height, rect.bottom)):
            for x in range(max(0, rect.x), min(self.width, rect.right)):
                a, b = self.at(x, y), other.at(x, y)
                if sum(abs(p - q) for p, q in zip(a, b)) > threshold:
                    count += 1
        return count


class WaylandHost:
    """What both desktops share: folders, a system bus and a session bus of their own, the programs started."""

    name = "wayland"
    desktop = ""
    packages = ()

    def __init__(self, workdir):
        self.workdir = workdir
        self.children = []
        self.env = None

    def path(self, *names):
        return os.path.join(self.workdir, *names)

    def missing(self):
        """The programs this host needs that are not installed, with their Debian packages."""
        return [p for p, _ in self.packages if not shutil.which(p) and not os.path.exists(p)]

    def __enter__(self):
        gone = self.missing()
        if gone:
            raise HostUnavailable("not installed: " + ", ".join(
                "%s (%s)" % (p, pkg) for p, pkg in self.packages if p in gone))
        try:
            self._start_common()
            self.start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        while self.children:
            self.children.pop().stop(timeout=3)
        return False

    def spawn(self, argv, log, env=None, name=None):
        child = Child(argv, env=env or self.env, stdout=self.path(log), stderr="stdout", name=name)
        self.children.append(child)
        return child

    def _start_common(self):
        for folder in ("home", "config", "runtime", "cache", "data"):
            os.makedirs(self.path(folder), mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "SESSION_MANAGER",
                            "QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QT_SCALE_FACTOR", "QT_QUICK_CONTROLS_STYLE",
                            "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS")}
        env.update(HOME=self.path("home"), XDG_CONFIG_HOME=self.path("config"), XDG_RUNTIME_DIR=self.path("runtime"),
                   XDG_CACHE_HOME=self.path("cache"), XDG_DATA_HOME=self.path("data"), NO_AT_BRIDGE="1",
                   XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP=self.desktop)
        # A system bus of its own: both shells ask logind and friends there, and give up without one.
        config = self.path("system-bus.conf")
        with open(config, "w") as f:
            f.write("<busconfig><type>system</type><listen>unix:path=%s</listen><auth>EXTERNAL</auth>"
                    "<policy context='default'><allow send_destination='*' eavesdrop='true'/>"
                    "<allow eavesdrop='true'/><allow own='*'/><allow user='*'/></policy></busconfig>"
                    % self.path("system_bus"))
        self.env = env
        system = self.spawn(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                            "system-bus.log", name="system bus")
        if not system.wait_for(lambda l: l.startswith("unix:"), timeout=10):
            raise HostUnavailable("the system bus did not start")
        # The session bus as a session has it, services activated on demand (the shells need several); they all
        # end with the namespace.
        session = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], "session-bus.log",
                             name="session bus")
        line = session.wait_for(lambda l: l.startswith("unix:"), timeout=10)
        if not line:
            raise HostUnavailable("the session bus did not start")
        env.update(DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + self.path("system_bus"),
                   DBUS_SESSION_BUS_ADDRESS=line.strip())

    def gdbus(self, *args, timeout=20):
        result = run(["gdbus", "call", "--session"] + list(args), env=self.env, capture_output=True, text=True,
                     timeout=timeout)
        return result.stdout.strip() if result.returncode == 0 else None

    def items(self):
        reply = self.gdbus("-d", "org.kde.StatusNotifierWatcher", "-o", "/StatusNotifierWatcher", "-m",
                           "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                           "RegisteredStatusNotifierItems")
        return re.findall(r"'([^']+)'", reply or "")

    def app_env(self):
        """What a session gives its programs: no QT_QPA_PLATFORM, the compositor's WAYLAND_DISPLAY and DISPLAY."""
        return dict(self.env)

    def start_app(self, argv, log="app.log"):
        return self.spawn(argv, log, env=self.app_env(), name=os.path.basename(argv[0]))

    def start_other_window(self, geometry="300x120+100+300"):
        """Another program's window, an X11 one on the compositor's Xwayland: the window a user clicks to leave."""
        return self.spawn(["xmessage", "-geometry", geometry, "another program"], "xmessage.log", env=self.app_env())


class KdeWayland(WaylandHost):
    """Plasma 5.27 on Wayland: KWin (a copy without the file capability this sandbox refuses) nested in an Xvfb,
    its permission checks on, with its Xwayland, plasmashell, the activity manager and kded5's watcher."""

    name = "kde-wayland"
    desktop = "KDE"
    packages = (("Xvfb", "xvfb"), ("/usr/bin/kwin_wayland", "kwin-wayland"), ("plasmashell", "plasma-workspace"),
                ("kded5", "kded5"), ("Xwayland", "xwayland"), ("xdotool", "xdotool"), ("convert", "imagemagick"),
                ("xmessage", "x11-utils"), ("/usr/lib/x86_64-linux-gnu/qt5/plugins/platforms/libqwayland-generic.so",
                                            "qtwayland5"),
                ("/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd", "kactivitymanagerd"))
    SOCKET = "wayland-kde"
    XVFB = ":20"

    def start(self):
        env = self.env
        env.update(KDE_FULL_SESSION="true", KDE_SESSION_VERSION="5", QT_QUICK_BACKEND="software")
        self.spawn(["Xvfb", self.XVFB, "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"], "xvfb.log")
        if not wait_until(lambda: os.path.exists("/tmp/.X11-unix/X" + self.XVFB[1:]), 10):
            raise HostUnavailable("Xvfb did not start")
        kwin = self.path("kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", kwin)  # a copy carries no file capability
        self.kwin = self.spawn(["env", "DISPLAY=" + self.XVFB, "KWIN_COMPOSE=Q", kwin, "--x11-display", self.XVFB,
                                "--xwayland", "--socket", self.SOCKET, "--width", str(SCREEN[0]), "--height",
                                str(SCREEN[1]), "--no-lockscreen"], "kwin.log", name="kwin_wayland")
        if not wait_until(lambda: os.path.exists(self.path("runtime", self.SOCKET)), 20):
            raise HostUnavailable("kwin_wayland did not start (see %s)" % self.path("kwin.log"))
        env["WAYLAND_DISPLAY"] = self.SOCKET
        # KWin's Xwayland takes the lowest free display; this /tmp holds only the Xvfb's.
        display = wait_until(lambda: next((":" + n[1:] for n in sorted(os.listdir("/tmp/.X11-unix"))
                                           if n != "X" + self.XVFB[1:]), None), 20)
        if not display:
            raise HostUnavailable("KWin started no Xwayland")
        env["DISPLAY"] = display
        shell_env = dict(env, QT_QPA_PLATFORM="wayland")
        self.spawn(["/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"], "kamd.log", env=shell_env)
        time.sleep(1)
        self.spawn(["plasmashell"], "plasmashell.log", env=shell_env)
        self.spawn(["kded5"], "kded.log", env=shell_env)
        if not wait_until(lambda: self.gdbus("-d", "org.kde.kded5", "-o", "/kded", "-m",
                                             "org.kde.kded5.loadModule", "statusnotifierwatcher") == "(true,)", 30):
            raise HostUnavailable("kded5 did not load the tray watcher")
        if not wait_until(lambda: self.panel(), 60, step=0.5):
            raise HostUnavailable("plasmashell showed no panel (see %s)" % self.path("plasmashell.log"))

    def install_menu_entry(self, program):
        """The program's menu entry as a package installs it, but naming this build's program: KWin hands its
        restricted interfaces only to the executable that an entry lists them for."""
        folder = self.path("data", "applications")
        os.makedirs(folder, exist_ok=True)
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "data", "tarnwick.desktop")
        with open(source) as f:
            entry = f.read().replace("\nExec=tarnwick\n", "\nExec=%s\n" % os.path.realpath(program))
        with open(os.path.join(folder, "tarnwick.desktop"), "w") as f:
            f.write(entry)
        run(["kbuildsycoca5"], env=self.env, timeout=60, capture_output=True)

    def windows(self):
        """Every window KWin manages, as its scripting API describes them (printed into KWin's log)."""
        tag = "tarnwick-list-%d" % time.monotonic_ns()
        script = self.path(tag + ".js")
        with open(script, "w") as f:
            f.write("var cs = workspace.clientList(); var out = [];\n"
                    "for (var i = 0; i < cs.length; ++i) { var c = cs[i]; out.push({caption: c.caption,"
                    " resourceClass: String(c.resourceClass), x: c.x, y: c.y, width: c.width, height: c.height,"
                    " active: c.active, skipTaskbar: c.skipTaskbar, skipSwitcher: c.skipSwitcher,"
                    " normalWindow: c.normalWindow, dock: c.dock}); }\n"
                    "print('%s ' + JSON.stringify(out));\n" % tag)
        reply = self.gdbus("-d", "org.kde.KWin", "-o", "/Scripting", "-m", "org.kde.kwin.Scripting.loadScript",
                           script, tag)
        number = re.search(r"\d+", reply or "")
        if not number:
            return []
        # KWin 5.27 puts a loaded script at /<id>; later versions at /Scripting/Script<id>.
        for path in ("/" + number.group(0), "/Scripting/Script" + number.group(0)):
            if self.gdbus("-d", "org.kde.KWin", "-o", path, "-m", "org.kde.kwin.Script.run") is not None:
                break
        line = self.kwin.wait_for(lambda l: (tag + " ") in l, timeout=5)
        self.gdbus("-d", "org.kde.KWin", "-o", "/Scripting", "-m", "org.kde.kwin.Scripting.unloadScript", tag)
        return json.loads(line.split(tag + " ", 1)[1]) if line else []

    def panel(self):
        for w in self.windows():
            if w["resourceClass"] == "org.kde.plasmashell" and 0 < w["height"] < SCREEN[1] // 4:
                return Rect(w["x"], w["y"], w["width"], w["height"])
        return None

    def popup(self):
        return next((w for w in self.windows() if w["resourceClass"] == "tarnwick"), None)

    def xdotool(self, *args):
        run(["xdotool"] + [str(a) for a in args], env=dict(self.env, DISPLAY=self.XVFB), timeout=20)

    def click(self, x, y, count=1):
        # Through the Xvfb KWin is nested in: KWin turns it into real pointer input.
        self.xdotool("mousemove", x, y, "click", "--repeat", count, "1")

    def type(self, text):
        self.xdotool("type", "--delay", "60", text)

    def key(self, name):
        self.xdotool("key", name)

    def screenshot(self, path):
        run(["import", "-window", "root", path], env=dict(self.env, DISPLAY=self.XVFB), timeout=30)
        return path

    def wait_item(self, before, timeout=30):
        """The tray item's place on the panel: where the panel changed since `before` (a screenshot taken before
        the program started), the leftmost group of changed columns (the clock, further right, may tick)."""
        panel = self.panel()

        def changed():
            if not self.items():
                return None
            shot = Image(self.screenshot(self.path("item-search.png")))
            columns = sorted({x for x in range(panel.x + panel.w // 2, panel.right)
                              for y in range(panel.y, panel.bottom, 2)
                              if sum(abs(p - q) for p, q in zip(shot.at(x, y), before.at(x, y))) > 60})
            if not columns:
                return None
            group = [columns[0]]
            for x in columns[1:]:
                if x - group[-1] > 4:
                    break
                group.append(x)
            return Rect(group[0], panel.y, group[-1] - group[0] + 1, panel.h) if len(group) >= 6 else None
        return wait_until(changed, timeout, step=0.5)


class GnomeWayland(WaylandHost):
    """GNOME Shell 43 on Wayland, headless with a virtual monitor, the AppIndicator extension, and a test-only
    extension that turns on the shell's unsafe mode so that Eval and Screenshot answer on the private bus."""

    name = "gnome-wayland"
    desktop = "GNOME"
    packages = (("gnome-shell", "gnome-shell"), ("Xwayland", "xwayland"), ("convert", "imagemagick"),
                ("xmessage", "x11-utils"), ("gsettings", "libglib2.0-bin"),
                ("/usr/share/gnome-shell/extensions/ubuntu-appindicators@ubuntu.com",
                 "gnome-shell-extension-appindicator"))
    SOCKET = "wayland-gnome"
    UNSAFE = "unsafe-mode@tarnwick.test"

    def start(self):
        env = self.env
        folder = self.path("data", "gnome-shell", "extensions", self.UNSAFE)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "metadata.json"), "w") as f:
            json.dump({"uuid": self.UNSAFE, "name": "unsafe mode", "description": "tests only",
                       "shell-version": ["43"]}, f)
        with open(os.path.join(folder, "extension.js"), "w") as f:
            f.write("function init() {}\nfunction enable() { global.context.unsafe_mode = true; }\n"
                    "function disable() { global.context.unsafe_mode = false; }\n")
        for key, value in (("disable-user-extensions", "false"),
                           ("enabled-extensions", "['ubuntu-appindicators@ubuntu.com', '%s']" % self.UNSAFE)):
            run(["gsettings", "set", "org.gnome.shell", key, value], env=env, timeout=30)
        self.spawn(["env", "LIBGL_ALWAYS_SOFTWARE=1", "gnome-shell", "--wayland", "--headless", "--virtual-monitor",
                    "%dx%d" % SCREEN, "--wayland-display", self.SOCKET, "--sm-disable"], "gnome-shell.log",
                   name="gnome-shell")
        if not wait_until(lambda: os.path.exists(self.path("runtime", self.SOCKET)), 30):
            raise HostUnavailable("gnome-shell did not start (see %s)" % self.path("gnome-shell.log"))
        env["WAYLAND_DISPLAY"] = self.SOCKET
        if not wait_until(lambda: self.eval("1") == 1, 30, step=0.5):
            raise HostUnavailable("gnome-shell's Eval did not answer (see %s)" % self.path("gnome-shell.log"))
        display = self.eval('imports.gi.GLib.getenv("DISPLAY")')
        auth = wait_until(lambda: next((os.path.join(self.path("runtime"), n)
                                        for n in os.listdir(self.path("runtime"))
                                        if n.startswith(".mutter-Xwaylandauth")), None), 20)
        if not display or not auth:
            raise HostUnavailable("mutter started no Xwayland")
        env.update(DISPLAY=display, XAUTHORITY=auth)
        # It starts in the overview.
        wait_until(lambda: self.eval("Main.layoutManager._startingUp") is False, 30, step=0.5)
        self.key(0xff1b)
        wait_until(lambda: self.eval("Main.overview.visible") is False, 10)
        # The AppIndicator extension drops an item that registers while it still sets itself up (its
        # proxy for the item comes out empty), as a session whose apps start with the shell can see;
        # a test means the settled shell, so the app starts once the extension hosts items.
        wait_until(lambda: (self.gdbus("-d", "org.kde.StatusNotifierWatcher", "-o", "/StatusNotifierWatcher", "-m",
                                       "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                                       "IsStatusNotifierHostRegistered") or "").startswith("(<true>"), 15, step=0.25)
        time.sleep(1)

    def eval(self, code):
        # The shell answers with its own JSON of the value.
        expression = "(() => { %s })()" % code if "return" in code else code
        reply = self.gdbus("-d", "org.gnome.Shell", "-o", "/org/gnome/Shell", "-m", "org.gnome.Shell.Eval", expression)
        match = re.match(r"\(true, '(.*)'\)$", reply or "", re.S)
        if not match:
            return None
        text = match.group(1).encode().decode("unicode_escape")
        return json.loads(text) if text else None

    INPUT = ("const {Clutter, GLib} = imports.gi; if (!global._tarnwickPointer) {"
             " const seat = Clutter.get_default_backend().get_default_seat();"
             " global._tarnwickPointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);"
             " global._tarnwickKeys = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE); }"
             " const t = GLib.get_monotonic_time();")

    def click(self, x, y, count=1):
        self.eval(self.INPUT + " global._tarnwickPointer.notify_absolute_motion(t, %d, %d);"
                  " for (let i = 0; i < %d; i++) {"
                  " global._tarnwickPointer.notify_button(t + 1 + 2 * i, Clutter.BUTTON_PRIMARY,"
                  " Clutter.ButtonState.PRESSED);"
                  " global._tarnwickPointer.notify_button(t + 2 + 2 * i, Clutter.BUTTON_PRIMARY,"
                  " Clutter.ButtonState.RELEASED); } return 1;" % (x, y, count))

    def key(self, keyval):
        self.eval(self.INPUT + " global._tarnwickKeys.notify_keyval(t, %d, Clutter.KeyState.PRESSED);"
                  " global._tarnwickKeys.notify_keyval(t + 1, %d, Clutter.KeyState.RELEASED); return 1;"
                  % (keyval, keyval))

    def type(self, text):
        for ch in text:
            self.key(ord(ch))
            time.sleep(0.06)

    def screenshot(self, path):
        self.gdbus("-d", "org.gnome.Shell.Screenshot", "-o", "/org/gnome/Shell/Screenshot", "-m",
                   "org.gnome.Shell.Screenshot.Screenshot", "false", "false", path, timeout=30)
        return path

    def windows(self):
        return self.eval("return global.get_window_actors().map(a => { const w = a.meta_window;"
                         " const r = w.get_frame_rect(); return {title: w.get_title(), wmClass: w.get_wm_class(),"
                         " x: r.x, y: r.y, width: r.width, height: r.height, focus: w.has_focus(),"
                         " above: w.is_above(), skipTaskbar: w.skip_taskbar, type: w.get_window_type(),"
                         " client: w.get_client_type()}; });") or []

    def tab_list(self):
        """The windows Alt+Tab and the dash offer (the switcher's own list)."""
        return self.eval("return global.display.get_tab_list(0, null).map(w => w.get_wm_class());") or []

    def popup(self):
        return next((w for w in self.windows() if (w.get("wmClass") or "").lower() == "tarnwick"), None)

    def bar(self):
        return Rect(0, 0, SCREEN[0], self.eval("Main.panel.height") or 0)

    INDICATOR = ("Main.panel.statusArea[Object.keys(Main.panel.statusArea)"
                 ".find(k => k.startsWith('appindicator-'))]")

    def wait_item(self, before=None, timeout=30):
        def found():
            geometry = self.eval("return (() => { const a = %s; if (!a) return null;"
                                 " const [x, y] = a.get_transformed_position(); return [x, y, a.width, a.height];"
                                 " })();" % self.INDICATOR)
            return Rect(*geometry) if geometry else None
        return wait_until(found, timeout, step=0.5)

    def menu_entry(self, label):
        """The place of the item's open menu's entry `label`, or None."""
        found = self.eval("return (() => { const a = %s; if (!a || !a.menu.isOpen) return null;"
                          " const e = a.menu._getMenuItems().find(i => i.label && i.label.text === %s);"
                          " if (!e) return null; const [x, y] = e.get_transformed_position();"
                          " return [x, y, e.width, e.height]; })();" % (self.INDICATOR, json.dumps(label)))
        return Rect(*found) if found else None
