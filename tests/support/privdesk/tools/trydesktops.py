"""Try tarnwick on the real panels of this machine, each on a private headless desktop.

For every host below whose programs are installed: an Xvfb display (a headless sway for sway's host; GNOME Shell
headless with a virtual monitor, or KWin nested in an Xvfb, for gnome-wayland and kde-wayland, each in private
namespaces: privdesk.tools.trywayland),
a private session bus, a private HOME and XDG folders, the panel, real listeners on development ports and the
built tarnwick. It then opens the popup the way that host does (a click on the item, or the item's menu and
"Show Ports"), checks that a click outside closes it, and writes screenshots and a summary to the output
folder. It installs nothing: a host whose programs are missing is reported as skipped.

    scripts/try-desktops [--out DIR] [--build DIR] [--only NAME,...] [--tries N] [--keep]

A developer's tool, not part of `make test`. The output folder gets, per host, <host>-panel.png (the panel
around the item, enlarged), <host>-click.png and/or <host>-menu.png (the screen with the popup open) and a
line in summary.txt.
"""

import argparse
import json
import sys
import time
from pathlib import Path

from ..child import run
from . import ROOT
from .panels import FIRST_IN_TRAY, HOSTS
from .panelsession import SCREEN, Session, have

# Run in private namespaces of their own by privdesk.tools.trywayland, which prints their result.
WAYLAND_SESSIONS = ("gnome-wayland", "kde-wayland")
from .screenimage import changed_boxes, item_contrast


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def find_item(session, before, after):
    """The item's box on screen: what changed in the panel strips when tarnwick's icon appeared."""
    strips = [(0, 0, SCREEN[0], 40), (0, SCREEN[1] - 50, SCREEN[0], SCREEN[1])]
    boxes = []
    for strip in strips:
        boxes += [b for b in changed_boxes(before, after, strip) if 10 <= b[2] - b[0] <= 160 and b[3] - b[1] <= 36]
    if not boxes:
        return None
    # Every host here keeps its tray at the right end of the panel; further left are workspace switchers and
    # task lists that change on their own.
    if session.name in FIRST_IN_TRAY:
        return min((b for b in boxes if b[0] > SCREEN[0] // 2), key=lambda b: b[0], default=None)
    return max(boxes, key=lambda b: b[2])


def save_panel_crop(session, box, path):
    x0, y0, x1, y1 = box
    left, top = max(0, x0 - 60), max(0, y0 - 12)
    width, height = min(SCREEN[0] - left, x1 - x0 + 120), min(48, y1 - y0 + 24)
    run(["/usr/bin/convert", "ppm:-", "-crop", f"{width}x{height}+{left}+{top}", "+repage", "-filter", "point",
         "-resize", "400%", str(path)], input=session.screen_ppm(), capture_output=True, timeout=20)


def open_menu_and_show(session, box, button):
    """Opens the item's menu with a click and chooses its first entry ("Show Ports") with the pointer."""
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    session.xdotool("mousemove", cx, cy)
    time.sleep(0.2)
    before = session.shot()
    session.xdotool("click", button)
    time.sleep(1.0)
    after = session.shot()
    region = (0, 0, SCREEN[0], SCREEN[1])
    boxes = [b for b in changed_boxes(before, after, region) if b[2] - b[0] > 60]
    if not boxes:
        return "no menu"
    menu = max(boxes, key=lambda b: (b[2] - b[0]) * (b[3] - b[1]))
    # The first entry sits just inside the menu's top edge, whichever way the menu opened; what changed on the
    # panel itself (the item's highlight) is not the menu.
    top = menu[1]
    if top <= box[3] < menu[3] and box[1] < SCREEN[1] // 2:
        top = box[3] + 2
    ex, ey = (menu[0] + menu[2]) // 2, top + 16
    session.xdotool("mousemove", ex, ey)
    time.sleep(0.3)
    session.xdotool("click", 1)
    return menu


def stays_open(session, seconds=1.5):
    """Whether the popup appears and is still mapped after `seconds`, polled every 20 ms."""
    last = session.wait(session.popup, timeout=5, step=0.02)
    if not last:
        return False, None
    deadline = time.time() + seconds
    while time.time() < deadline:
        geometry = session.popup()
        if not geometry:
            return False, last
        # Where it settled: a compositor may move it after it mapped.
        last = geometry
        time.sleep(0.02)
    return True, last


def outside_click_closes(session):
    session.xdotool("mousemove", SCREEN[0] // 2 - 300, SCREEN[1] - 150)
    time.sleep(0.2)
    session.xdotool("click", 1)
    return session.wait(lambda: session.popup() is None, timeout=3, step=0.05)


def try_host(name, args, build, out):
    programs, start, primary, menu_button = HOSTS[name]
    result = {"host": name}
    session = Session(name, build / "bin", wayland=name == "sway", keep=args.keep)
    try:
        session.open()
        start(session)
        ports = session.listeners()
        result["listeners"] = ports
        time.sleep(1.5)
        before = session.shot(out / f"{name}-before.png" if args.keep else None)
        platform = "wayland" if "WAYLAND_DISPLAY" in session.env else "xcb"
        tarnwick = session.start([str(build / "bin" / "tarnwick")], env={"QT_QPA_PLATFORM": platform})
        if name == "xembed":
            time.sleep(4)
        else:
            items = session.wait(session.registered_items, timeout=15, step=0.3)
            result["registered"] = bool(items)
            if items:
                service = items[0]
                result["label"] = session.item_property(service, "XAyatanaLabel")
                result["tooltip"] = session.item_property(service, "ToolTip")[:80]
                result["icon"] = session.item_property(service, "IconName")
            time.sleep(3)
        if platform == "xcb":
            session.xdotool("mousemove", 5, SCREEN[1] // 2)
        # Some panels take a while to show a new item (GNOME's extension loads the icon first).
        deadline = time.time() + 15
        while True:
            time.sleep(0.5)
            after = session.shot()
            box = find_item(session, before, after)
            if box or time.time() > deadline:
                break
        time.sleep(1)
        after = session.shot(out / f"{name}-desktop.png")
        box = find_item(session, before, after) or box
        result["item"] = box
        if not box:
            result["changes"] = changed_boxes(before, after, (0, 0, SCREEN[0], SCREEN[1]))[:8]
        if not box:
            result["error"] = "the item did not appear on the panel"
            return result
        background, ratio = item_contrast(after, box)
        result["panel"] = "#%02x%02x%02x" % background
        result["contrast"] = round(ratio, 2)
        save_panel_crop(session, box, out / f"{name}-panel.png")
        cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        if platform == "xcb":
            # The tooltip, where hosts without a label show the count.
            session.xdotool("mousemove", cx, cy)
            time.sleep(2.5)
            session.shot(out / f"{name}-tooltip.png")
            session.xdotool("mousemove", 5, SCREEN[1] // 2)
            time.sleep(0.5)

        if primary == "dbus":
            # No pointer on a headless compositor: activate the item as the bar does on a click, with the
            # point of the click on the bar.
            # Watchers list an item as its bus name, or as the bus name and object path.
            bus_name, _, path = service.partition("/")
            path = "/" + (path or "StatusNotifierItem")
            session.gdbus("-d", bus_name, "-o", path, "-m", "org.kde.StatusNotifierItem.Activate", str(cx), str(cy))
            ok, geometry = stays_open(session)
            result["activate"] = {"opened": ok, "popup": geometry}
            if geometry:
                time.sleep(0.5)
                session.shot(out / f"{name}-click.png")
                session.gdbus("-d", bus_name, "-o", path, "-m", "org.kde.StatusNotifierItem.Activate", str(cx),
                              str(cy))
                result["activate"]["second_activation_closes"] = bool(
                    session.wait(lambda: session.popup() is None, timeout=3, step=0.05))

        if name == "gnome":
            # GNOME's extension opens the menu on a click and activates the item on a double click.
            session.xdotool("mousemove", cx, cy)
            time.sleep(0.2)
            session.xdotool("click", "--repeat", 2, "--delay", 90, 1)
            ok, geometry = stays_open(session)
            result["double_click"] = {"opened": ok, "popup": geometry}
            if geometry:
                session.shot(out / f"{name}-click.png")
                result["double_click"]["outside_click_closes"] = outside_click_closes(session)
            session.xdotool("key", "Escape")

        if primary == "click":
            session.xdotool("mousemove", cx, cy)
            time.sleep(0.2)
            session.xdotool("click", 1)
            ok, geometry = stays_open(session)
            result["click"] = {"opened": ok, "popup": geometry}
            if geometry:
                session.shot(out / f"{name}-click.png")
                result["click"]["outside_click_closes"] = outside_click_closes(session)

        if menu_button and name not in ("xembed", "sway"):
            opened = 0
            marks = ""
            geometries = []
            tries = args.tries if primary == "menu" else min(5, args.tries)
            for attempt in range(tries):
                session.xdotool("key", "Escape")
                time.sleep(0.3)
                menu = open_menu_and_show(session, box, menu_button)
                if menu == "no menu":
                    marks += "m"
                    continue
                ok, geometry = stays_open(session)
                opened += ok
                marks += "o" if ok else ("x" if geometry else "-")
                if geometry:
                    geometries.append(geometry)
                if attempt == 0 and geometry:
                    session.shot(out / f"{name}-menu.png")
                if geometry and attempt == 0:
                    result["menu_outside_click_closes"] = outside_click_closes(session)
                else:
                    session.xdotool("key", "Escape")
                    session.wait(lambda: session.popup() is None, timeout=2, step=0.05)
            # o: opened and stayed open; x: opened and closed by itself; -: never opened; m: the menu did not open.
            result["menu"] = {"stayed_open": f"{opened}/{tries}", "tries": marks,
                              "popup": geometries[0] if geometries else None, "menu": menu}
        result["running"] = tarnwick.running()
    except Exception as error:  # one host's trouble must not stop the others
        result["error"] = repr(error)
    finally:
        if args.keep and session.env is not None:
            # The desktop stays up for a look from another shell until its "keep" file is removed.
            env = session.dir / "env.sh"
            env.write_text("".join(f"export {k}='{session.env[k]}'\n" for k in
                                   ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_RUNTIME_DIR",
                                    "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME") if k in session.env))
            keep = session.dir / "keep"
            keep.touch()
            log(f"{name}: kept; `. {env}` to use it, `rm {keep}` to stop it")
            while keep.exists():
                time.sleep(0.5)
        session.stop()
    return result


def main():
    parser = argparse.ArgumentParser(prog="try-desktops", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default="/tmp/tarnwick-desktops", help="folder for screenshots and summary.txt")
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build folder with bin/tarnwick")
    parser.add_argument("--only", default="",
                        help="comma-separated host names: " + ", ".join(list(HOSTS) + list(WAYLAND_SESSIONS)))
    parser.add_argument("--tries", type=int, default=20, help="menu tries on hosts that open the popup by menu")
    parser.add_argument("--keep", action="store_true", help="keep each desktop up until its keep file is removed")
    args = parser.parse_args()

    build = Path(args.build)
    if not (build / "bin" / "tarnwick").exists():
        sys.exit(f"try-desktops: {build}/bin/tarnwick is not built (make build)")
    for tool in ("Xvfb", "dbus-daemon", "gdbus", "xdotool", "import"):
        if not have(tool):
            sys.exit(f"try-desktops: {tool} is not installed")
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    wanted = [n for n in args.only.split(",") if n] or list(HOSTS) + list(WAYLAND_SESSIONS)
    results = []
    for name in wanted:
        if name in WAYLAND_SESSIONS:
            log(f"{name}: starting")
            done = run([sys.executable, "-m", "privdesk.tools.trywayland", str(build / "bin"), str(out), name],
                       capture_output=True, text=True, timeout=600)
            lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
            results.append(json.loads(lines[-1]) if lines else {"host": name, "error": done.stderr[-400:]})
            log(json.dumps(results[-1]))
            continue
        if name not in HOSTS:
            sys.exit(f"try-desktops: unknown host {name}")
        missing = [p for p in HOSTS[name][0] if not have(p)]
        if missing:
            results.append({"host": name, "skipped": "not installed: " + " ".join(missing)})
            log(json.dumps(results[-1]))
            continue
        log(f"{name}: starting")
        results.append(try_host(name, args, build, out))
        log(json.dumps(results[-1]))
    with open(out / "summary.txt", "w") as summary:
        for result in results:
            summary.write(json.dumps(result) + "\n")
    print(f"screenshots and summary.txt in {out}")


if __name__ == "__main__":
    main()
