#!/usr/bin/python3
"""What 누리솔 Desktop holds while its window stays hidden, before and after it lets the page go,
next to Chromium --app hiding the same page, and how fast the page comes back once let go.

    /usr/bin/python3 bench/background.py [--runs N] [--scale F] [--no-chromium] [--verbose]

Everything runs on one private Xvfb with openbox and one private session bus, against the
stand-in service (tools/standin/standin.py) with autologin and the page's load beacon. Time is
scaled as the soak's is (NURISOL_TIME_SCALE=--scale): a "minute" below is 60 * F seconds, and
the app lets a hidden page go after release-after minutes (its settings file; 30 by default).

  hidden memory   the app and Chromium --app (the same page) are shown until loaded, then the
                  app's window is closed (it hides) and Chromium's minimised at the same
                  moment; at 1, 5 and 31 minutes hidden, the PSS and its anonymous part
                  (Pss_Anon + Pss_Shmem, /proc/PID/smaps_rollup) of every process of each tree.
  reopen          once the page is let go, the app is launched again as its desktop entry does;
                  from just before that spawn to the stand-in receiving the page's load beacon.
                  Beside each, a cold launch-to-load of the engine's floor (bench/floor.c,
                  launch_memory.py's measure). Median of --runs; each reopening is followed by
                  closing the window and waiting until the page is let go again.
  low memory      a new app with release-after=0 (never by timer) and GIO's memory monitor
                  listening to a stand-in low-memory monitor on the bus; hidden 1 minute, then
                  each run: a low-memory warning, the tree's memory once the page is let go,
                  and the reopening as above.

The reopening of a window hidden for less than the release time is bench/reopen.py's.
Needs what bench/launch_memory.py needs. The app is build/누리솔.app/nurisol unless NURISOL_APP
names another. Run as root, so every helper's /proc/PID/smaps_rollup reads.
"""

import argparse
import contextlib
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from types import SimpleNamespace

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))  # the harness
from harness import ended, wait_until  # noqa: E402
from harness.app import AppLauncher, AppRun, Profile  # noqa: E402
from harness.benchmark import (DESKTOP_TOOLS, BenchError, World, env_items,  # noqa: E402
                               parse, parser, run_benchmark, warn_unless_root)
from harness.desktop import WINDOW_TITLE  # noqa: E402
from harness.memory_monitor import LowMemoryMonitor  # noqa: E402
from harness.processes import descendants_named, process_table  # noqa: E402
from launch_memory import (CHROMIUM, MIB, SETTLE, Bench, Tree, anon_bytes,  # noqa: E402
                           build_floor, bus_services, kill_run)

MARKS = (1, 5, 31)            # minutes hidden, scaled
DEFAULT_RELEASE_MINUTES = 30  # the app's own default
ENGINE = ("WebKitWebProces", "WebKitNetworkPr")  # the kernel keeps 15 characters of a name
TARGET_MIB, STRETCH_MIB = 80, 40
LOAD_TIMEOUT = 60.0


# --- what a tree holds --------------------------------------------------------

def tree_memory(root, known, bus_exes, under_bus=False):
    """{"pss", "anon", "rows": [(name, pid, pss, anon)]} in bytes over root and every process
    it started; under_bus: root is a dbus-run-session (Chromium's), left out with its bus."""
    tree = Tree(root, known, bus_exes)
    _, rows = tree.pss(tree.browser if under_bus else sorted(set(tree.browser) | {root}))
    rows = [(name, pid, pss, anon_bytes(pid) or 0) for name, pid, pss in rows]
    return {"pss": sum(r[2] for r in rows), "anon": sum(r[3] for r in rows), "rows": rows}


def my_children():
    me = os.getpid()
    return {pid for pid, p in process_table().items() if p.ppid == me}


def released(app):
    return not any(descendants_named(app.pid, name) for name in ENGINE)


def loaded_since(standin, t0):
    """The page's first load beacon after t0 (time.time()), or None."""
    return next((e for e in standin.state()["events"]
                 if e.get("kind") == "loaded" and e["t"] > t0), None)


def x_windows(display, *criteria):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", *criteria],
                           env={"DISPLAY": display}, capture_output=True, text=True)
    return found.stdout.split()


def close_app_window(display, app):
    """Closes the app's own main window as a user does (Chromium's page has the same title,
    so the window is picked by its process, not by name) and waits until it is gone."""
    windows = wait_until(lambda: x_windows(display, "--pid", str(app.pid),
                                           "--name", f"^{WINDOW_TITLE}$"),
                         30, "the app's window", alive=app.proc)
    for window in windows:
        subprocess.run(["wmctrl", "-i", "-c", window], env={"DISPLAY": display}, check=True)
    wait_until(lambda: not x_windows(display, "--pid", str(app.pid)), 30,
               "the app's window to hide", alive=app.proc)


