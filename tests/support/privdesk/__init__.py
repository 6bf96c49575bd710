"""privdesk: a private desktop for tests and measuring tools (standard library only).

    XServer       Xvfb on a pinned display number (xserver.py)
    SessionBus    a private dbus-daemon on tests/support/session-bus.conf (bus.py)
    Watcher       the test StatusNotifierWatcher with a host registered (programs.py)
    Listener      a real TCP listener (programs.py)
    Desktop       all of the above with fresh HOME and XDG folders, and the programs run on it (desktop.py)
    Child, run    child processes that die with their parent and take their process group along (child.py)
    namespaces    isolated(), unavailable(), run_isolated(): private pid, net and mount namespaces (namespaces.py)

Every piece is a context manager that stops what it started when the block ends, in reverse
order; each child also gets PR_SET_PDEATHSIG, so nothing is left behind when the caller is killed.
Import it with tests/support on sys.path:

    sys.path.insert(0, os.path.join(root, "tests", "support"))
    import privdesk
"""

from . import namespaces
from .bus import BusError, SessionBus
from .child import INHERIT, Child, run
from .desktop import SESSION_UNSET, Desktop
from .programs import Listener, ProgramError, Watcher
from .xserver import XServer, XServerError

__all__ = ["namespaces", "BusError", "SessionBus", "INHERIT", "Child", "run", "SESSION_UNSET", "Desktop",
           "Listener", "ProgramError", "Watcher", "XServer", "XServerError"]
