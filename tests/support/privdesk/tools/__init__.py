"""The developer's tools that run on the private desktop: scripts/try-desktops (trydesktops) and
scripts/measure-runtime (measureruntime) and scripts/bench (bench). Each script is a launcher that runs its module here with
tests/support on PYTHONPATH."""

from pathlib import Path

# The source tree: tests/support/privdesk/tools/ is four levels below it.
ROOT = Path(__file__).resolve().parents[4]
