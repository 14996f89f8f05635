#!/usr/bin/python3
"""The longest stall of 누리솔 Desktop's main thread as a user feels it: keys typed at a
steady rate into a text field of the chat page, and the gap between two keys as the page
sees them.

    /usr/bin/python3 bench/responsiveness.py [--runs N] [--interval-ms MS] [--nice N]

The app runs on a private Xvfb with openbox and a private session bus, against the stand-in
service (tools/standin/standin.py) with its typing probe on: the chat page carries a focused
text field that reports when each key reached it (the page's clock). The benchmark types
letters and spaces into it with XTest every --interval-ms (20 ms), so words end and get
checked for spelling as they would for a user. Scenarios, each --runs times (5):

  launch   the first --seconds (6 s) after launch in which the page can take keys: from when
           its text field first has the focus;
  reopen   the first --seconds after the window is opened again (a second launch) once the
           spelling dictionaries were let go: the window was closed until the app said so
           (NURISOL_TIME_SCALE=--time-scale shortens the ten minutes; the app's test hooks
           report it);
  burst    --seconds from when 200 messages and 20 read marks reached the stand-in at once,
           the window shown and the dictionaries loaded;
  floor    as launch, for bench/floor.c (the engine alone, see launch_memory.py): what the
           machine and the engine give any app (--no-floor skips it).

Per scenario: the longest gap of each run, their median (the figure: target <= 50 ms), and
the largest gaps with when they came (seconds from the text field's focus, the second launch
or the burst); beside it the latest key, from when it was typed to when the page saw it,
which also shows a stall before the first key got through.

Needs Xvfb, openbox, wmctrl, xdotool, dbus-daemon, a C compiler and python3-xlib
(tools/setup --bench). The app is build/누리솔.app/nurisol unless NURISOL_APP names another.
"""

import os
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

from Xlib import X, XK
from Xlib import display as xdisplay
from Xlib.ext import xtest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))  # the harness
from harness import ended, wait_until  # noqa: E402
from harness.benchmark import BenchError, World, parse, parser, run_benchmark  # noqa: E402
from harness.desktop import close_main_window, main_window_visible  # noqa: E402
from launch_memory import build_floor  # noqa: E402

TARGET_MS = 50
TEXT = "teh quick brown fox jumps ovr the lazy dog while speling is checked "
BURST_MESSAGES = 200
BURST_READS = 20
SETTLE = 1.0  # s without a new key reported: the page has told all it saw


class Typist:
    """Types TEXT over and over with XTest, one key every interval, on a thread of its own;
    remembers when each key went out (time.time())."""

    def __init__(self, display, interval):
        self.dpy = xdisplay.Display(display)
        self.interval = interval
        self.codes = [self.dpy.keysym_to_keycode(XK.string_to_keysym("space" if c == " " else c))
                      for c in TEXT]
        self.sent = []
        self._stop = threading.Event()
        self._thread = None

    def start(self):
        self.sent = []
        self._stop.clear()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        due = time.monotonic()
        i = 0
        while not self._stop.is_set():
            code = self.codes[i % len(self.codes)]
            xtest.fake_input(self.dpy, X.KeyPress, code)
            xtest.fake_input(self.dpy, X.KeyRelease, code)
            self.dpy.flush()
            self.sent.append(time.time())
            i += 1
            due += self.interval
            self._stop.wait(max(0.0, due - time.monotonic()))

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join(5)

    def close(self):
        self.stop()
        self.dpy.close()


class Sample:
    """One scenario of one run: the times keys reached the page, from `start` (time.time()),
    and when they were typed."""

    def __init__(self, scenario, run, start, times, sent):
        self.scenario, self.run, self.start = scenario, run, start
        self.times = sorted(t / 1000 for t in times)
        self.sent = len(sent)
        self.gaps = sorted(((b - a, b - start) for a, b in zip(self.times, self.times[1:])),
                           reverse=True)
        # Keys typed before the window had the focus are lost, the rest arrive in order: the
        # page's last keys are the last ones typed. A stall before the first key that arrived
        # shows as lateness only.
        n = min(len(self.times), len(sent))
        self.lateness = sorted(((seen - typed, seen - start) for seen, typed
                                in zip(self.times[len(self.times) - n:], sent[len(sent) - n:])),
                               reverse=True)

    @property
    def longest_ms(self):
        return self.gaps[0][0] * 1000 if self.gaps else None

    @property
    def latest_ms(self):
        return self.lateness[0][0] * 1000 if self.lateness else None

    def line(self, top=3):
        if not self.gaps:
            return f"  {self.scenario:<7} run {self.run}: no keys reached the page"
        worst = ", ".join(f"{g * 1000:.0f} ms at {at:+.2f} s" for g, at in self.gaps[:top])
        late, at = self.lateness[0]
        return (f"  {self.scenario:<7} run {self.run}: longest gap {self.longest_ms:5.0f} ms, "
                f"latest key {late * 1000:5.0f} ms at {at:+.2f} s ({len(self.times)} of "
                f"{self.sent} keys reached the page; largest gaps: {worst})")


