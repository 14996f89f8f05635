#!/usr/bin/python3
"""How fast launching 누리솔 Desktop again brings back its hidden window.

    /usr/bin/python3 bench/reopen.py [--runs N] [--warmup N] [--hidden-seconds S]

The app runs logged in on a private Xvfb with a window manager and a private
session bus, against the stand-in service, with its window closed (hidden).
Each run launches the same executable a second time with the same environment:
it finds the running instance on the bus, hands it the activation and exits,
and the running instance shows its window again. Measured from just before the
second process is spawned to

  mapped   the main window's X map state becoming viewable, and
  painted  the page being on screen again: at least half as many pixels of the
           page's header colour (#2f6fde) in the window as before it was hidden
           (read back from the X server with GetImage).

Then the window is closed again and left hidden --hidden-seconds before the
next run. Reports the median (target < 100 ms for painted), min and max, and
when the second process exited. --activate-only sends the activation with
gdbus instead, to tell the second process's start from the running instance's
part.

Needs what bench/delivery.py needs, and Debian's python3-xlib
(tools/setup --bench). The app is build/누리솔.app/nurisol unless NURISOL_APP
names another.
"""

import statistics
import subprocess
import sys
import time
from pathlib import Path

from Xlib import X
from Xlib import display as xdisplay
from Xlib.error import XError

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))  # the harness
from harness import ended  # noqa: E402
from harness.benchmark import BenchError, World, parse, parser, run_benchmark  # noqa: E402
from harness.desktop import WINDOW_TITLE, close_main_window  # noqa: E402
from harness.processes import stop  # noqa: E402

# The page's header as a 32-bit ZPixmap stores it: blue, green, red.
HEADER_BLUE = bytes((0xDE, 0x6F, 0x2F))
REOPEN_TIMEOUT = 10.0
TARGET_MS = 100
# What a second launch sends to the running instance, sent directly: how fast the
# running instance alone brings the window back.
ACTIVATE = ["gdbus", "call", "--session", "--dest", "kr.nurisol.Desktop", "--object-path",
            "/kr/nurisol/Desktop", "--method", "org.freedesktop.Application.Activate", "{}"]


def main_window_id(display):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                           env={"DISPLAY": display}, capture_output=True, text=True)
    ids = found.stdout.split()
    if len(ids) != 1:
        raise BenchError(f"expected one visible main window, found {ids}")
    return int(ids[0])


class Screen:
    def __init__(self, display_name, window_id):
        self.dpy = xdisplay.Display(display_name)
        self.window_id = window_id
        self.window = self.dpy.create_resource_object("window", window_id)

    def viewable(self):
        try:
            return self.window.get_attributes().map_state == X.IsViewable
        except XError:
            return False

    def header_pixels(self):
        try:
            geometry = self.window.get_geometry()
            image = self.window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap,
                                          0xFFFFFFFF)
        except XError:  # unmapped between the two requests
            return 0
        return image.data.count(HEADER_BLUE)

    def close(self):
        self.dpy.close()


def reopen_once(args, app, binary, screen, reference):
    """(ms to mapped, ms to painted, ms to the second process's exit, its exit code)."""
    argv = ACTIVATE if args.activate_only else [str(binary)]
    t0 = time.monotonic()
    second = subprocess.Popen(argv, env=app.env, cwd=app.env["HOME"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    mapped = painted = gone = None
    try:
        while painted is None or gone is None:
            now = time.monotonic()
            if gone is None and second.poll() is not None:
                gone = now
            if now - t0 > REOPEN_TIMEOUT:
                raise BenchError(f"the window was not back within {REOPEN_TIMEOUT:.0f} s "
                                 f"(mapped: {mapped is not None})")
            if app.proc.poll() is not None:
                raise BenchError(f"the app {ended(app.proc)}:\n    {app.tail()}")
            if mapped is None and screen.viewable():
                mapped = now
            if painted is None and mapped is not None and screen.header_pixels() * 2 >= reference:
                painted = now
            time.sleep(0.0005)
    finally:
        stop(second)
    return (mapped - t0) * 1000, (painted - t0) * 1000, (gone - t0) * 1000, second.returncode


def parse_args():
    options = parser(__doc__, 0.05)
    options.add_argument("--runs", type=int, default=20, help="measured reopenings (20)")
    options.add_argument("--warmup", type=int, default=2, help="unmeasured ones first (2)")
    options.add_argument("--hidden-seconds", type=float, default=2.0,
                         help="how long the window stays hidden before each reopening (2)")
    options.add_argument("--activate-only", action="store_true",
                         help="instead of launching the app again, send the activation it "
                              "would send (org.freedesktop.Application.Activate) with gdbus")
    options.add_argument("--verbose", action="store_true", help="one line per run")
    args = parse(options)
    if args.runs < 1 or args.warmup < 0 or args.hidden_seconds < 0:
        options.error("--runs at least 1, --warmup and --hidden-seconds not negative")
    return args


def reopenings(args, world, app, binary):
    time.sleep(3)  # the page settles, as in launch_memory.py
    window_id = main_window_id(world.display)
    screen = Screen(world.display, window_id)
    try:
        reference = screen.header_pixels()
        if reference < 1000:
            raise BenchError(f"only {reference} pixels of the page's header colour on screen: "
                             "is the page shown?")
        print(f"window 0x{window_id:x}, {reference} header pixels; "
              f"{args.warmup} warm-up + {args.runs} reopenings, hidden "
              f"{args.hidden_seconds:g} s before each", flush=True)
        results = []
        for i in range(args.warmup + args.runs):
            close_main_window(world.display, alive=app.proc)
            time.sleep(args.hidden_seconds)
            mapped, painted, gone, code = reopen_once(args, app, binary, screen, reference)
            if code != 0:
                raise BenchError(f"the second launch exited with {code}")
            if i >= args.warmup:
                results.append((mapped, painted, gone))
            if args.verbose:
                label = "warm-up" if i < args.warmup else f"{i - args.warmup + 1:>7}"
                print(f"  {label}  mapped {mapped:7.1f} ms  painted {painted:7.1f} ms  "
                      f"second launch exited {gone:7.1f} ms", flush=True)
        return results
    finally:
        screen.close()


def report(results):
    print(f"\nreopen, n={len(results)}")
    for i, name in enumerate(("mapped", "painted", "exited")):
        values = sorted(r[i] for r in results)
        median = statistics.median(values)
        target = (f"  (target < {TARGET_MS} ms: {'met' if median < TARGET_MS else 'MISSED'})"
                  if name == "painted" else "")
        print(f"  {name:<8} median {median:6.1f} ms  min {values[0]:6.1f} ms  "
              f"max {values[-1]:6.1f} ms{target}")


def measure(args, cleanup, workdir, binary):
    world = World(cleanup, workdir, autologin=True, bench_beacon=True, poll_hold=1)
    app = world.start_app(binary, args)
    report(reopenings(args, world, app, binary))
    return 0


def main():
    return run_benchmark("reopen", parse_args(), measure)


if __name__ == "__main__":
    sys.exit(main())
