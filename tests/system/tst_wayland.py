#!/usr/bin/python3
"""The built tarnwick's popup on the two big Wayland desktops, as a user gets them: Plasma 5.27 (KWin with its
permission checks on) and GNOME Shell 43 with the AppIndicator extension, each headless and private to the run
(privdesk.wayland), with nothing in tarnwick's environment but what a session gives its programs.

On each: the item registers and shows; a click on it (GNOME: the menu's "Show Ports" first, then a double click)
opens the popup against the bar's inner edge, in the item's half of the screen, as no task (out of the task
manager, the dash and the window switcher); typed digits reach its search field; Escape (twice: the first clears
the digits) closes it, so does a click on another program's window, and so does a second activation. GNOME runs
twice: as the session leaves it, and with QT_QPA_PLATFORM=xcb set by the user (gnome-wayland-xcb).
Screenshots go to the output folder (<host>-panel.png, <host>-click.png, and <host>-menu.png on GNOME).

usage: tst_wayland.py <bin dir holding tarnwick> <output dir> [kde-wayland|gnome-wayland|gnome-wayland-xcb ...]
Runs itself in private pid, network and mount namespaces. Exits 0 when every host that could run passed, 1 with
the failures listed, 77 (CTest: skip) with the reason printed when no host could run here.
"""

import os
import shutil
import sys
import time

import privdesk
from privdesk import namespaces
from privdesk.wayland import SCREEN, GnomeWayland, HostUnavailable, Image, KdeWayland, Rect, private_tmp, wait_until

SKIP = 77
# How far the popup's visible edge may stand from the bar's inner edge.
BAR_DISTANCE = 32
class GnomeWaylandUserXcb(GnomeWayland):
    """GNOME on Wayland where the user set QT_QPA_PLATFORM=xcb, as users are told to for tray programs."""

    name = "gnome-wayland-xcb"

    def app_env(self):
        return dict(super().app_env(), QT_QPA_PLATFORM="xcb")


HOSTS = {"kde-wayland": KdeWayland, "gnome-wayland": GnomeWayland, "gnome-wayland-xcb": GnomeWaylandUserXcb}


class Checks:
    def __init__(self, host):
        self.host = host
        self.failures = []

    def __call__(self, ok, what, detail=""):
        print("%s  %s: %s%s" % ("ok  " if ok else "FAIL", self.host, what, " (%s)" % detail if detail else ""),
              flush=True)
        if not ok:
            self.failures.append("%s: %s %s" % (self.host, what, detail))
        return ok


def rect_of(window):
    return Rect(window["x"], window["y"], window["width"], window["height"])


def typed_into_search(desk, frame, out):
    """Whether typing digits changes the search field's strip at the top of the popup (the field shows them)."""
    strip = Rect(frame.x + 10, frame.y + 45, min(220, frame.w - 20), 45)
    before = Image(desk.screenshot(os.path.join(out, "typing-before.png")))
    desk.type("30")
    time.sleep(0.5)
    after = Image(desk.screenshot(os.path.join(out, "typing-after.png")))
    return after.differs(before, strip) > 15


def panel_closeup(shot, item, path):
    box = Rect(max(0, item.x - 120), max(0, item.y - 10), 300, item.h + 20)
    privdesk.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (box.w, box.h, box.x, box.y), "+repage", "-scale",
                  "300%", path], timeout=30)