def keys_seen(standin):
    """Times (ms, the page's clock) of every key reported since the last reset."""
    times = []
    for event in standin.state()["events"]:
        if event.get("kind") == "keys":
            times.extend(event["times"])
    return times


def settled_keys(standin, since):
    """keys_seen once no new one came for SETTLE s (keys a busy page reports late count
    too), those from `since` (ms) on: a late report of the scenario before is not ours."""
    times, changed = keys_seen(standin), time.monotonic()
    while time.monotonic() - changed < SETTLE:
        time.sleep(0.1)
        now = keys_seen(standin)
        if len(now) != len(times):
            times, changed = now, time.monotonic()
    return [t for t in times if t >= since]


def focused(standin):
    return any(e.get("kind") == "keys" and e.get("focused") for e in standin.state()["events"])


def hook_line(app, prefix, start=0):
    """The app's test-hook lines starting with prefix, from line `start` of its log."""
    return [line for line in app.log_lines()[start:] if line.startswith(prefix)]


class Typing:
    """The world the app runs in (harness/benchmark.py) with the stand-in's typing probe on,
    the typist and the floor program; launches the app (or the floor) a session at a time."""

    def __init__(self, args, cleanup, workdir, binary):
        self.args, self.workdir, self.binary = args, workdir, binary
        self.world = World(cleanup, workdir, autologin=True, typing_probe=True, poll_hold=25)
        self.standin, self.display = self.world.standin, self.world.display
        self.typist = Typist(self.display, args.interval_ms / 1000)
        cleanup.callback(self.typist.close)
        self.floor = None if args.no_floor else build_floor(workdir)
        self.sessions = 0

    def launch(self, scale, binary=None, argv=()):
        self.sessions += 1
        folder = self.workdir / f"session-{self.sessions}"
        folder.mkdir()
        self.standin.reset()
        return self.world.launch(binary or self.binary, folder, scale,
                                 ["NURISOL_TEST_HOOKS=1", *self.args.app_env], argv)

    def type_for(self, start, seconds, app, scenario, run, begin=None):
        """Types until `seconds` after `start` (at least 1 s), then collects what the page saw.
        `begin`, if given, runs once typing is under way and returns the start instead."""
        self.typist.start()
        try:
            if begin:
                start = begin()
            end = max(start + seconds, time.time() + 1)
            while time.time() < end:
                if app.proc.poll() is not None:
                    raise BenchError(f"the app {ended(app.proc)} during {scenario}:\n    "
                                     f"{app.tail()}")
                time.sleep(0.05)
        finally:
            self.typist.stop()
        first = self.typist.sent[0] * 1000 if self.typist.sent else 0
        return Sample(scenario, run, start, settled_keys(self.standin, first),
                      list(self.typist.sent))


