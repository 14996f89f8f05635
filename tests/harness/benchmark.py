"""What every benchmark (bench/) does around its measurement: its options, a work folder,
cleaning up everything it started however it ends, its exit status; and the world its app
runs in: Xvfb with openbox, a private session bus, the stand-in service and, if asked, the
recording notification server."""

import argparse
import contextlib
import ctypes
import os
import shutil
import signal
import sys
import tempfile
import time
from pathlib import Path

from harness import HarnessError, wait_until
from harness.app import DEFAULT_APP, AppLauncher, Profile
from harness.desktop import Screen, SessionBus, main_window_visible
from harness.notifications import NotificationServer
from harness.processes import children_map, process_table, subtree
from harness.service import Standin

DESKTOP_TOOLS = ("Xvfb", "openbox", "wmctrl", "xdotool", "dbus-daemon")


class BenchError(HarnessError):
    """The benchmark cannot go on: it says why and exits with status 2."""


# --- options ------------------------------------------------------------------

def warn_unless_root():
    """The helpers' /proc/PID/smaps_rollup are readable only as root (or their owner)."""
    if os.geteuid() != 0:
        print("warning: not root; helpers' memory may be unreadable and left out",
              file=sys.stderr)


def parser(doc, time_scale=None, time_scale_help=None):
    """An argument parser described by the first paragraph of doc, with the options every
    benchmark has: --app-env, --keep, --nice and, given its default, --time-scale."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    if time_scale is not None:
        parser.add_argument("--time-scale", type=float, default=time_scale,
                            help=time_scale_help
                            or f"NURISOL_TIME_SCALE for the app ({time_scale:g})")
    parser.add_argument("--app-env", action="append", default=[], metavar="VAR=VALUE",
                        help="extra environment for the app")
    parser.add_argument("--nice", type=int, default=0, metavar="N",
                        help="run the benchmark and everything it starts at this niceness "
                             "(0); a negative one (as root) keeps other work on a shared "
                             "machine from setting the pace")
    parser.add_argument("--keep", action="store_true",
                        help="keep the work directory (logs, profiles) and print its path")
    return parser


def parse(parser, env_options=("app_env",)):
    """The parsed arguments; rejects a --*-env value that is not VAR=VALUE and a time scale
    that is not positive."""
    args = parser.parse_args()
    for option in env_options:
        for item in getattr(args, option):
            if "=" not in item:
                parser.error(f"expected VAR=VALUE, got {item!r}")
    if getattr(args, "time_scale", 1) <= 0:
        parser.error("--time-scale must be positive")
    return args


def env_items(items):
    """--*-env values as a dict."""
    return dict(item.split("=", 1) for item in items)


# --- the run ------------------------------------------------------------------

def run_benchmark(name, args, measure, tools=DESKTOP_TOOLS, files=()):
    """A benchmark's main(): measure(args, cleanup, workdir, binary) in a fresh work folder, at
    --nice, with everything it starts cleaned up however it ends (an error, Ctrl-C, SIGTERM).
    Returns the exit status: measure's, 2 when a BenchError (or any HarnessError) stopped it,
    130 when interrupted. The app is NURISOL_APP or the build tree's."""
    binary = Path(os.environ.get("NURISOL_APP") or DEFAULT_APP)
    if args.nice:
        os.setpriority(os.PRIO_PROCESS, 0, args.nice)  # every process it starts inherits it
    unwind_on_signals()
    with contextlib.ExitStack() as cleanup:
        cleanup.callback(kill_descendants)  # runs last: whatever an interrupted run left
        workdir = work_directory(cleanup, f"nurisol-{name}-", args.keep)
        try:
            check_tools(binary, tools, files)
            if not become_subreaper():
                print("warning: could not become a subreaper; helpers that leave the app's "
                      "tree are not counted", file=sys.stderr)
            return measure(args, cleanup, workdir, binary)
        except HarnessError as e:
            print(f"{name}: {e}", file=sys.stderr)
            return 2
        except KeyboardInterrupt:
            print("\ninterrupted; cleaning up", file=sys.stderr)
            return 130


def check_tools(binary, tools, files=()):
    missing = [tool for tool in tools if not shutil.which(tool)]
    missing += [str(f) for f in files if not Path(f).is_file()]
    if missing:
        raise BenchError(f"missing {', '.join(missing)}: run `bash tools/setup --bench`")
    if not (binary.is_file() and os.access(binary, os.X_OK)):
        raise BenchError(f"app not found: {binary}\nbuild it: bash tools/build")


