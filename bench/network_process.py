#!/usr/bin/python3
"""How long the chat page stays dead after WebKit's network process is killed while the window
is shown.

    /usr/bin/python3 bench/network_process.py [--runs N] [--settle S] [--nice N] [--verbose]

The app runs logged in on a private Xvfb with a window manager and a private session bus,
against the stand-in service, its window shown. The stand-in serves the page with its load
beacon and in remote mode, where the page's script asks the stand-in for work every 150 ms.
Each run SIGKILLs the app's network process (WebKitNetworkProcess, found below the app's
process), as the kernel's out-of-memory killer ends it, and measures on the stand-in's clock
(the same machine's) the time from just before the kill to the first request a script of the
page makes after it: a request for work, the page's refresh or its load beacon. Requests in the
first 50 ms are not counted: the killed process may have sent them. The network process's pid
must be gone (a positive control), and the page settles --settle seconds before the next run.

Reports the median, min and max (target: at most 5 s). Needs what bench/delivery.py needs. The
app is build/누리솔.app/nurisol unless NURISOL_APP names another.
"""

import os
import signal
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))  # the harness
from harness import ended, wait_until  # noqa: E402
from harness.benchmark import BenchError, World, parse, parser, run_benchmark  # noqa: E402
from harness.processes import dead, descendants_named  # noqa: E402

TARGET_S = 5.0
NETWORK_PROCESS = "WebKitNetworkPr"  # the kernel keeps 15 characters of a name
IN_FLIGHT = 0.05  # requests the killed process may still have sent
GIVE_UP_S = 60.0


def page_script_request(request):
    """A request one of the page's scripts made (the app's own long poll is not one)."""
    if request["path"] == "/_bench/loaded":
        return True
    query = request.get("query", "")
    return request["path"] == "/talk/api.php" and query.split("&")[0] in ("a=js", "a=where",
                                                                          "a=list")


def one_run(app, standin):
    """(seconds from the kill to the page's first request, whether the page was loaded anew)."""
    pids = wait_until(lambda: descendants_named(app.pid, NETWORK_PROCESS), 30,
                      "the network process", alive=app.proc)
    if len(pids) != 1:
        raise BenchError(f"expected one network process, found {pids}")
    seen = len(standin.state()["requests"])
    t0 = time.time()
    os.kill(pids[0], signal.SIGKILL)
    wait_until(lambda: dead(pids[0]), 10, f"network process {pids[0]} to die", alive=app.proc)

    def first_request():
        requests = standin.state()["requests"][seen:]
        return next((r for r in requests if r["t"] > t0 + IN_FLIGHT and page_script_request(r)),
                    None)
    request = wait_until(first_request, GIVE_UP_S, "a script of the page to reach the service",
                         alive=app.proc)
    reloaded = any(r["path"] == "/talk/" and r["t"] > t0
                   for r in standin.state()["requests"][seen:])
    return request["t"] - t0, reloaded


def parse_args():
    options = parser(__doc__, 0.05)
    options.add_argument("--runs", type=int, default=10, help="measured kills (10)")
    options.add_argument("--settle", type=float, default=3.0,
                         help="seconds the page settles before each kill (3)")
    options.add_argument("--verbose", action="store_true", help="one line per run")
    args = parse(options)
    if args.runs < 1 or args.settle < 0:
        options.error("--runs at least 1, --settle not negative")
    return args


def measure(args, cleanup, workdir, binary):
    world = World(cleanup, workdir, autologin=True, bench_beacon=True, remote=True, poll_hold=1)
    app = world.launch(binary, workdir, args.time_scale, args.app_env)
    world.wait_shown(app)
    results = []
    for i in range(args.runs):
        time.sleep(args.settle)
        seconds, reloaded = one_run(app, world.standin)
        results.append(seconds)
        if args.verbose:
            how = "the page loaded anew" if reloaded else "the page as it was"
            print(f"  {i + 1:>3}  page working again after {seconds:6.3f} s ({how})",
                  flush=True)
    if app.proc.poll() is not None:
        raise BenchError(f"the app {ended(app.proc)}")
    values = sorted(results)
    median = statistics.median(values)
    verdict = "met" if median <= TARGET_S else "MISSED"
    print(f"\nnetwork process killed while shown -> a script of the page reaches the "
          f"service, n={len(values)}\n  median {median:.2f} s  min {values[0]:.2f} s  "
          f"max {values[-1]:.2f} s  (target <= {TARGET_S:g} s: {verdict})")
    return 0


def main():
    return run_benchmark("network_process", parse_args(), measure)


if __name__ == "__main__":
    sys.exit(main())
