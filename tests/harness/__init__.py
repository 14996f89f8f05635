"""What the end-to-end tests (tests/e2e) and the benchmarks (bench/) share: the desktop they
run the app on (Xvfb with a window manager, a private session bus), the stand-in service and
its client, runs of the app, and the recorders that stand in for the desktop's services
(notification server, launcher entry, tray host, file manager).

Run by Debian's interpreter (/usr/bin/python3), which has python3-gi and python3-dbus. The
tests' conftest and each benchmark put this folder's parent on sys.path.
"""

import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


class HarnessError(AssertionError):
    """Something the harness waited for or started did not happen. An AssertionError, so a
    test that meets one fails as on any other check; a benchmark reports it and stops."""


def ended(proc):
    """How a process that is no longer running ended, for messages."""
    code = proc.returncode
    return f"was killed by signal {-code}" if code < 0 else f"exited with {code}"


def wait_until(predicate, timeout=15, what="condition", alive=None, interval=0.05):
    """predicate()'s first true value, tried every interval s; HarnessError after timeout s,
    or as soon as alive (a subprocess.Popen, the app) has ended."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if alive is not None and alive.poll() is not None:
            raise HarnessError(f"the app {ended(alive)} while waiting for {what}")
        if time.monotonic() > deadline:
            raise HarnessError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)