def launch_and_burst(world, run):
    """The launch scenario, then the burst, in one session with real delays."""
    app = world.launch(1.0)
    try:
        wait_until(lambda: focused(world.standin), 60, "the page's text field", alive=app.proc)
        launch = world.type_for(time.time(), world.args.seconds, app, "launch", run)
        world.standin.reset()

        def post_burst():
            time.sleep(0.5)
            start = time.time()
            ids = world.standin.messages(BURST_MESSAGES, room="family", name="벤치",
                                         text="몰려온 메시지 {n}")
            for i in range(BURST_READS):
                world.standin.read("family", ids[(i + 1) * len(ids) // BURST_READS - 1])
            return start
        burst = world.type_for(None, world.args.seconds, app, "burst", run, begin=post_burst)
        return launch, burst
    finally:
        app.terminate(5)


def reopen(world, run):
    """Dictionaries loaded, the window closed until they are let go, then opened again."""
    app = world.launch(world.args.time_scale)
    try:
        wait_until(lambda: focused(world.standin), 60, "the page's text field", alive=app.proc)
        world.typist.start()
        try:
            wait_until(lambda: hook_line(app, "spell-languages ko"), 60,
                       "the dictionaries to load", alive=app.proc)
        finally:
            world.typist.stop()
        start_line = len(app.log_lines())
        close_main_window(world.display, alive=app.proc)
        wait_until(lambda: hook_line(app, "spell-languages released", start_line),
                   600 * world.args.time_scale + 60, "the dictionaries to be let go",
                   alive=app.proc)
        settled_keys(world.standin, 0)
        world.standin.reset()
        launched = []

        def launch_again():
            # Typing from the moment of the second launch, as a user who starts right away.
            start = time.time()
            launched.append(subprocess.Popen(
                [str(world.binary)], env=app.env, cwd=app.env["HOME"], stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_until(lambda: main_window_visible(world.display), 30, "the window again",
                       alive=app.proc)
            return start
        try:
            return world.type_for(None, world.args.seconds, app, "reopen", run,
                                  begin=launch_again)
        finally:
            for second in launched:
                second.wait(30)
    finally:
        app.terminate(5)


def floor_launch(world, run):
    app = world.launch(1.0, binary=world.floor,
                       argv=(world.standin.site + "/talk/", world.standin.cert))
    try:
        wait_until(lambda: focused(world.standin), 60, "the floor page's text field",
                   alive=app.proc)
        return world.type_for(time.time(), world.args.seconds, app, "floor", run)
    finally:
        app.terminate(5)


def report(samples, scenarios):
    print()
    ok = True
    for scenario in scenarios:
        mine = [s for s in samples if s.scenario == scenario and s.longest_ms is not None]
        if not mine:
            print(f"{scenario:<7} no runs")
            ok = False
            continue
        longest = [s.longest_ms for s in mine]
        median = statistics.median(longest)
        met = median <= TARGET_MS
        target = "" if scenario == "floor" else (
            f"  (target <= {TARGET_MS} ms: {'met' if met else 'MISSED'})")
        print(f"{scenario:<7} longest gap, median of {len(mine)}: {median:5.0f} ms  "
              f"(runs: {', '.join(f'{v:.0f}' for v in longest)}){target}")
        latest = [s.latest_ms for s in mine]
        print(f"        latest key (reached the page after it was typed), median: "
              f"{statistics.median(latest):5.0f} ms  (runs: "
              f"{', '.join(f'{v:.0f}' for v in latest)})")
        gaps = sorted(((g, at, s.run) for s in mine for g, at in s.gaps), reverse=True)[:5]
        print("        largest: " + "; ".join(f"{g * 1000:.0f} ms at {at:+.2f} s (run {r})"
                                              for g, at, r in gaps))
    return ok


def parse_args():
    options = parser(__doc__, 0.05, "NURISOL_TIME_SCALE for the reopen scenario (0.05: the "
                                    "dictionaries go after 30 s hidden)")
    options.add_argument("--runs", type=int, default=5, help="runs of each scenario (5)")
    options.add_argument("--seconds", type=float, default=6.0,
                         help="length of each scenario (6)")
    options.add_argument("--interval-ms", type=float, default=20.0,
                         help="time between two keys typed (20)")
    options.add_argument("--scenarios", default="launch,burst,reopen,floor",
                         help="which scenarios, comma-separated (all)")
    options.add_argument("--no-floor", action="store_true", help="skip the floor program")
    args = parse(options)
    if args.runs < 1 or args.seconds <= 0 or args.interval_ms <= 0:
        options.error("--runs at least 1; --seconds, --interval-ms positive")
    args.scenarios = [s for s in args.scenarios.split(",") if s]
    if args.no_floor and "floor" in args.scenarios:
        args.scenarios.remove("floor")
    unknown = set(args.scenarios) - {"launch", "burst", "reopen", "floor"}
    if unknown:
        options.error(f"unknown scenarios: {', '.join(sorted(unknown))}")
    args.no_floor = "floor" not in args.scenarios
    return args


def measure(args, cleanup, workdir, binary):
    scenarios = args.scenarios
    world = Typing(args, cleanup, workdir, binary)
    print(f"typing every {args.interval_ms:g} ms for {args.seconds:g} s per scenario; "
          f"{args.runs} runs of {', '.join(scenarios)}; niceness {os.nice(0)}; "
          f"load average {os.getloadavg()[0]:.1f}", flush=True)
    samples = []
    try:
        for run in range(1, args.runs + 1):
            got = []
            if "launch" in scenarios or "burst" in scenarios:
                got += [s for s in launch_and_burst(world, run) if s.scenario in scenarios]
            if "reopen" in scenarios:
                got.append(reopen(world, run))
            if "floor" in scenarios:
                got.append(floor_launch(world, run))
            samples += got
            for s in got:
                print(s.line(), flush=True)
    except BenchError:
        if samples:
            report(samples, scenarios)
        raise
    ok = report(samples, scenarios)
    print(f"load average at the end {os.getloadavg()[0]:.1f}")
    return 0 if ok else 1


def main():
    return run_benchmark("responsiveness", parse_args(), measure)


if __name__ == "__main__":
    sys.exit(main())
