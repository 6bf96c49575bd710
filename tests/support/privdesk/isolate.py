"""Runs a test program in private pid, network and mount namespaces (namespaces.py), for CTest.

    python3 -m privdesk.isolate PROGRAM [ARGS...]

Inside, the program's scans see only the listeners and processes it starts itself, whatever else
listens on the machine, and a stop can reach nothing outside. Where namespaces cannot be made
(not root), it says so on stderr and runs the program in the shared ones, as it would run alone.
"""

import os
import sys

from . import namespaces


def main(argv):
    if len(argv) < 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if namespaces.isolated():
        os.execv(argv[0], argv)
    reason = namespaces.unavailable()
    if reason is not None:
        print("privdesk.isolate: shared namespaces:", reason, file=sys.stderr)
        os.execv(argv[0], argv)
    # The test's processes get pids above the low range that a stop refuses as the system's.
    return namespaces.run_isolated(argv, env=dict(os.environ, PRIVDESK_FIRST_PID="1000"))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
