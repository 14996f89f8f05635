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

import argparse
import contextlib
import os
import signal
import statistics
import sys
import time
from pathlib import Path

from common import (DEFAULT_APP, BenchError, Standin, add_nice_option, apply_nice,
                    become_subreaper, check_env_items, children_map, kill_descendants,
                    process_table, start_desktop, subtree, unwind_on_signals, work_directory)
from delivery import App, check_tools, ended, main_window_visible, wait_until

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


def network_processes(app):
    table = process_table()
    return [pid for pid in subtree({app.pid}, children_map(table)) & table.keys()
            if table[pid].name == NETWORK_PROCESS]


def dead(pid):
    process = process_table(zombies=True).get(pid)
    return process is None or process.state == "Z"


def start(cleanup, args, binary, workdir):
    display, address, desktop = start_desktop(cleanup, workdir)
    standin = Standin(workdir / "standin", workdir / "standin.log", nodelay=True)
    cleanup.callback(standin.close)
    standin.config(autologin=True, bench_beacon=True, remote=True, poll_hold=1)
    app = App(binary, workdir, display, address, standin, args.time_scale, args.app_env,
              services=desktop | {standin.proc.pid})
    cleanup.callback(app.close)
    wait_until(lambda: any(e.get("kind") == "loaded" for e in standin.state()["events"]),
               60, "the page to load", alive=app.proc)
    wait_until(lambda: main_window_visible(display), 30, "the window", alive=app.proc)
    return app, standin


def one_run(app, standin):
    """(seconds from the kill to the page's first request, whether the page was loaded anew)."""
    pids = wait_until(lambda: network_processes(app), 30, "the network process", alive=app.proc)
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
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10, help="measured kills (10)")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds the page settles before each kill (3)")
    parser.add_argument("--time-scale", type=float, default=0.05,
                        help="NURISOL_TIME_SCALE for the app (0.05)")
    parser.add_argument("--app-env", action="append", default=[], metavar="VAR=VALUE",
                        help="extra environment for the app")
    parser.add_argument("--verbose", action="store_true", help="one line per run")
    parser.add_argument("--keep", action="store_true",
                        help="keep the work directory (logs) and print its path")
    add_nice_option(parser)
    args = parser.parse_args()
    if args.runs < 1 or args.settle < 0 or args.time_scale <= 0:
        parser.error("--runs at least 1, --settle not negative, --time-scale positive")
    check_env_items(parser, args.app_env)
    return args


def main():
    args = parse_args()
    apply_nice(args.nice)
    binary = Path(os.environ.get("NURISOL_APP") or DEFAULT_APP)
    unwind_on_signals()
    with contextlib.ExitStack() as cleanup:
        cleanup.callback(kill_descendants)
        workdir = work_directory(cleanup, "nurisol-netproc-", args.keep)
        try:
            check_tools(binary)
            become_subreaper()
            app, standin = start(cleanup, args, binary, workdir)
            results = []
            for i in range(args.runs):
                time.sleep(args.settle)
                seconds, reloaded = one_run(app, standin)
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
        except BenchError as e:
            print(f"network_process: {e}", file=sys.stderr)
            return 2
        except KeyboardInterrupt:
            print("\ninterrupted; cleaning up", file=sys.stderr)
            return 130


if __name__ == "__main__":
    sys.exit(main())
