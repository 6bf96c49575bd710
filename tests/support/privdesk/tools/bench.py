"""One table of what tarnwick costs beside what the system tools cost, at three desktop loads.

  scripts/bench [--build DIR] [--loads P:D,...] [--listeners N] [--runs N] [--window S] [--after S]
                [--cpu LIST] [--skip-app]

Each load is P sleeping processes holding D descriptors in all (tarnwick-bench-sleeper), N of them
listening, spread evenly over the load, in pid, network and mount namespaces of the bench's own
(root), so the tools and tarnwick see these processes and nothing else on the machine. A private
desktop (Xvfb outside, the bus and the test watcher inside) runs the built tarnwick on that load.
Per load:

  closed tick / open tick   CPU per 3 s poll of tarnwick and its children, popup closed / open,
                            nothing changing; "% of a core" at the 3 s interval
  lsof+ps                   one run of each, as the fallback runs them (wall, the sum of their medians)
  --list --all              `tarnwick --list --all` from start to exit (wall, median)
  ss -ltnp                  the system's own listener list with owners (wall, median)
  fd walk                   reading every /proc/*/fd link once, in one process: the floor of any
                            owner search that looks at every descriptor (ss -p walks the same)
  first open / reopen       from the Activate call (gdbus, whose own start is in the figure) to the
                            popup's first rendered frame, by the clock of tarnwick's log
  RSS                       at start (after the first scan), while open, and --after s after closing

The command-line timings run pinned to the CPUs --cpu names (taskset's list, the last four by
default), one command after the other, so they can be compared on a noisy machine. Nothing here is a test: no figure is checked.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import privdesk

from . import ROOT
from .measureruntime import POLL_S, HZ, LSOF_ARGS, PS_ARGS, Proc, read

MODULE = "privdesk.tools.bench"
ENV_DISPLAY = "TARNWICK_BENCH_DISPLAY"
ENV_WORKDIR = "TARNWICK_BENCH_WORKDIR"


def say(text):
    print(text, file=sys.stderr, flush=True)


def parse_args(argv):
    p = argparse.ArgumentParser(prog="bench", add_help=False,
                                usage=__doc__.split("\n\n")[1].strip().replace("scripts/bench ", "%(prog)s ", 1))
    p.add_argument("-h", "--help", action="store_true")
    p.add_argument("--build", metavar="DIR", default=os.path.join(ROOT, "build"))
    p.add_argument("--loads", default="250:2600,500:12000,1200:40000", metavar="P:D,...")
    p.add_argument("--listeners", type=int, default=20, metavar="N")
    p.add_argument("--runs", type=int, default=15, metavar="N")
    p.add_argument("--window", type=int, default=15, metavar="S")
    p.add_argument("--after", type=int, default=30, metavar="S")
    p.add_argument("--cpu", default=None, metavar="LIST")
    p.add_argument("--skip-app", action="store_true")
    a = p.parse_args(argv)
    if a.help:
        sys.stdout.write(__doc__)
        sys.exit(0)
    try:
        a.loads = [tuple(int(n) for n in load.split(":")) for load in a.loads.split(",")]
    except ValueError:
        p.error("--loads takes PROCESSES:DESCRIPTORS pairs separated by commas")
    if a.cpu is None:
        # The last four CPUs: a program may use several, as tarnwick's walk of /proc does.
        last = max(0, (os.cpu_count() or 1) - 1)
        a.cpu = "%d-%d" % (max(0, last - 3), last)
    a.build = os.path.abspath(a.build)
    return a


def median_wall(argv, runs, env=None):
    """Median wall time in ms of `runs` runs of `argv`, after one to warm the caches."""
    times = []
    for i in range(runs + 1):
        start = time.perf_counter()
        privdesk.run(argv, env=env, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if i:
            times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


def descriptor_count():
    n = 0
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                n += len(os.listdir("/proc/%s/fd" % name))
            except OSError:
                pass
    return n


def process_count():
    return sum(1 for name in os.listdir("/proc") if name.isdigit())


class Load:
    """The sleeping processes of one load, stopped when the `with` block ends."""

    def __init__(self, bin_dir, processes, descriptors, listeners):
        self.sleeper = os.path.join(bin_dir, "tarnwick-bench-sleeper")
        self.processes, self.descriptors, self.listeners = processes, descriptors, listeners
        self.children = []

    def __enter__(self):
        # Three standard descriptors each, one more for a listener's socket.
        files = max(0, (self.descriptors - self.listeners) // self.processes - 3)
        every = max(1, self.processes // max(1, self.listeners))
        for i in range(self.processes):
            argv = [self.sleeper, str(files)]
            if i % every == every - 1 and sum(1 for c in self.children if c[1]) < self.listeners:
                argv.append("0")
            child = subprocess.Popen(argv, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
            self.children.append((child, len(argv) == 3))
        for child, _ in self.children:
            child.stdout.readline()
            child.stdout.close()
        return self

    def __exit__(self, *exc):
        for child, _ in self.children:
            child.kill()
        for child, _ in self.children:
            child.wait()
        return False


class App:
    """tarnwick on the private desktop, with its log timestamped by the monotonic clock."""

    def __init__(self, desk, bin_dir, log):
        self.desk, self.bin_dir, self.log = desk, bin_dir, log
        env = desk.env(QT_MESSAGE_PATTERN="%{time boot} %{category} %{message}",
                       QT_LOGGING_RULES="qt.scenegraph.softwarecontext.renderer.debug=true")
        after = len(desk.watcher.events())
        self.child = desk.start([os.path.join(bin_dir, "tarnwick")], env=env, stdout=log, stderr="stdout",
                                name="tarnwick")
        self.service = desk.watcher.wait_item(after=after, timeout=20)
        self.proc = Proc(self.child.pid)

    def gdbus(self, *call):
        argv = ["gdbus", "call", "--address", self.desk.bus.address, "--dest", self.service,
                "--object-path", "/StatusNotifierItem", "--method"] + list(call)
        return privdesk.run(argv, timeout=10, capture_output=True, text=True).stdout

    def label(self):
        m = re.search(r"'(.*)'", self.gdbus("org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem",
                                            "XAyatanaLabel"))
        return m.group(1) if m else ""

    def frames(self):
        """The monotonic times (s) of every rendered frame so far."""
        out = []
        for line in read(self.log).splitlines():
            if "softwarecontext.renderer render" in line:
                try:
                    out.append(float(line.split()[0]))
                except (ValueError, IndexError):
                    pass
        return out

    def open_time(self):
        """ms from the Activate call to the first frame after it; None when no frame came."""
        seen = len(self.frames())
        start = time.monotonic()
        self.gdbus("org.kde.StatusNotifierItem.Activate", "640", "0")
        for _ in range(100):
            frames = self.frames()
            if len(frames) > seen:
                return (frames[seen] - start) * 1e3
            time.sleep(0.05)
        return None

    def close(self):
        self.gdbus("org.kde.StatusNotifierItem.Activate", "640", "0")

    def thread_times(self):
        times = {}
        for t in self.proc.tasks():
            fields = read("%s/task/%s/schedstat" % (self.proc.base, t)).split()
            if fields:
                times[t] = int(fields[0])
        return times

    def cpu_per_poll(self, seconds):
        """CPU per poll in ms of tarnwick's threads and of its reaped children (the tools). The threads
        are sampled often and summed one by one, so a pool thread that expires meanwhile keeps the time
        it ran (a process's own total would lose it with the thread)."""
        _, kids0 = self.proc.cpu()
        last = self.thread_times()
        own = 0
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(0.2)
            now = self.thread_times()
            own += sum(ns - last.get(t, 0) for t, ns in now.items())
            last = now
        _, kids1 = self.proc.cpu()
        return (own / 1e6 + (kids1 - kids0) * 1000 / HZ) / (seconds / POLL_S)

    def rss_mb(self):
        return int(self.proc.status("VmRSS")) / 1024


def walker(bin_dir):
    """The fd walk is the machine's floor, not the program's: this tree's build measures it, also when
    the bench measures another build (an older tree's tarnwick-bench may not know --fd-walk)."""
    own = os.path.join(ROOT, "build", "bin", "tarnwick-bench")
    return own if os.access(own, os.X_OK) else os.path.join(bin_dir, "tarnwick-bench")


def pct(ms):
    return "%.2f %%" % (ms / (POLL_S * 1000) * 100)


def measure_load(args, display, processes, descriptors):
    bin_dir = os.path.join(args.build, "bin")
    pin = ["taskset", "-c", args.cpu] if shutil.which("taskset") else []
    row = {}
    workdir = tempfile.mkdtemp(prefix="tarnwick-bench.")
    try:
        with Load(bin_dir, processes, descriptors, args.listeners), \
                privdesk.Desktop(bin_dir, workdir=workdir, display=display) as desk:
            row["load"] = "%d / %.1fk" % (process_count(), descriptor_count() / 1000)
            lsof, ps, ss = shutil.which("lsof"), shutil.which("ps"), shutil.which("ss")
            env = desk.env(QT_QPA_PLATFORM="offscreen")
            say("load %s: the tools ..." % row["load"])
            row["lsofps"] = median_wall(pin + [lsof] + LSOF_ARGS, args.runs) + median_wall(pin + [ps] + PS_ARGS,
                                                                                            args.runs)
            row["list"] = median_wall(pin + [os.path.join(bin_dir, "tarnwick"), "--list", "--all"], args.runs, env)
            row["ss"] = median_wall(pin + [ss, "-ltnp"], args.runs)
            walk = privdesk.run(pin + [walker(bin_dir), "--fd-walk", "--runs",
                                       str(args.runs)], capture_output=True, text=True, timeout=120).stdout
            row["walk"] = float(walk.strip() or "nan")
            if args.skip_app:
                return row
            say("load %s: tarnwick ..." % row["load"])
            app = App(desk, bin_dir, desk.path("tarnwick.log"))
            for _ in range(200):
                if app.label() == ":%d" % args.listeners:
                    break
                time.sleep(0.1)
            time.sleep(3)
            row["rss_start"] = app.rss_mb()
            row["closed"] = app.cpu_per_poll(args.window)
            row["first_open"] = app.open_time()
            time.sleep(2)
            row["open"] = app.cpu_per_poll(args.window)
            row["rss_open"] = app.rss_mb()
            app.close()
            time.sleep(1)
            row["reopen"] = app.open_time()
            time.sleep(1)
            app.close()
            time.sleep(args.after)
            row["rss_after"] = app.rss_mb()
            # Activate's own cost: the same call to a method every bus client answers.
            start = time.monotonic()
            privdesk.run(["gdbus", "call", "--address", desk.bus.address, "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetId"],
                         timeout=10, capture_output=True)
            row["gdbus"] = (time.monotonic() - start) * 1e3
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return row


def ms(value, digits=1):
    return "—" if value is None else ("%." + str(digits) + "f ms") % value


def table(args, rows, place):
    out = ["tarnwick beside the system tools, %d listeners per load, %s; wall times pinned to CPUs %s, median of %d "
           "runs; ticks over %d s" % (args.listeners, place, args.cpu, args.runs, args.window), ""]
    out.append("| load (processes / descriptors) | closed tick | open tick | lsof+ps | `--list --all` | `ss -ltnp` | "
               "fd walk (floor) | first open / reopen | RSS start / open / %d s after closing |" % args.after)
    out.append("|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        app = "closed" in r
        out.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            r["load"],
            "%s (%s)" % (ms(r["closed"], 2), pct(r["closed"])) if app else "—",
            "%s (%s)" % (ms(r["open"], 2), pct(r["open"])) if app else "—",
            ms(r["lsofps"]), ms(r["list"]), ms(r["ss"]), ms(r["walk"]),
            "%s / %s" % (ms(r["first_open"], 0), ms(r["reopen"], 0)) if app else "—",
            "%.1f / %.1f / %.1f MB" % (r["rss_start"], r["rss_open"], r["rss_after"]) if app else "—"))
    gdbus = [r["gdbus"] for r in rows if "gdbus" in r]
    if gdbus:
        out += ["", "The opens include the gdbus call that asks for them; one gdbus call alone takes %.0f ms here."
                % statistics.median(gdbus)]
    return "\n".join(out) + "\n"