# --- the world ----------------------------------------------------------------

class Background:
    def __init__(self, args, cleanup, workdir, binary):
        self.args, self.cleanup, self.workdir, self.binary = args, cleanup, workdir, binary
        self.world = World(cleanup, workdir, autologin=True, bench_beacon=True, poll_hold=25)
        self.standin = self.world.standin
        self.minute = 60 * args.time_scale
        self.bus_exes = bus_services()
        self.bench = Bench(SimpleNamespace(app_env=[], floor_env=[], chromium_env=[],
                                           keep=args.keep),
                           workdir, self.world.display, self.standin, binary,
                           build_floor(workdir))

    def start_app(self, name, release_after=None, extra_env=None):
        """The app with a fresh profile (and that release-after setting), page loaded, shown."""
        folder = self.workdir / name
        profile = Profile(folder)
        self.cleanup.callback(profile.remove)
        if release_after is not None:
            settings = profile.config_home / "nurisol"
            settings.mkdir(parents=True)
            (settings / "defaults.ini").write_text(f"[nurisol]\nrelease-after={release_after}\n")
        launcher = AppLauncher(self.binary, self.world.display, self.world.address, profile,
                               self.standin)
        t0 = time.time()
        app = launcher.start((), self.args.time_scale,
                             {**(extra_env or {}), **env_items(self.args.app_env)},
                             log=folder / "app.log")
        self.cleanup.callback(app.terminate, 5)
        wait_until(lambda: loaded_since(self.standin, t0), LOAD_TIMEOUT, "the app's page",
                   alive=app.proc)
        wait_until(lambda: x_windows(self.world.display, "--pid", str(app.pid)), 30,
                   "the app's window", alive=app.proc)
        return app

    def start_chromium(self):
        """Chromium --app on the same page, as launch_memory.py starts it, once loaded."""
        profile = Profile(tempfile.mkdtemp(prefix="chromium-", dir=self.workdir))
        self.cleanup.callback(profile.remove)
        argv = ["dbus-run-session", "--", *self.bench.argv("chromium", profile)]
        t0 = time.time()
        log = open(profile.root / "output.log", "wb")
        self.cleanup.callback(log.close)
        proc = subprocess.Popen(argv, env=self.bench.env("chromium", profile),
                                cwd=profile.home, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=log, start_new_session=True)
        self.cleanup.callback(self.stop_chromium, proc, self.world.services())
        wait_until(lambda: loaded_since(self.standin, t0), LOAD_TIMEOUT, "Chromium's page",
                   alive=proc)
        return proc

    def stop_chromium(self, proc, known):
        """Ends Chromium and its helpers (known: what of ours is not its)."""
        if proc.poll() is None:
            kill_run(proc, Tree(proc.pid, known, self.bus_exes))

    def hide_chromium(self, proc):
        windows = wait_until(lambda: x_windows(self.world.display, "--class", "chromium"), 30,
                             "Chromium's window", alive=proc)
        for window in windows:
            subprocess.run(["xdotool", "windowminimize", window],
                           env={"DISPLAY": self.world.display}, check=True)
        wait_until(lambda: not x_windows(self.world.display, "--class", "chromium"), 30,
                   "Chromium's window to be minimised", alive=proc)

    def memory(self, app):
        return tree_memory(app.pid, my_children() - {app.pid}, self.bus_exes)

    def chromium_memory(self, proc, app):
        # Helpers that left Chromium's tree land on us: everything else of ours is not its.
        known = self.world.services() | {app.pid}
        return tree_memory(proc.pid, known, self.bus_exes, under_bus=True)

    def wait_released(self, app, minutes):
        """Until the page and the engine's processes are gone, then the settle after which the
        app pages out what only it reads (2 s in the app) and a second more."""
        wait_until(lambda: released(app), minutes * self.minute + 60,
                   "the page to be let go", alive=app.proc, interval=0.1)
        time.sleep(SETTLE)

    def reopen(self, app):
        """Seconds from a second launch (the desktop entry's: the program alone) to the page's
        load beacon."""
        t0 = time.time()
        second = AppRun([str(self.binary)], app.env, app.env["HOME"],
                        log=self.workdir / "second-launch.log")
        beacon = wait_until(lambda: loaded_since(self.standin, t0), LOAD_TIMEOUT,
                            "the page after reopening", alive=app.proc)
        with contextlib.suppress(subprocess.TimeoutExpired):
            second.proc.wait(30)
        if second.proc.poll() is None:
            second.kill()
            raise BenchError("the second launch did not hand over and exit")
        wait_until(lambda: x_windows(self.world.display, "--pid", str(app.pid)), 30,
                   "the app's window after reopening", alive=app.proc)
        return beacon["t"] - t0

    def floor_launch(self, index):
        """The floor's cold launch-to-load (launch_memory.py's run), or None if it failed."""
        self.bench.known_children = my_children()
        run = self.bench.run("floor", index)
        if run.error:
            print(f"  floor run {index} FAILED: {run.error}", flush=True)
            return None
        return run.seconds


