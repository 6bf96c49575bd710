"""A whole private desktop: X server, session bus, tray watcher with a host, and what runs on it."""

import contextlib
import os
import shutil
import tempfile

from .bus import SessionBus
from .child import Child
from .programs import Listener, Watcher
from .xserver import XServer

# Settings of the caller's own session that would steer a program away from the private desktop.
SESSION_UNSET = ("WAYLAND_DISPLAY", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP", "QT_QUICK_CONTROLS_STYLE",
                 "DBUS_SYSTEM_BUS_ADDRESS", "QT_QUICK_BACKEND", "QSG_RHI_BACKEND")


class Desktop:
    """Everything a tray program needs, private to one run, torn down in reverse order when the
    `with` block ends (and by the death signal if this process is killed):

        with Desktop("build/bin") as desk:
            desk.listener(port=3000)
            app = desk.start(["build/bin/tarnwick"], stdout=desk.path("app.log"), stderr="stdout")
            service = desk.watcher.wait_item()

    `display`: an X display already running (for a program in private namespaces, whose X server
    must run outside them: see XServer); None starts a pinned Xvfb of `screen`, unless `xserver` is
    False (a Wayland compositor brings its own display). `watcher`: False starts no
    StatusNotifierWatcher (an XEmbed-only desktop, or a real panel that brings its own). `bus`:
    keyword arguments for the SessionBus (`services`, `any_user`: what a real panel needs).
    `workdir` holds the bus, the logs and a fresh HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR,
    XDG_CACHE_HOME and XDG_DATA_HOME; None makes a temporary one (named from `prefix`), removed at
    the end unless `keep`.
    """

    def __init__(self, bin_dir, workdir=None, display=None, screen="1280x800x24", watcher=True, keep=False,
                 xserver=True, bus=None, prefix="privdesk."):
        self.bin_dir = bin_dir
        self.keep = keep
        self._own_workdir = workdir is None
        self.workdir = workdir or tempfile.mkdtemp(prefix=prefix)
        self.display = display
        self.screen = screen
        self.with_xserver = xserver
        self.with_watcher = watcher
        self.bus_options = dict(bus or {})
        self.x = None
        self.bus = None
        self.system = None
        self.watcher = None
        self._stack = contextlib.ExitStack()

    def path(self, *names):
        return os.path.join(self.workdir, *names)

    def __enter__(self):
        try:
            for folder in ("home", "config", "runtime", "cache", "data"):
                os.makedirs(self.path(folder), mode=0o700, exist_ok=True)
            if self.display is None and self.with_xserver:
                self.x = self._stack.enter_context(XServer(self.workdir, screen=self.screen))
                self.display = self.x.display
            # What the bus activates runs on this desktop too, with its display and folders.
            self.bus = self._stack.enter_context(SessionBus(self.workdir, env=self._base_env(), **self.bus_options))
            if self.with_watcher:
                self.watcher = self._stack.enter_context(Watcher(self.bin_dir, self.workdir, self.bus.address))
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self._stack.close()
        if self._own_workdir and not self.keep:
            shutil.rmtree(self.workdir, ignore_errors=True)
        return False

    def system_bus(self):
        """A private system bus beside the session bus (GNOME Shell exits without one), stopped with
        the desktop; env() names it from then on."""
        if self.system is None:
            self.system = self._stack.enter_context(SessionBus(self.workdir, kind="system", env=self._base_env(),
                                                               any_user=self.bus_options.get("any_user", False)))
        return self.system

    def _base_env(self, base=None):
        env = {k: v for k, v in (os.environ if base is None else base).items()
               if k not in SESSION_UNSET + ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        if self.display is not None:
            env["DISPLAY"] = self.display
        if self.system is not None:
            env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system.address
        env.update(HOME=self.path("home"), XDG_CONFIG_HOME=self.path("config"), XDG_RUNTIME_DIR=self.path("runtime"),
                   XDG_CACHE_HOME=self.path("cache"), XDG_DATA_HOME=self.path("data"))
        return env

    def env(self, base=None, **extra):
        """An environment for a program on this desktop: `base` (default: this process's) without
        SESSION_UNSET, with this desktop's display (none on a desktop without an X server), buses and
        folders, Qt on xcb, then `extra`."""
        env = self._base_env(base)
        env.update(DBUS_SESSION_BUS_ADDRESS=self.bus.address, QT_QPA_PLATFORM="xcb")
        env.update(extra)
        return env

    def start(self, argv, env=None, **kwargs):
        """A Child on this desktop (env: self.env() unless given), stopped with the desktop, or
        earlier by its own stop()."""
        child = Child(argv, env=self.env() if env is None else env, **kwargs)
        self._stack.callback(child.stop)
        return child

    def listener(self, port=0, v4=True, v6=False, args=(), ignore_term=False):
        """A started Listener, stopped with the desktop; None when the port is taken."""
        listener = Listener(self.bin_dir, self.workdir, port=port, v4=v4, v6=v6, args=args, ignore_term=ignore_term)
        if not listener.start():
            return None
        self._stack.callback(listener.stop)
        return listener