def work_directory(cleanup, prefix, keep):
    """A fresh temporary folder with a short path (the bus's and the app's sockets live
    under it), deleted by cleanup unless keep, then its path is printed."""
    workdir = Path(tempfile.mkdtemp(prefix=prefix))
    if keep:
        print(f"work directory: {workdir}")
    else:
        cleanup.callback(shutil.rmtree, workdir, ignore_errors=True)
    return workdir


def become_subreaper():
    """Orphans of our children get reparented to us instead of to init, so a
    helper that double-forks away from its browser is still found and reaped."""
    PR_SET_CHILD_SUBREAPER = 36
    try:
        return ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0
    except (OSError, AttributeError):
        return False


def _interrupt(signum, frame):
    raise KeyboardInterrupt


def unwind_on_signals():
    """SIGTERM/SIGHUP unwind like Ctrl-C, so cleanup always runs. SIGINT too
    when started in the background, where the shell had it ignored."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, _interrupt)


def kill_descendants():
    """SIGKILLs and reaps every process still below this one."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)  # a second Ctrl-C must not cut this short
    me = os.getpid()
    for _ in range(100):
        table = process_table(zombies=True)
        left = subtree({me}, children_map(table)) - {me}
        if not left:
            return
        for pid in left:
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.kill(pid, signal.SIGKILL)
            if table[pid].ppid == me:
                with contextlib.suppress(ChildProcessError):
                    os.waitpid(pid, os.WNOHANG)
        time.sleep(0.1)
    print(f"warning: could not clear processes {sorted(left)}", file=sys.stderr)


# --- the world the app runs in ------------------------------------------------

class World:
    """Xvfb with openbox, a private session bus, the stand-in service with those settings
    (TCP_NODELAY on, as production servers set it, unless nagle) and, with notifications,
    the recording notification server on the bus (.server); each stopped by cleanup."""

    def __init__(self, cleanup, workdir, notifications=False, nagle=False, **config):
        self._cleanup, self.workdir = cleanup, workdir
        self.screen = Screen(workdir)
        cleanup.callback(self.screen.stop)
        self.bus = SessionBus(workdir / "bus")
        cleanup.callback(self.bus.stop)
        self.server = None
        if notifications:
            self.server = NotificationServer(self.bus.address)
            cleanup.callback(self.server.stop)
        self.standin = Standin(workdir / "standin", workdir / "standin.log", nodelay=not nagle)
        cleanup.callback(self.standin.stop)
        self.standin.config(**config)

    @property
    def display(self):
        return self.screen.display

    @property
    def address(self):
        return self.bus.address

    def services(self):
        """Pids of this process's own children that are no app's."""
        return self.screen.pids | {self.bus.proc.pid, self.standin.proc.pid}

    def launch(self, binary, folder, scale, app_env=(), argv=()):
        """A run of binary (the app, or a program that takes its environment) with a fresh
        profile in folder and its output in folder/app.log; stopped by cleanup."""
        profile = Profile(folder / "profile")
        self._cleanup.callback(profile.remove)
        launcher = AppLauncher(binary, self.display, self.address, profile, self.standin)
        run = launcher.start(argv, scale, env_items(app_env), log=folder / "app.log")
        self._cleanup.callback(run.terminate, 5)
        return run

    def start_app(self, binary, args):
        """The app (at --time-scale, with --app-env) with a profile in the work folder, once it
        is logged in (needs autologin), past its first answered poll, its page loaded (needs
        bench_beacon) and its window shown."""
        app = self.launch(binary, self.workdir, args.time_scale, args.app_env)
        wait_until(lambda: self.standin.polls()["statuses"].get("200"), 60,
                   "the app's first answered poll", alive=app.proc)
        self.wait_shown(app)
        return app

    def wait_shown(self, run, page_loaded=True):
        """Until the page has loaded (its beacon: bench_beacon) and the window shows."""
        if page_loaded:
            wait_until(lambda: any(e.get("kind") == "loaded"
                                   for e in self.standin.state()["events"]),
                       60, "the page to load", alive=run.proc)
        wait_until(lambda: main_window_visible(self.display), 30, "the window", alive=run.proc)
