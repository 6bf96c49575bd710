"""What a running tarnwick costs, beside what the system tools alone cost.

  scripts/measure-runtime [--build DIR] [--hidden S] [--open S] [--idle S] [--after S] [--listeners N]
                          [--no-lsof S] [--heap POLLS] [--memcheck] [--startup] [--bench] [--all]
                          [--skip-app] [--keep]

Starts a desktop of its own (Xvfb on a display number it names, a private dbus-daemon, the test
watcher as the panel's watcher and host), N real listeners and the built tarnwick with a temporary
HOME and XDG folders, then measures:
  hidden   S seconds with the popup closed: CPU per poll of tarnwick itself and of its lsof+ps
           children, context switches, renders, RSS/HWM, threads and descriptors
  idle     S seconds under strace: system calls per second of tarnwick's own threads
  open     S seconds with the popup open: CPU per poll, renders (apart from the search field's
           cursor blink) and the items they repainted; then a first row appearing and going
  after    S seconds after closing the popup: memory, threads, descriptors
  no-lsof  S seconds of tarnwick where lsof is missing (hidden in a mount namespace): descriptors
  tools    lsof + ps run alone, the same number of times, in the same place
and, when asked, the model and scanner over many short polls (tarnwick-poll-harness, under
heaptrack), memcheck on the tooling modes and model tests, start-up times (hyperfine) and
tarnwick-bench. --skip-app goes straight to the tools alone and the extras; --all turns on every
extra (--heap 200 and --no-lsof 60 unless given); --keep keeps the working folder.

The listeners, the bus, the watcher, the tools and tarnwick run in pid, network and mount
namespaces of their own with their own /proc, when unshare(1) can make them (root): lsof and ps see
exactly the processes and listeners started here, for tarnwick and for the tools alone alike. Only
Xvfb runs outside, since X servers share their lock files by pid. Otherwise the counts include
whatever else runs on the machine. Everything started here is stopped here. Nothing here is a test:
no figure is checked against a limit. The default build is build-perf when it exists, else build.
"""

import argparse
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import privdesk

from . import ROOT

# How this runs itself again inside the namespaces (PYTHONPATH, which finds the package, goes along).
MODULE = "privdesk.tools.measureruntime"

POLL_S = 3
HZ = os.sysconf("SC_CLK_TCK")
# Handed from the process outside the namespaces to the one inside.
ENV_DISPLAY = "MEASURE_RUNTIME_DISPLAY"
ENV_WORKDIR = "MEASURE_RUNTIME_WORKDIR"
# The tests whose leaks memcheck looks for: the model, the row model, the model on a real scan, the
# polling cost and the scanner's cost.
MEMCHECK_TESTS = ["app_model", "app_portlistmodel", "app_modelscan", "app_pollingcost", "core_scancost"]
LSOF_ARGS = ["-iTCP", "-sTCP:LISTEN", "-P", "-n", "-F", "pcn"]
PS_ARGS = ["-eo", "pid=,rss=,args="]


def say(text):
    print(text, file=sys.stderr, flush=True)


def fail(text, code=2):
    say("measure-runtime: " + text)
    sys.exit(code)


def parse_args(argv):
    # The help is this file's opening text, as the usage line is its second paragraph.
    p = argparse.ArgumentParser(prog="measure-runtime", add_help=False,
                                usage=__doc__.split("\n\n")[1].strip().replace("scripts/measure-runtime ", "%(prog)s ", 1))
    p.add_argument("-h", "--help", action="store_true")
    p.add_argument("--build", metavar="DIR")
    p.add_argument("--hidden", type=int, default=120, metavar="S")
    p.add_argument("--open", type=int, default=30, metavar="S")
    p.add_argument("--idle", type=int, default=30, metavar="S")
    p.add_argument("--after", type=int, default=35, metavar="S")
    p.add_argument("--no-lsof", type=int, default=None, metavar="S")
    p.add_argument("--listeners", type=int, default=10, metavar="N")
    p.add_argument("--heap", type=int, default=None, metavar="POLLS")
    p.add_argument("--memcheck", action="store_true")
    p.add_argument("--startup", action="store_true")
    p.add_argument("--bench", action="store_true")
    p.add_argument("--all", action="store_true")
    p.add_argument("--skip-app", action="store_true")
    p.add_argument("--keep", action="store_true")
    a = p.parse_args(argv)
    if a.help:
        sys.stdout.write(__doc__)
        sys.exit(0)
    if a.all:
        a.memcheck = a.startup = a.bench = True
    if a.heap is None:
        a.heap = 200 if a.all else 0
    if a.no_lsof is None:
        a.no_lsof = 60 if a.all else 0
    if a.build is None:
        a.build = os.path.join(ROOT, "build-perf")
        if not os.path.isdir(a.build):
            a.build = os.path.join(ROOT, "build")
    a.build = os.path.abspath(a.build)
    for name in ("hidden", "open", "idle", "after", "no_lsof", "listeners", "heap"):
        if getattr(a, name) < 0:
            p.error("--%s takes a number of 0 or more" % name.replace("_", "-"))
    return a


