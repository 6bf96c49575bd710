"""How each real panel starts on a private desktop, and how it opens the item's popup."""

import os
import pwd
import time
from pathlib import Path

from .panelsession import have

def host_xfce(session, indicator=False):
    session.env["XDG_CURRENT_DESKTOP"] = "XFCE"
    session.start(["xfwm4", "--compositor=off"])
    session.start(["xfsettingsd"]) if have("xfsettingsd") else None
    if indicator:
        # Debian's default panel with the indicator plugin in place of its status tray (plugin 6), written where
        # the panel would copy its default on a first start.
        xml = Path(session.env["XDG_CONFIG_HOME"]) / "xfce4" / "xfconf" / "xfce-perchannel-xml"
        xml.mkdir(parents=True, exist_ok=True)
        default = Path("/etc/xdg/xfce4/panel/default.xml").read_text()
        (xml / "xfce4-panel.xml").write_text(
            default.replace('<property name="plugin-6" type="string" value="systray">',
                            '<property name="plugin-6" type="string" value="indicator">'))
        session.start(["/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service"])
    panel = session.start(["xfce4-panel"])
    time.sleep(3)
    return panel


def host_lxqt(session):
    session.env.update(XDG_CONFIG_DIRS="/etc/xdg:/usr/share", XDG_CURRENT_DESKTOP="LXQt")
    session.start(["openbox"])
    return session.start(["lxqt-panel"])


def host_mate(session, indicator=False):
    session.env["XDG_CURRENT_DESKTOP"] = "MATE"
    gtk = Path(session.env["XDG_CONFIG_HOME"]) / "gtk-3.0"
    gtk.mkdir(parents=True, exist_ok=True)
    (gtk / "settings.ini").write_text("[Settings]\ngtk-button-images=true\n")
    session.start(["marco", "--no-composite"])
    if indicator:
        # Debian's default layout with the indicator applet in place of the notification area, chosen before
        # the panel's first start (it builds its objects from the layout only then).
        layouts = Path(session.env["XDG_DATA_HOME"]) / "mate-panel" / "layouts"
        layouts.mkdir(parents=True, exist_ok=True)
        default = Path("/usr/share/mate-panel/layouts/default.layout").read_text()
        (layouts / "indicator.layout").write_text(default.replace(
            "NotificationAreaAppletFactory::NotificationArea", "IndicatorAppletCompleteFactory::IndicatorAppletComplete"))
        session.run(["gsettings", "set", "org.mate.panel", "default-layout", "'indicator'"])
        session.start(["/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service"])
    panel = session.start(["mate-panel"])
    time.sleep(4)
    return panel


def host_xembed(session):
    session.start(["openbox"])
    return session.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                          "--SetDockType", "true", "--transparent", "false", "--tint", "0xdddddd"])


def host_kde(session):
    session.env.update(KDE_FULL_SESSION="true", KDE_SESSION_VERSION="5", XDG_CURRENT_DESKTOP="KDE",
                       QT_QUICK_BACKEND="software")
    session.start(["kwin_x11", "--replace"])
    time.sleep(2)
    panel = session.start(["plasmashell"])
    for _ in range(30):
        time.sleep(1)
        session.gdbus("-d", "org.kde.kded5", "-o", "/kded", "-m", "org.kde.kded5.loadModule", "statusnotifierwatcher")
        if session.name_has_owner("org.kde.StatusNotifierWatcher"):
            break
    return panel


def host_gnome(session):
    session.start_system_bus()
    session.env["XDG_CURRENT_DESKTOP"] = "GNOME"
    session.run(["gsettings", "set", "org.gnome.shell", "disable-user-extensions", "false"])
    session.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions", "['ubuntu-appindicators@ubuntu.com']"])
    session.run(["gsettings", "set", "org.gnome.shell", "welcome-dialog-last-shown-version", "'999'"])
    # A banner about the missing display manager would cover the bar while the item is looked for.
    session.run(["gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "false"])
    shell = session.start(["gnome-shell", "--x11", "--replace"],
                          env={"XDG_SESSION_TYPE": "x11", "LIBGL_ALWAYS_SOFTWARE": "1"})
    session.wait(lambda: session.name_has_owner("org.kde.StatusNotifierWatcher"), timeout=40, step=0.5)
    time.sleep(3)
    session.xdotool("key", "Escape")
    time.sleep(1.5)
    return shell


def host_sway(session):
    """A headless sway with waybar as its bar, run as an unprivileged user (sway refuses root)."""
    user = pwd.getpwnam("nobody")
    run = Path(session.env["XDG_RUNTIME_DIR"])
    for folder in (session.dir, Path(session.env["HOME"]), run, Path(session.env["XDG_CONFIG_HOME"]),
                   Path(session.env["XDG_CACHE_HOME"]), Path(session.env["XDG_DATA_HOME"])):
        os.chown(folder, user.pw_uid, user.pw_gid)
    os.chmod(session.dir, 0o755)
    config = session.dir / "sway.conf"
    config.write_text("xwayland disable\noutput HEADLESS-1 resolution 1280x800\n"
                      "bar {\n  swaybar_command waybar\n}\n")
    session.env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                       XDG_CURRENT_DESKTOP="sway", XDG_SESSION_TYPE="wayland")
    session.env.pop("DISPLAY", None)
    proc = session.start(["sway", "-c", str(config)], user=user)
    socket = session.wait(lambda: next(iter(run.glob("wayland-*[0-9]")), None), timeout=15)
    if socket:
        session.env["WAYLAND_DISPLAY"] = socket.name
    # What sway gives the programs of its session.
    ipc = session.wait(lambda: next(iter(run.glob("sway-ipc.*.sock")), None), timeout=10)
    if ipc:
        session.env["SWAYSOCK"] = str(ipc)
    session.wait(lambda: session.name_has_owner("org.kde.StatusNotifierWatcher"), timeout=20, step=0.5)
    time.sleep(2)
    return proc


HOSTS = {
    # name: (programs needed, start, how a click opens the popup, how the menu is reached)
    "gnome": (["gnome-shell", "/usr/share/gnome-shell/extensions/ubuntu-appindicators@ubuntu.com"], host_gnome,
              "menu", 1),
    "kde": (["plasmashell", "kwin_x11", "kded5"], host_kde, "click", 3),
    "xfce-systray": (["xfce4-panel", "xfwm4"], lambda s: host_xfce(s, False), "click", 3),
    "xfce-indicator": (["xfce4-panel", "xfwm4", "/usr/lib/x86_64-linux-gnu/xfce4/panel/plugins/libindicator-plugin.so",
                        "/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service"],
                       lambda s: host_xfce(s, True), "menu", 1),
    "mate": (["mate-panel", "marco"], lambda s: host_mate(s, False), "click", 3),
    "mate-indicator": (["mate-panel", "marco", "/usr/lib/mate-indicator-applet/mate-indicator-applet"],
                       lambda s: host_mate(s, True), "menu", 1),
    "lxqt": (["lxqt-panel", "openbox"], host_lxqt, "click", 3),
    "xembed": (["trayer", "openbox"], host_xembed, "click", 3),
    "sway": (["sway", "waybar", "grim", "swaymsg"], host_sway, "dbus", 0),
}


# Plasma puts a new item first in its tray and moves the others (and the tray's arrow) to the right.
FIRST_IN_TRAY = {"kde"}