# --- the three parts ----------------------------------------------------------

def hidden_marks(bg, verbose):
    """{minutes: (app memory, chromium memory or None)} at each mark, and the seconds from
    hiding to the page being let go (None if not by the last mark)."""
    app = bg.start_app("timer")
    chromium = None
    if not bg.args.no_chromium and CHROMIUM.is_file():
        chromium = bg.start_chromium()
        bg.hide_chromium(chromium)
    close_app_window(bg.world.display, app)
    hidden = time.monotonic()
    marks, released_after = {}, None
    for minutes in MARKS:
        deadline = hidden + minutes * bg.minute
        while time.monotonic() < deadline:
            if released_after is None and released(app):
                released_after = time.monotonic() - hidden
            time.sleep(min(0.2, max(0.0, deadline - time.monotonic())))
        ours = bg.memory(app)
        theirs = bg.chromium_memory(chromium, app) if chromium else None
        marks[minutes] = (ours, theirs)
        print_mark(f"{minutes} min hidden", ours, theirs, verbose)
    if chromium:
        bg.stop_chromium(chromium, bg.world.services() | {app.pid})
    if released_after is None and released(app):
        released_after = time.monotonic() - hidden
    return app, marks, released_after


def reopen_runs(bg, app, runs, release_minutes, before_each=None):
    """Reopenings of the released page and the floor's launches, interleaved; before_each
    (hidden app) runs once the window is hidden, before the wait for the release."""
    reopened, floors, memories = [], [], []
    for i in range(1, runs + 1):
        if i > 1:
            close_app_window(bg.world.display, app)
            if before_each:
                before_each()
        bg.wait_released(app, release_minutes)
        memories.append(bg.memory(app))
        reopened.append(bg.reopen(app))
        floors.append(bg.floor_launch(i))
        floor = "failed" if floors[-1] is None else f"{floors[-1]:.2f} s"
        print(f"  run {i}: released {memories[-1]['pss'] / MIB:5.1f} MiB "
              f"(anon {memories[-1]['anon'] / MIB:4.1f}); reopened to page loaded "
              f"{reopened[-1]:.2f} s; floor launch-to-load {floor}", flush=True)
    return reopened, [f for f in floors if f is not None], memories


def low_memory(bg, runs, verbose):
    monitor = LowMemoryMonitor(bg.world.address)
    bg.cleanup.callback(monitor.stop)
    # GIO's memory monitor listens on the system bus: here, the benchmark's own.
    app = bg.start_app("low-memory", release_after=0,
                       extra_env={"DBUS_SYSTEM_BUS_ADDRESS": bg.world.address,
                                  "GIO_USE_MEMORY_MONITOR": "dbus"})
    close_app_window(bg.world.display, app)
    time.sleep(bg.minute)
    before = bg.memory(app)
    if released(app):
        raise BenchError("the app let its page go within a minute with release-after=0 "
                         "and no warning")
    print_mark("1 min hidden, no warning", before, None, verbose)

    def warn():
        time.sleep(SETTLE)  # the reopened page settles, hidden, as a user would leave it
        monitor.warn()
    monitor.warn()
    reopened, floors, memories = reopen_runs(bg, app, runs, 0, warn)
    app.terminate(10)
    return before, reopened, floors, memories


# --- report -------------------------------------------------------------------

def mib(value):
    return value / MIB


def processes_line(memory):
    return ", ".join(f"{name} {mib(pss):.1f} (anon {mib(anon):.1f})"
                     for name, _, pss, anon in sorted(memory["rows"], key=lambda r: -r[2]))


def print_mark(label, ours, theirs, verbose):
    line = f"{label:>26}: ours {mib(ours['pss']):6.1f} MiB (anon {mib(ours['anon']):5.1f})"
    if theirs:
        line += (f"  chromium {mib(theirs['pss']):6.1f} MiB (anon {mib(theirs['anon']):5.1f})"
                 f"  ours/chromium {ours['pss'] / theirs['pss']:.2f}")
    print(line, flush=True)
    print(f"{'':28}ours: {processes_line(ours)}")
    if theirs and verbose:
        print(f"{'':28}chromium: {processes_line(theirs)}")


def median_s(values):
    return statistics.median(values) if values else None


def seconds(value):
    return "-" if value is None else f"{value:.2f} s"


def verdict(ok):
    return "met" if ok else "MISSED"


