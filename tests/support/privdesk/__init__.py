"""privdesk: a private desktop for tests and developer's tools (standard library only).

    XServer       Xvfb on a pinned display number (xserver.py)
    SessionBus    a private dbus-daemon on tests/support/session-bus.conf, as the session bus or
                  beside it as the system bus (bus.py)
    Watcher       the test StatusNotifierWatcher with a host registered (programs.py)
    Listener      a real TCP listener (programs.py)
    Desktop       all of the above with fresh HOME and XDG folders, and the programs run on it (desktop.py)
    Child, run    child processes that die with their parent and take their process group along (child.py)
    namespaces    isolated(), unavailable(), run_isolated(): private pid, net and mount namespaces (namespaces.py)
    wayland       KdeWayland and GnomeWayland: Plasma's and GNOME's Wayland sessions, headless, each run in
                  private namespaces with a /tmp of its own (wayland.py; import privdesk.wayland)
    tools         the programs behind scripts/try-desktops and scripts/measure-runtime (tools/)

Every piece is a context manager that stops what it started when the block ends, in reverse
order; each child also gets PR_SET_PDEATHSIG, so nothing is left behind when the caller is killed.
The package is never installed: whatever uses it runs with tests/support on PYTHONPATH (CTest sets
it for the Python tests; scripts/try-desktops and scripts/measure-runtime set it and run their
module with `python3 -m`):

    PYTHONPATH=tests/support python3 tests/support/tst_privdesk.py build/bin

The private desktop's programs and their command lines
-------------------------------------------------------
The one description of how every private desktop of the tree starts its X server and its bus:
this package, and the C++ tests' tests/support/TestXServer.h and TestSessionBus.h, which start the
same programs with the same options and point here. A change to one changes all three.

    Xvfb :<n> -screen 0 1280x800x24 -nolisten tcp -noreset

        <n> is picked from the caller's pid (100 + (pid % 800) * 10) and named on the command line,
        so the server takes /tmp/.X<n>-lock atomically and exits when another holds it; the next
        number is then tried, up to 40. No -displayfd: it switches the lock file off. -nolisten
        tcp: nothing outside the machine reaches it. -noreset: the server keeps its state when its
        last client leaves, so a program can be restarted on it and a case's first connections are
        not refused by a reset. 1280x800 is the default screen (callers may ask for another size).
        Ready: here when the server's SIGUSR1 arrives (xserver.py says why); in C++ when the lock
        file names the server's pid and its socket accepts. Start it outside private namespaces.

    dbus-daemon --config-file=tests/support/session-bus.conf --address=unix:dir=<folder> --nofork --print-address=1

        <folder> is private to the one bus; the address is the line the daemon prints.
        session-bus.conf activates no services and lets every connection own any name. A real
        panel (try-desktops) gets a small configuration that includes session-bus.conf and adds
        only what differs: <type>system</type> for the system bus GNOME Shell needs,
        <standard_session_servicedirs/> for a panel's helpers that start on demand, and
        <allow user="*"/> for a compositor that runs as another user (bus.py).
"""

from . import namespaces
from .bus import BusError, SessionBus
from .child import INHERIT, Child, run
from .desktop import SESSION_UNSET, Desktop
from .programs import Listener, ProgramError, Watcher
from .xserver import XServer, XServerError

__all__ = ["namespaces", "BusError", "SessionBus", "INHERIT", "Child", "run", "SESSION_UNSET", "Desktop",
           "Listener", "ProgramError", "Watcher", "XServer", "XServerError"]
