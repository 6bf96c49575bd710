"""try-desktops' Wayland hosts: Plasma's and GNOME's Wayland sessions (privdesk.wayland), each in private
namespaces of its own. Run by trydesktops for the hosts kde-wayland and gnome-wayland:

    python3 -m privdesk.tools.trywayland <bin dir> <output dir> <host>

prints one JSON line (what the host showed) and writes <host>-desktop.png, <host>-panel.png, <host>-click.png and,
on GNOME, <host>-menu.png into the output folder. tarnwick runs with only what the session gives its programs.
"""

import json
import os
import shutil
import sys
import time

from .. import namespaces
from ..child import run
from ..programs import Listener
from ..wayland import GnomeWayland, HostUnavailable, Image, KdeWayland, private_tmp, wait_until

HOSTS = {"kde-wayland": KdeWayland, "gnome-wayland": GnomeWayland}


def _popup_rect(desk):
    popup = desk.popup()
    if not popup:
        return None
    return {k: popup.get(k) for k in ("x", "y", "width", "height", "skipTaskbar", "skipSwitcher", "normalWindow",
                                      "active", "focus", "above", "client") if k in popup}


def _closes(desk, action):
    action()
    return bool(wait_until(lambda: desk.popup() is None, 5))


def try_host(name, bin_dir, out):
    tarnwick = os.path.realpath(os.path.join(bin_dir, "tarnwick"))
    workdir = os.path.join(out, name + "-run")
    os.makedirs(workdir, exist_ok=True)
    result = {"host": name}
    with HOSTS[name](workdir) as desk:
        gnome = name == "gnome-wayland"
        before = None if gnome else Image(desk.screenshot(os.path.join(workdir, "before.png")))
        if not gnome:
            desk.install_menu_entry(tarnwick)
        # Development servers to list, as the X11 hosts have: the popup's screenshots show rows, not the empty state.
        listeners = [Listener(bin_dir, workdir, port=port, args=["node"]) for port in (3000, 5173, 8080)]
        for listener in listeners:
            if listener.start():
                desk.children.append(listener.child)  # stopped with the desktop
        desk.start_app([tarnwick])
        item = desk.wait_item(before) if before else desk.wait_item()
        result["registered"] = desk.items()
        if not item:
            result["error"] = "the item did not appear on the panel"
            return result
        result["item"] = [item.x, item.y, item.w, item.h]
        shot = desk.screenshot(os.path.join(out, name + "-desktop.png"))
        run(["convert", shot, "-crop", "300x%d+%d+%d" % (item.h + 20, max(0, item.x - 120), max(0, item.y - 10)),
             "+repage", "-filter", "point", "-resize", "300%", os.path.join(out, name + "-panel.png")], timeout=30)
        activate = (lambda: desk.click(*item.center, count=2)) if gnome else (lambda: desk.click(*item.center))
        escape = (lambda: desk.key(0xff1b)) if gnome else (lambda: desk.key("Escape"))
        if gnome:
            desk.click(*item.center)
            entry = wait_until(lambda: desk.menu_entry("Show Ports"), 10)
            if entry:
                time.sleep(0.5)
                desk.click(*entry.center)
                wait_until(desk.popup, 10)
                result["menu"] = _popup_rect(desk)
                desk.screenshot(os.path.join(out, name + "-menu.png"))
                result["menu_escape_closes"] = _closes(desk, escape)
                time.sleep(1)
            else:
                result["menu"] = "no menu"
        activate()
        wait_until(desk.popup, 10)
        result["click"] = _popup_rect(desk)
        if result["click"]:
            time.sleep(0.5)
            desk.screenshot(os.path.join(out, name + "-click.png"))
            desk.start_other_window()
            time.sleep(2)
            activate()
            if wait_until(desk.popup, 10):
                result["click_on_other_window_closes"] = _closes(desk, lambda: desk.click(250, 360))
    # The desktop's logs stay only when something went wrong.
    if "error" not in result:
        shutil.rmtree(workdir, ignore_errors=True)
    return result


def main():
    bin_dir, out, name = sys.argv[1:4]
    if not namespaces.isolated():
        reason = namespaces.unavailable()
        if reason:
            print(json.dumps({"host": name, "skipped": reason}))
            return 0
        return namespaces.run_isolated([sys.executable, "-m", "privdesk.tools.trywayland"] + sys.argv[1:])
    private_tmp()
    try:
        result = try_host(name, bin_dir, out)
    except HostUnavailable as e:
        result = {"host": name, "skipped": str(e)}
    except Exception as e:  # noqa: BLE001 - one host's trouble is its line in the summary
        result = {"host": name, "error": repr(e)}
    print(json.dumps(result), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