def closes_on_other_window(desk, check, open_popup, other_class):
    other = wait_until(lambda: next((w for w in desk.windows()
                                     if other_class in str(w.get("resourceClass", w.get("wmClass", ""))).lower()),
                                    None), 15)
    if not check(other is not None, "another program's window appears"):
        return
    # A new window takes the focus once mapped; the popup must open after that, or that alone would close it.
    wait_until(lambda: next((w.get("active", w.get("focus")) for w in desk.windows()
                             if other_class in str(w.get("resourceClass", w.get("wmClass", ""))).lower()), False), 5)
    time.sleep(1)  # its own focus handling settles (an X11 client's FocusIn comes after the compositor's choice)
    if not check(open_popup(), "the popup opens again", "windows %s" % desk.windows()):
        return
    target = rect_of(other)
    desk.click(target.x + target.w // 2, target.y + target.h // 2)
    check(wait_until(lambda: desk.popup() is None, 10), "a click on another program's window closes it")
    # An activation this soon after the user left the popup is taken for the click that left it
    # (VantrePopoverHost::reopenGuardMs); a person's next click comes later.
    time.sleep(0.6)


def check_place(check, frame, bar_edge, below, item):
    if below:
        distance = frame.y - bar_edge
    else:
        distance = bar_edge - frame.bottom
    check(0 <= distance <= BAR_DISTANCE, "the popup stands against the bar's inner edge, not over it",
          "frame %r, bar edge at %d" % (frame, bar_edge))
    middle = SCREEN[0] // 2
    centre = frame.x + frame.w // 2
    check((centre >= middle) == (item.center[0] >= middle), "its centre is in the item's half of the screen",
          "centre %d, item at %d" % (centre, item.center[0]))


def run_kde(desk, tarnwick, out, check):
    desk.install_menu_entry(tarnwick)
    before = Image(desk.screenshot(os.path.join(desk.workdir, "before.png")))
    desk.start_app([tarnwick])
    item = desk.wait_item(before)
    if not check(item is not None, "the item registers and shows on the panel", "items %s" % desk.items()):
        return
    panel = desk.panel()

    desk.click(*item.center)
    popup = wait_until(desk.popup, 15)
    if not check(popup is not None, "a click on the item opens the popup"):
        return
    shot = desk.screenshot(os.path.join(out, "kde-wayland-click.png"))
    panel_closeup(shot, item, os.path.join(out, "kde-wayland-panel.png"))
    frame = rect_of(popup)
    check_place(check, frame, panel.y, False, item)
    check(popup["skipTaskbar"] or not popup["normalWindow"], "it is not a task",
          "skipTaskbar %s, normalWindow %s" % (popup["skipTaskbar"], popup["normalWindow"]))
    check(popup["skipSwitcher"], "it is not in the window switcher")
    check(popup["active"], "it has the keyboard")
    check(typed_into_search(desk, frame, desk.workdir), "typed digits reach its search field")
    # The first Escape empties the search that the digits went into, the second closes the popup.
    desk.key("Escape")
    desk.key("Escape")
    check(wait_until(lambda: desk.popup() is None, 10), "Escape closes it")

    def open_popup():
        desk.click(*item.center)
        return wait_until(desk.popup, 15)

    desk.start_other_window()
    closes_on_other_window(desk, check, open_popup, "xmessage")
    if check(open_popup(), "a click on the item opens it once more"):
        desk.click(*item.center)
        time.sleep(1.5)  # a reopening would come within this
        check(desk.popup() is None, "a second click on the item closes it")


def run_gnome(desk, tarnwick, out, check):
    desk.start_app([tarnwick])
    item = desk.wait_item()
    if not check(item is not None, "the item registers and shows in the top bar", "items %s" % desk.items()):
        return
    bar = desk.bar()

    # A single click opens the item's menu; its first entry opens the popup, which has no place yet. On a
    # loaded machine the shell may miss the first click while it still lays out the new item: a second
    # click is what a user would try.
    entry = None
    for _ in range(2):
        desk.click(*item.center)
        entry = wait_until(lambda: desk.menu_entry("Show Ports"), 10)
        if entry is not None:
            break
        desk.key(0xff1b)
    if not check(entry is not None, "a click on the item opens its menu with Show Ports"):
        return
    time.sleep(0.5)  # the menu's opening animation: its entries take clicks once it has run
    desk.click(*entry.center)
    popup = wait_until(desk.popup, 15)
    if not check(popup is not None, "Show Ports opens the popup"):
        return
    shot = desk.screenshot(os.path.join(out, "%s-menu.png" % desk.name))
    panel_closeup(shot, item, os.path.join(out, "%s-panel.png" % desk.name))
    frame = rect_of(popup)
    check_place(check, frame, bar.bottom, True, item)
    check(popup["client"] == 1, "it runs on XWayland, where it can place its window", "client %s" % popup["client"])
    check(popup["skipTaskbar"], "it is not a task (dash, overview)")
    check("tarnwick" not in [str(c).lower() for c in desk.tab_list()], "it is not in Alt+Tab")
    check(popup["above"], "it is kept above")
    check(wait_until(lambda: (desk.popup() or {}).get("focus"), 5), "it has the keyboard")
    check(typed_into_search(desk, frame, desk.workdir), "typed digits reach its search field")
    # The first Escape empties the search that the digits went into, the second closes the popup.
    desk.key(0xff1b)  # Escape
    desk.key(0xff1b)
    check(wait_until(lambda: desk.popup() is None, 10), "Escape closes it")
    # The shell drops a double click that comes right after a window went away (it calls no Activate then);
    # a person's next double click comes later.
    time.sleep(1)

    def open_popup():
        desk.click(*item.center, count=2)  # the extension calls Activate on a double click
        return wait_until(desk.popup, 15)

    if check(open_popup(), "a double click on the item opens it"):
        desk.screenshot(os.path.join(out, "%s-click.png" % desk.name))
        check_place(check, rect_of(desk.popup()), bar.bottom, True, item)
        desk.key(0xff1b)
        wait_until(lambda: desk.popup() is None, 10)
    desk.start_other_window()
    closes_on_other_window(desk, check, open_popup, "xmessage")
    if check(open_popup(), "it opens once more"):
        desk.click(*item.center, count=2)
        time.sleep(1.5)  # a reopening would come within this
        check(desk.popup() is None, "a second activation closes it")


RUNS = {"kde-wayland": run_kde, "gnome-wayland": run_gnome, "gnome-wayland-xcb": run_gnome}


def run_host(name, bin_dir, out):
    """One host, in the private namespaces this process runs in: 0 passed, 1 failed, SKIP when it cannot run."""
    private_tmp()
    tarnwick = os.path.realpath(os.path.join(bin_dir, "tarnwick"))
    check = Checks(name)
    # Beside the screenshots, outside this run's private /tmp, so the logs of a failure stay for a look.
    workdir = os.path.join(out, "%s-run" % name)
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    try:
        with HOSTS[name](workdir) as desk:
            RUNS[name](desk, tarnwick, out, check)
    except HostUnavailable as e:
        print("SKIP  %s: %s (logs in %s)" % (name, e, workdir), flush=True)
        return SKIP
    if check.failures:
        print("logs of %s kept in %s" % (name, workdir))
        return 1
    shutil.rmtree(workdir, ignore_errors=True)
    return 0


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    bin_dir, out = sys.argv[1], os.path.abspath(sys.argv[2])
    names = sys.argv[3:] or list(HOSTS)
    if namespaces.isolated():
        return run_host(names[0], bin_dir, out)
    reason = namespaces.unavailable()
    if reason is not None:
        print("SKIP: private namespaces are needed for the Wayland desktops: %s" % reason)
        return SKIP
    os.makedirs(out, exist_ok=True)
    # Each desktop in namespaces of its own: one's leftovers (X displays, bus services) never meet the next.
    results = {name: namespaces.run_isolated([sys.executable, os.path.abspath(__file__), bin_dir, out, name])
               for name in names}
    failed = [n for n, code in results.items() if code not in (0, SKIP)]
    passed = [n for n, code in results.items() if code == 0]
    skipped = [n for n, code in results.items() if code == SKIP]
    if failed:
        print("failed on %s" % ", ".join(failed))
        return 1
    if not passed:
        print("SKIP: no Wayland desktop could run here (%s)" % ", ".join(skipped))
        return SKIP
    print("passed on %s%s" % (", ".join(passed), "; skipped %s" % ", ".join(skipped) if skipped else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