class AppEnded(Exception):
    """tarnwick ended while it was being measured: the figures after that would be of nothing."""


class Table:
    """The rows printed at the end: "key value" lines under section titles."""

    def __init__(self):
        self.lines = []

    def section(self, title):
        self.lines += ["", title]

    def row(self, key, value):
        self.lines.append("%-58s %s" % (key, value))

    def text(self):
        return "\n".join(self.lines) + "\n"


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def count_lines(path):
    return read(path).count("\n")


class Proc:
    """What /proc says of one running process."""

    def __init__(self, pid):
        self.pid = pid
        self.base = "/proc/%d" % pid

    def tasks(self):
        try:
            return os.listdir(self.base + "/task")
        except OSError:
            return []

    def cpu(self):
        """Own CPU in ns as the sum of every thread's run time (schedstat, exact where ticks are
        10 ms), and the reaped children's in clock ticks (cutime + cstime, the only place it is kept)."""
        own = 0
        for t in self.tasks():
            fields = read("%s/task/%s/schedstat" % (self.base, t)).split()
            own += int(fields[0]) if fields else 0
        stat = read(self.base + "/stat")
        after = stat[stat.rfind(")") + 2:].split()
        kids = int(after[13]) + int(after[14]) if len(after) > 14 else 0
        return own, kids

    def status(self, key):
        for line in read(self.base + "/status").splitlines():
            name, _, value = line.partition(":")
            if name == key:
                return value.split()[0] if value.split() else ""
        return "?"

    def fds(self):
        try:
            return len(os.listdir(self.base + "/fd"))
        except OSError:
            return None

    def switches(self):
        """Context switches of every thread (the children are other processes)."""
        n = 0
        for t in self.tasks():
            for line in read("%s/task/%s/status" % (self.base, t)).splitlines():
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    n += int(line.split()[1])
        return n

    def snapshot_line(self):
        return "%s kB RSS, %s kB HWM, %s threads, %s fds" % (
            self.status("VmRSS"), self.status("VmHWM"), self.status("Threads"), self.fds())

    def thread_names(self):
        names = {}
        for t in self.tasks():
            name = read("%s/task/%s/comm" % (self.base, t)).rstrip("\n")
            names[name] = names.get(name, 0) + 1
        return ", ".join(n + (" x%d" % c if c > 1 else "") for n, c in sorted(names.items()))

    def fd_kinds(self):
        kinds = {}
        try:
            fds = os.listdir(self.base + "/fd")
        except OSError:
            return ""
        for fd in fds:
            try:
                target = os.readlink("%s/fd/%s" % (self.base, fd))
            except OSError:
                continue
            kind = "file" if target.startswith("/") else target.split(":")[0]
            kinds[kind] = kinds.get(kind, 0) + 1
        return ", ".join("%d %s" % (c, k) for k, c in sorted(kinds.items()))


def renders_since(log, start):
    """Renders in the log after line `start`: those that painted items other than the search
    field's text cursor (with up to 8 kinds of item that were dirty), the cursor's blinks, and
    renders that painted nothing (a dirty item with nothing to draw)."""
    content = cursor = empty = 0
    other = False
    seen = []
    for line in read(log).splitlines()[start:]:
        if " qt.quick.dirty QQuickWindowPrivate::updateDirtyNodes" in line:
            other = False
        elif re.search(r" qt\.quick\.dirty +QSGNode: ", line):
            if 'name="searchField"' in line:
                continue
            other = True
            fields = line.split()
            item = fields[3].split("(")[0] if len(fields) > 3 else "?"
            m = re.search(r'name="([^"]*)"', line)
            if m:
                item += "#" + m.group(1)
            if item not in seen:
                seen.append(item)
        elif "softwarecontext.renderer render " in line:
            if "QRegion(null)" in line:
                empty += 1
            elif other:
                content += 1
            else:
                cursor += 1
            other = False
    items = " ".join(seen[:8]) + (" ..." if len(seen) > 8 else "")
    return content, cursor, empty, items or "none"