def report(args, marks, released_after, timer, lowmem):
    reopened, floors, _ = timer
    before_warning, low_reopened, low_floors, low_memories = lowmem
    print(f"\nsummary (time scale {args.time_scale:g}: a minute is {60 * args.time_scale:g} s; "
          f"load average {os.getloadavg()[0]:.1f})")
    print(f"{'hidden':>10} {'ours PSS':>10} {'anon':>7} {'processes':>10} "
          f"{'chromium PSS':>13} {'anon':>7} {'ours/chromium':>14}")
    for minutes, (ours, theirs) in marks.items():
        row = (f"{minutes:>6} min {mib(ours['pss']):6.1f} MiB {mib(ours['anon']):5.1f} "
               f"{len(ours['rows']):>10}")
        if theirs:
            row += (f" {mib(theirs['pss']):9.1f} MiB {mib(theirs['anon']):5.1f} "
                    f"{ours['pss'] / theirs['pss']:>14.2f}")
        print(row)
    print("page let go after "
          + ("it was never let go" if released_after is None
             else f"{released_after / 60 / args.time_scale:.1f} min hidden (scaled)"))
    low_pss = statistics.median(m["pss"] for m in low_memories)
    low_anon = statistics.median(m["anon"] for m in low_memories)
    print(f"low-memory warning: hidden before it {mib(before_warning['pss']):.1f} MiB "
          f"(anon {mib(before_warning['anon']):.1f}); let go {mib(low_pss):.1f} MiB "
          f"(anon {mib(low_anon):.1f}), median of {len(low_memories)}")
    print(f"reopen after release to page loaded, median of {len(reopened)}: "
          f"{seconds(median_s(reopened))} after the timer, {seconds(median_s(low_reopened))} "
          f"after a low-memory warning; floor launch-to-load "
          f"{seconds(median_s(floors + low_floors))} (median of {len(floors + low_floors)})")

    # Measured once the page has gone and the app has paged out (its 2 s settle is not
    # scaled, so at a strong --scale the 31-minute mark can come before it).
    released_pss = mib(statistics.median(m["pss"] for m in timer[2]))
    released_anon = mib(statistics.median(m["anon"] for m in timer[2]))
    print(f"released by the timer, {SETTLE:g} s after the page went: {released_pss:.1f} MiB "
          f"(anon {released_anon:.1f}), median of {len(timer[2])}")
    floor = median_s(floors + low_floors)
    reopen = median_s(reopened + low_reopened)
    print(f"targets: released tree PSS {released_pss:.1f} MiB <= {TARGET_MIB}: "
          f"{verdict(released_pss <= TARGET_MIB)} (stretch <= {STRETCH_MIB}: "
          f"{verdict(released_pss <= STRETCH_MIB)}); reopen after release <= the floor's "
          f"launch-to-load: "
          + ("no floor run" if floor is None else verdict(reopen <= floor))
          + "; reopen before release <= 100 ms: measured by bench/reopen.py")
    return 0 if released_after is not None else 1


# --- main ---------------------------------------------------------------------

def parse_args():
    options = parser(__doc__, 0.05, "NURISOL_TIME_SCALE (0.05: the 30 minutes before the page "
                                    "goes are 90 s, a minute 3 s)")
    options.add_argument("--scale", dest="time_scale", type=float, default=argparse.SUPPRESS,
                         help="the same as --time-scale")
    options.add_argument("--runs", type=int, default=5,
                         help="reopenings after each kind of release (5)")
    options.add_argument("--no-chromium", action="store_true",
                         help="skip Chromium --app hidden beside the app")
    options.add_argument("--verbose", action="store_true", help="Chromium's processes too")
    args = parse(options)
    if args.runs < 1:
        options.error("--runs must be at least 1")
    return args


def measure(args, cleanup, workdir, binary):
    warn_unless_root()
    bg = Background(args, cleanup, workdir, binary)
    print(f"time scale {args.time_scale:g}; page {bg.bench.url} on Xvfb {bg.world.display}; "
          f"niceness {os.nice(0)}; load average {os.getloadavg()[0]:.1f}", flush=True)
    print("hidden, released by the timer (release-after 30 minutes, the default):", flush=True)
    app, marks, released_after = hidden_marks(bg, args.verbose)
    if released_after is None:
        print(f"the page was not let go within {MARKS[-1]} minutes hidden", flush=True)
        if app.proc.poll() is not None:
            raise BenchError(f"the app {ended(app.proc)}")
    print("reopening after the timer's release:", flush=True)
    timer = reopen_runs(bg, app, args.runs, DEFAULT_RELEASE_MINUTES)
    app.terminate(10)
    print("low-memory warning (release-after 0):", flush=True)
    lowmem = low_memory(bg, args.runs, args.verbose)
    return report(args, marks, released_after, timer, lowmem)


def main():
    args = parse_args()
    return run_benchmark("background", args, measure,
                         tools=(*DESKTOP_TOOLS, "dbus-run-session", "openssl", "cc",
                                "pkg-config"))


if __name__ == "__main__":
    sys.exit(main())