def measure(args, display, place):
    rows = []
    for processes, descriptors in args.loads:
        rows.append(measure_load(args, display, processes, descriptors))
    sys.stdout.write(table(args, rows, place))
    return 0


def main(argv):
    args = parse_args(argv)
    bin_dir = os.path.join(args.build, "bin")
    for target in ("tarnwick", "tarnwick-bench", "tarnwick-bench-sleeper", "tarnwick-test-sni-watcher"):
        if not os.access(os.path.join(bin_dir, target), os.X_OK):
            say("bench: %s/%s is missing; build it first (make build)" % (bin_dir, target))
            return 2
    if privdesk.namespaces.isolated():
        return measure(args, os.environ[ENV_DISPLAY], "in pid, network and mount namespaces of its own")
    workdir = tempfile.mkdtemp(prefix="tarnwick-bench-x.")
    try:
        with privdesk.XServer(workdir) as x:
            reason = privdesk.namespaces.unavailable()
            if reason is None:
                env = dict(os.environ, **{ENV_DISPLAY: x.display, ENV_WORKDIR: workdir})
                return privdesk.namespaces.run_isolated([sys.executable, "-m", MODULE] + argv, env=env)
            say("bench: no private namespaces (%s); every figure also pays for the rest of the machine" % reason)
            return measure(args, x.display, "in the machine's own namespaces (not isolated)")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