class Run:
    """One measuring run on a private desktop."""

    def __init__(self, args, desk, table, place):
        self.args = args
        self.desk = desk
        self.table = table
        self.place = place
        self.bin = os.path.join(args.build, "bin")
        self.app = None
        self.service = None
        self.log = desk.path("tarnwick.log")
        self.hidden_polls = None
        self.listeners = 0

    # --- the load -----------------------------------------------------------------------------

    def start_listeners(self):
        """Listeners on development ports (so they count in the title and the Dev tab), every other
        one on both 127.0.0.1 and ::1 as a dual-stack server would."""
        port = 3100
        while self.listeners < self.args.listeners and port < 9900:
            dual = self.listeners % 2 == 1
            if self.desk.listener(port=port, v4=True, v6=dual, args=["measure-runtime-listener"]):
                self.listeners += 1
            port += 37

    # --- tarnwick -----------------------------------------------------------------------------

    def app_env(self):
        # The renderer's log says when the popup repaints and what; it prints nothing while nothing
        # is drawn, so it costs nothing while the popup is closed.
        return self.desk.env(QT_MESSAGE_PATTERN="%{time process} %{category} %{message}",
                             QT_LOGGING_RULES="qt.scenegraph.softwarecontext.renderer.debug=true;"
                                              "qt.quick.dirty.debug=true")

    def start_app(self, argv, log):
        after = len(self.desk.watcher.events())
        self.app = self.desk.start(argv, env=self.app_env(), stdout=log, stderr="stdout", name="tarnwick")
        self.service = self.desk.watcher.wait_item(after=after, timeout=10)
        return self.service

    def stop_app(self):
        """Ends tarnwick and reaps it, then waits for the watcher to see its item go, so the next
        start is not taken for a second instance."""
        self.app.stop()
        if self.service:
            self.desk.watcher.wait_gone(self.service, timeout=5)

    def gdbus(self, *call):
        argv = ["gdbus", "call", "--address", self.desk.bus.address, "--dest", self.service,
                "--object-path", "/StatusNotifierItem", "--method"] + list(call)
        try:
            return privdesk.run(argv, timeout=10, capture_output=True, text=True).stdout
        except subprocess.TimeoutExpired:
            return ""

    def label(self):
        m = re.search(r"'(.*)'", self.gdbus("org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem",
                                            "XAyatanaLabel"))
        return m.group(1) if m else ""

    def activate(self):
        self.gdbus("org.kde.StatusNotifierItem.Activate", "640", "0")

    def check_app(self, during):
        if not self.app.running():
            raise AppEnded("tarnwick ended with status %s %s (see %s)" % (self.app.stop(), during, self.log))

    def window(self, proc, seconds):
        """One window of `seconds`: CPU per poll of tarnwick and of its children (ms), context
        switches per second, renders."""
        self.check_app("before a window of %d s" % seconds)
        own0, kids0 = proc.cpu()
        sw0, r0 = proc.switches(), self.renders()
        time.sleep(seconds)
        own1, kids1 = proc.cpu()
        sw1, r1 = proc.switches(), self.renders()
        self.check_app("during a window of %d s" % seconds)
        polls = int(seconds / POLL_S)
        return {
            "polls": polls,
            "self": "%.2f" % ((own1 - own0) / 1e6 / polls if polls else 0),
            "kids": "%.2f" % ((kids1 - kids0) * 1000 / HZ / polls if polls else 0),
            "sw": "%.1f" % ((sw1 - sw0) / seconds if seconds else 0),
            "renders": r1 - r0,
        }

    def renders(self):
        return read(self.log).count("softwarecontext.renderer render")

    def measure_app(self):
        t, a = self.table, self.args
        if not self.start_app([os.path.join(self.bin, "tarnwick")], self.log):
            fail("tarnwick did not register its status item (see %s)" % self.log, 1)
        for _ in range(100):
            if self.label() == ":%d" % self.listeners:
                break
            time.sleep(0.1)
        say("status item %s, label %s" % (self.service, self.label()))
        proc = Proc(self.app.pid)

        time.sleep(1)
        t.section("Running tarnwick, %d listeners, %s" % (self.listeners, self.place))
        t.row("at start (after the first scan)", proc.snapshot_line())
        t.row("  threads", proc.thread_names())
        t.row("  descriptors", proc.fd_kinds())

        say("popup closed for %d s ..." % a.hidden)
        w = self.window(proc, a.hidden)
        t.row("popup closed, %d s, ~%d polls" % (a.hidden, w["polls"]),
              "tarnwick %s ms CPU/poll; lsof+ps children %s ms CPU/poll" % (w["self"], w["kids"]))
        t.row("  context switches of tarnwick's threads", "%s /s" % w["sw"])
        t.row("  renders while closed", w["renders"])
        self.hidden_polls = w["polls"]
        t.row("  after %d polls" % w["polls"], proc.snapshot_line())

        if a.idle > 0:
            if shutil.which("strace"):
                self.measure_syscalls(proc)
            else:
                say("no strace: system calls are not counted")

        say("popup open for %d s ..." % a.open)
        self.activate()
        time.sleep(2)
        start = count_lines(self.log)
        w = self.window(proc, a.open)
        content, cursor, empty, items = renders_since(self.log, start)
        t.row("popup open, %d s, ~%d polls, nothing changes" % (a.open, w["polls"]),
              "tarnwick %s ms CPU/poll; lsof+ps children %s ms CPU/poll" % (w["self"], w["kids"]))
        t.row("  context switches of tarnwick's threads", "%s /s" % w["sw"])
        t.row("  renders with content changes", "%d (%s)" % (content, items))
        t.row("  renders of the text cursor alone / that painted nothing", "%d / %d" % (cursor, empty))

        # A listener on port 3000 sorts first, so its row is inserted above all others, then goes again.
        first = None
        for change in ("appears", "goes"):
            if change == "appears":
                first = self.desk.listener(port=3000, args=["measure-runtime-first"])
                if first is None:
                    say("port 3000 is taken: no first row appears")
            elif first:
                first.stop()
            start = count_lines(self.log)
            w = self.window(proc, 6)
            content, cursor, empty, items = renders_since(self.log, start)
            t.row("  a first row %s (6 s)" % change,
                  "%d renders with content, %d that painted nothing; %s switches/s" % (content, empty, w["sw"]))
            t.row("    dirty items", items)

        self.activate()
        time.sleep(1)
        self.check_app("after the popup closed")
        t.row("  after the open window", proc.snapshot_line())
        t.row("  threads", proc.thread_names())
        t.row("  descriptors", proc.fd_kinds())
        if a.after > 0:
            # Qt's image code starts pooled threads for the popup's drawing; they expire 30 s after their last job.
            time.sleep(a.after)
            self.check_app("after the popup closed")
            t.row("  %d s after closing" % a.after, proc.snapshot_line())

        if a.no_lsof > 0:
            self.measure_without_lsof()

    def measure_syscalls(self, proc):
        a, t = self.args, self.table
        say("strace on tarnwick's threads for %d s ..." % a.idle)
        out = self.desk.path("strace")
        # -f follows the poll's children too; their system calls are told apart by process id.
        strace = privdesk.Child(["strace", "-f", "-qq", "-o", out, "-p", str(self.app.pid)], name="strace")
        time.sleep(a.idle)
        strace.signal(signal.SIGINT)
        strace.wait(10)
        strace.stop()
        own = set(proc.tasks())
        mine = kids = 0
        per = {}
        for line in read(out).splitlines():
            fields = line.split()
            if len(fields) < 2:
                continue
            name = fields[1].split("(")[0]
            if name.startswith("<") or name in ("+++", "---"):
                continue
            if fields[0] in own:
                mine += 1
                per[name] = per.get(name, 0) + 1
            else:
                kids += 1
        top = sorted(per.items(), key=lambda kv: -kv[1])[:6]
        t.row("system calls while closed (strace, %d s)" % a.idle,
              "tarnwick's threads %.1f /s; children %.1f /s" % (mine / a.idle, kids / a.idle))
        t.row("  most frequent in tarnwick", " ".join("%s %.1f/s" % (n, c / a.idle) for n, c in top))

    def measure_without_lsof(self):
        a, t = self.args, self.table
        probe = privdesk.run(["unshare", "-m", "true"], capture_output=True)
        if probe.returncode != 0:
            say("no mount namespace for the start without lsof: skipped")
            return
        say("tarnwick without lsof for %d s ..." % a.no_lsof)
        self.stop_app()
        hide = [p for p in ("/usr/sbin/lsof", "/usr/bin/lsof", "/bin/lsof", "/sbin/lsof") if os.path.isfile(p)]
        # A mount namespace of its own in which every lsof the scanner would try is /dev/null (not a
        # file, so the scanner keeps the usual path and fails to start it on every poll).
        argv = ["unshare", "-m", "sh", "-c", 'for f in "$@"; do mount --bind /dev/null "$f"; done; exec "$0"',
                os.path.join(self.bin, "tarnwick")] + hide
        t.section("Without lsof (every lsof path hidden), %d s, ~%d polls" % (a.no_lsof, a.no_lsof // POLL_S))
        if not self.start_app(argv, self.desk.path("tarnwick-nolsof.log")):
            tail = " ".join(read(self.desk.path("tarnwick-nolsof.log")).splitlines()[-3:])
            t.row("tarnwick did not register its item", tail)
            return
        proc = Proc(self.app.pid)
        time.sleep(1)
        first = proc.fds()
        time.sleep(a.no_lsof)
        last = proc.fds() if self.app.running() else "ended (status %s)" % self.app.stop()
        t.row("descriptors at start / at the end", "%s / %s (label %s)" % (first, last, self.label()))

    # --- the tools alone ----------------------------------------------------------------------

    def measure_tools(self):
        t = self.table
        runs = max(self.hidden_polls or 10, 10)
        lsof, ps = shutil.which("lsof"), shutil.which("ps")
        # The CPU of reaped children: exactly the tools, since nothing else ends meanwhile.
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        for _ in range(runs):
            privdesk.run([lsof] + LSOF_ARGS, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            privdesk.run([ps] + PS_ARGS, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        t.section("System tools alone (same listeners, %d runs of lsof then ps)" % runs)
        t.row("lsof + ps, CPU per run", "%.2f ms" % (cpu * 1000 / runs))
        if not shutil.which("hyperfine"):
            say("no hyperfine: the tools' wall times are not measured")
            return
        out = self.desk.path("tools.json")
        cmds = [" ".join([lsof] + LSOF_ARGS), " ".join([ps] + PS_ARGS)]
        if privdesk.run(["hyperfine", "-N", "-w", "3", "-r", str(runs), "--export-json", out] + cmds,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            for r in json.loads(read(out))["results"]:
                t.row("  %s (hyperfine, mean)" % os.path.basename(r["command"].split()[0]),
                      "%.2f ms wall, %.2f ms user, %.2f ms sys" % (r["mean"] * 1e3, r["user"] * 1e3,
                                                                  r["system"] * 1e3))

    # --- many polls: the model and scanner alone ----------------------------------------------

    def offscreen_env(self, **extra):
        d = self.desk
        env = {k: v for k, v in os.environ.items() if k not in privdesk.SESSION_UNSET + ("DISPLAY",)}
        env.update(QT_QPA_PLATFORM="offscreen", QT_QUICK_BACKEND="software", HOME=d.path("home"),
                   XDG_CONFIG_HOME=d.path("config"), XDG_RUNTIME_DIR=d.path("runtime"))
        env.update(extra)
        return env

    def measure_heap(self):
        a, t = self.args, self.table
        harness = os.path.join(self.bin, "tarnwick-poll-harness")
        if not os.access(harness, os.X_OK):
            say("no %s; build it: cmake --build %s --target tarnwick-poll-harness" % (harness, a.build))
            return
        t.section("Model, scanner and popover view over %d polls of 100 ms (tarnwick-poll-harness)" % a.heap)
        out = privdesk.run([harness, "--polls", str(a.heap), "--interval", "100", "--view"], env=self.offscreen_env(),
                           capture_output=True, text=True).stdout
        for line in out.splitlines():
            if "|" in line:
                k, _, v = line.partition("|")
                t.row(k, v)
        if not shutil.which("heaptrack"):
            say("no heaptrack: allocations are not counted")
            return
        # Twice, a quarter of the polls and all of them: what grows with the polls is the difference.
        calls = {}
        quarter = a.heap // 4
        for n in (quarter, a.heap):
            base = self.desk.path("heap%d" % n)
            privdesk.run(["heaptrack", "-o", base, harness, "--polls", str(n), "--interval", "100", "--view"],
                         env=self.offscreen_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            data = [f for f in os.listdir(self.desk.workdir) if f.startswith("heap%d." % n) and
                    not f.endswith(".txt")]
            text = ""
            if data:
                text = privdesk.run(["heaptrack_print", "-f", self.desk.path(data[0])], capture_output=True,
                                    text=True).stdout
            m = re.search(r"^calls to allocation functions: (\d+)", text, re.M)
            calls[n] = int(m.group(1)) if m else 0
            peak = re.search(r"^peak heap memory consumption: (.*)$", text, re.M)
            leaked = re.search(r"^total memory leaked: (.*)$", text, re.M)
            t.row("heaptrack, %d polls: peak heap / leaked at exit" % n,
                  "%s / %s" % (peak.group(1) if peak else "", leaked.group(1) if leaked else ""))
        t.row("heaptrack: allocations per poll", "%.0f" % ((calls[a.heap] - calls[quarter]) / (a.heap - quarter)
                                                           if a.heap > quarter else 0))

    # --- memcheck -----------------------------------------------------------------------------

    def test_programs(self):
        """CTest's test names and their programs, wherever the build puts them."""
        try:
            out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=self.args.build, capture_output=True,
                                 text=True, timeout=60).stdout
            return {t["name"]: t["command"][0] for t in json.loads(out).get("tests", []) if t.get("command")}
        except (OSError, ValueError, subprocess.TimeoutExpired):
            return {}

    def measure_memcheck(self):
        t = self.table
        if not shutil.which("valgrind"):
            say("no valgrind: memcheck skipped")
            return
        t.section("valgrind memcheck --leak-check=full")
        vg = ["valgrind", "--tool=memcheck", "--leak-check=full", "--num-callers=30", "--error-exitcode=0"]

        def summary(log):
            text = read(log)
            lost = re.findall(r"definitely lost: ([0-9,]+) bytes in ([0-9,]+) blocks", text)
            errors = re.findall(r"ERROR SUMMARY: ([0-9,]+) errors", text)
            return "definitely lost %s; errors %s" % ("%s bytes in %s blocks" % lost[-1] if lost else "",
                                                     errors[-1] if errors else "")

        for mode in ("--export-icon", "--render-preview"):
            out = self.desk.path("out" + mode)
            os.makedirs(out, exist_ok=True)
            log = self.desk.path("vg%s.log" % mode)
            env = {k: v for k, v in self.offscreen_env().items() if k not in ("QT_QPA_PLATFORM", "QT_QUICK_BACKEND")}
            privdesk.run(vg + ["--log-file=" + log, os.path.join(self.bin, "tarnwick"), mode, out], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            t.row("tarnwick " + mode, summary(log))
        programs = self.test_programs()
        for name in MEMCHECK_TESTS:
            exe = programs.get(name)
            if not exe or not os.access(exe, os.X_OK):
                t.row(name, "not built (cmake --build %s --target %s)" % (self.args.build, name))
                continue
            log = self.desk.path("vg.%s.log" % name)
            out = privdesk.run(vg + ["--log-file=" + log, exe], env=self.offscreen_env(QT_QUICK_CONTROLS_STYLE="Basic"),
                               capture_output=True, text=True).stdout
            totals = re.search(r"Totals: .*", out)
            t.row("%s (%s)" % (name, totals.group(0) if totals else "no totals"), summary(log))

    # --- start-up of the tooling modes --------------------------------------------------------

    def measure_startup(self):
        t = self.table
        if not shutil.which("hyperfine"):
            say("no hyperfine: start-up times skipped")
            return
        t.section("Start-up (hyperfine, offscreen)")
        icons, preview = self.desk.path("icons"), self.desk.path("preview")
        os.makedirs(icons, exist_ok=True)
        os.makedirs(preview, exist_ok=True)
        tarnwick = os.path.join(self.bin, "tarnwick")
        cmds = ["%s --export-icon %s" % (tarnwick, icons), "%s --render-preview %s" % (tarnwick, preview)]
        harness = os.path.join(self.bin, "tarnwick-poll-harness")
        if os.access(harness, os.X_OK):
            cmds.append(harness + " --startup-only")
        if shutil.which("qtpaths6"):
            cmds.append(shutil.which("qtpaths6") + " --version")
        out = self.desk.path("startup.json")
        env = {k: v for k, v in self.offscreen_env().items() if k not in ("QT_QPA_PLATFORM", "QT_QUICK_BACKEND")}
        if privdesk.run(["hyperfine", "-N", "-w", "2", "-r", "10", "--export-json", out] + cmds, env=env,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            t.row("hyperfine failed", "")
            return
        for r in json.loads(read(out))["results"]:
            c = r["command"].split()
            name = os.path.basename(c[0]) + (" " + c[1] if len(c) > 1 else "")
            t.row(name, "%.1f ms wall (+- %.1f), %.1f ms user, %.1f ms sys" % (
                r["mean"] * 1e3, r["stddev"] * 1e3, r["user"] * 1e3, r["system"] * 1e3))

    def bench(self):
        bench = os.path.join(self.bin, "tarnwick-bench")
        if not os.access(bench, os.X_OK):
            say("no %s: bench skipped" % bench)
            return ""
        return privdesk.run([bench, "--runs", "20"], capture_output=True, text=True).stdout


def measure(args, workdir, display, place):
    bin_dir = os.path.join(args.build, "bin")
    table = Table()
    with privdesk.Desktop(bin_dir, workdir=workdir, display=display) as desk:
        run = Run(args, desk, table, place)
        run.start_listeners()
        say("desktop %s, bus %s, %d listeners" % (desk.display, desk.bus.address, run.listeners))
        if not args.skip_app:
            try:
                run.measure_app()
            except AppEnded as e:
                say("measure-runtime: %s" % e)
                table.row("tarnwick ended", str(e))
                sys.stdout.write(table.text())
                return 1
        run.measure_tools()
        if args.heap > 0:
            run.measure_heap()
        if args.memcheck:
            run.measure_memcheck()
        if args.startup:
            run.measure_startup()
        bench = run.bench() if args.bench else ""
    sys.stdout.write(table.text())
    if bench:
        sys.stdout.write("\ntarnwick-bench --runs 20\n" + bench)
    return 0


def main(argv):
    args = parse_args(argv)
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda n, _f: sys.exit(128 + n))
    bin_dir = os.path.join(args.build, "bin")
    for target in ("tarnwick", "tarnwick-test-listener", "tarnwick-test-sni-watcher"):
        if not os.access(os.path.join(bin_dir, target), os.X_OK):
            fail("%s/%s is missing; build it: cmake --build %s --target %s" % (bin_dir, target, args.build, target))
    for tool in ("Xvfb", "dbus-daemon", "gdbus", "lsof", "ps"):
        if not shutil.which(tool):
            fail("%s is not installed" % tool)

    if privdesk.namespaces.isolated():
        # The outer run made the folder and keeps or removes it.
        try:
            return measure(args, os.environ[ENV_WORKDIR], os.environ[ENV_DISPLAY],
                           "own pid, network and mount namespaces (only this script's processes and listeners)")
        except (privdesk.BusError, privdesk.ProgramError) as e:
            fail(str(e), 1)
        except KeyboardInterrupt:
            return 130

    workdir = tempfile.mkdtemp(prefix="measure-runtime.")
    try:
        reason = privdesk.namespaces.unavailable()
        if reason is None:
            # The X server outside, everything else inside.
            with privdesk.XServer(workdir) as x:
                env = dict(os.environ, **{ENV_DISPLAY: x.display, ENV_WORKDIR: workdir})
                return privdesk.namespaces.run_isolated([sys.executable, "-m", MODULE] + argv, env=env)
        say("measure-runtime: no private namespaces (%s); measuring in the shared ones, so whatever else runs and "
            "listens on this machine is counted too" % reason)
        with privdesk.XServer(workdir) as x:
            return measure(args, workdir, x.display,
                           "shared namespaces (other processes and listeners on this machine are counted too)")
    except (privdesk.XServerError, privdesk.BusError, privdesk.ProgramError) as e:
        fail(str(e), 1)
    except KeyboardInterrupt:
        return 130
    finally:
        if args.keep:
            say("kept " + workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
