#!/usr/bin/python3
"""What a second account costs in memory: the app's whole tree with one account and with two,
its window shown and hidden.

    /usr/bin/python3 bench/accounts.py [--runs N] [--verbose]

Everything runs on one private Xvfb with openbox and one private session bus, against the
stand-in service (tools/standin/standin.py) with autologin and the page's load beacon. Each run
is a new app with a fresh profile and release-after=0 (its settings file), so that no hidden
page is let go by the timer while it is measured. Per run, in this order, each taken 3 s after
the state is reached: the PSS and its anonymous part (Pss_Anon + Pss_Shmem,
/proc/PID/smaps_rollup) of the app and every process it started (WebKit's web and network
processes, sandbox helpers), as bench/background.py takes it.

  a  one account  its page loaded and logged in (the default user), its poll at the stand-in,
                  the window shown
  b  one account  the window closed (it hides)
  c  two accounts the window shown again (account-1), then a second account added over D-Bus
                  (the app's account-add action, as the menu's "계정 추가" with a name): its own
                  network session, page and poll; the stand-in's next autologin is a user of
                  its own, so its page logs in; measured once its page has loaded and both
                  accounts' polls reached the stand-in, each with its own session; the window
                  shows the second account
  d  two accounts the window closed (it hides)
  e  two accounts the window shown with the first account again (account-1): the second's page
                  stays in memory out of sight

Prints each run, then the medians of --runs and the differences c-a, d-b and e-a: what the
second account costs. Other WebKit processes on the machine (another app's, a test's) share
the engine's library pages and lower the tree's PSS while they run, not its anonymous part:
each run says how many there were at each state. The app is build/누리솔.app/nurisol unless
NURISOL_APP names another.
Run as root, so every helper's /proc/PID/smaps_rollup reads.
"""

import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))  # the harness
from harness import ended, wait_until  # noqa: E402
from harness.app import AppLauncher, Profile, activate_action  # noqa: E402
from harness.benchmark import (DESKTOP_TOOLS, BenchError, World, env_items,  # noqa: E402
                               parse, parser, run_benchmark, warn_unless_root)
from background import loaded_since, my_children, processes_line, tree_memory  # noqa: E402
from background import ENGINE, x_windows  # noqa: E402
from harness.processes import process_table  # noqa: E402
from launch_memory import MIB, SETTLE, bus_services  # noqa: E402

SECOND_USER = "second"    # the stand-in's user the second account logs in as
SECOND_NAME = "둘째"       # the second account's name in the app
LOAD_TIMEOUT = 60.0
STATES = (("a", "one account, shown"), ("b", "one account, hidden"),
          ("c", "two accounts, second shown"), ("d", "two accounts, hidden"),
          ("e", "two accounts, first shown"))
DIFFERENCES = (("c", "a", "second account, shown"), ("d", "b", "second account, hidden"),
               ("e", "a", "second account out of sight"))


# --- the app's states ---------------------------------------------------------

def polls(standin):
    """{user: {session, ...}} of the long polls (the app's background delivery) that reached
    the stand-in with a valid session."""
    found = {}
    for r in standin.state()["requests"]:
        if (r["path"] == "/talk/api.php" and "a=wait" in (r["query"] or "")
                and r.get("session")):
            found.setdefault(r["user"], set()).add(r["session"])
    return found


def own_window_shown(display, app):
    # By process, not by title: with two accounts the title names the account shown.
    return x_windows(display, "--pid", str(app.pid))


class Accounts:
    def __init__(self, args, cleanup, workdir, binary):
        self.args, self.cleanup, self.workdir, self.binary = args, cleanup, workdir, binary
        self.world = World(cleanup, workdir, autologin=True, bench_beacon=True, poll_hold=25)
        self.standin = self.world.standin
        self.standin.add_user(SECOND_USER)
        self.bus_exes = bus_services()

    def start_app(self, name):
        """A new app with a fresh profile that never lets a hidden page go by its timer, its
        page loaded and polling, its window shown."""
        folder = self.workdir / name
        profile = Profile(folder)
        self.cleanup.callback(profile.remove)
        settings = profile.config_home / "nurisol"
        settings.mkdir(parents=True)
        (settings / "defaults.ini").write_text("[nurisol]\nrelease-after=0\n")
        launcher = AppLauncher(self.binary, self.world.display, self.world.address, profile,
                               self.standin)
        self.standin.reset()
        t0 = time.time()
        app = launcher.start((), self.args.time_scale, env_items(self.args.app_env),
                             log=folder / "app.log")
        self.cleanup.callback(app.terminate, 5)
        wait_until(lambda: loaded_since(self.standin, t0), LOAD_TIMEOUT, "the app's page",
                   alive=app.proc)
        wait_until(lambda: polls(self.standin).get(""), LOAD_TIMEOUT,
                   "the first account's poll", alive=app.proc)
        self.wait_window(app, True)
        return app

    def wait_window(self, app, shown):
        wait_until(lambda: bool(own_window_shown(self.world.display, app)) == shown, 30,
                   "the app's window to " + ("show" if shown else "hide"), alive=app.proc)

    def close_window(self, app):
        """Closes the main window as a user does (it hides)."""
        for window in own_window_shown(self.world.display, app):
            subprocess.run(["wmctrl", "-i", "-c", window], env={"DISPLAY": self.world.display},
                           check=True)
        self.wait_window(app, False)

    def show_first(self, app):
        activate_action(self.world.address, "account-1")
        self.wait_window(app, True)

    def add_second(self, app):
        """Adds the second account as the menu does with a name typed; its page logs in as a
        user of its own. Returns once its page loaded and both accounts poll, each with its
        own session."""
        self.standin.autologin_as(SECOND_USER)
        t0 = time.time()
        activate_action(self.world.address, "account-add", SECOND_NAME)
        wait_until(lambda: loaded_since(self.standin, t0), LOAD_TIMEOUT,
                   "the second account's page", alive=app.proc)

        def both_polling():
            found = polls(self.standin)
            first, second = found.get("", set()), found.get(SECOND_USER, set())
            return first and second and not first & second
        wait_until(both_polling, LOAD_TIMEOUT, "both accounts' polls, each in its session",
                   alive=app.proc)
        self.wait_window(app, True)

    def memory(self, app):
        time.sleep(SETTLE)
        if app.proc.poll() is not None:
            raise BenchError(f"the app {ended(app.proc)}")
        memory = tree_memory(app.pid, my_children() - {app.pid}, self.bus_exes)
        memory["others"] = foreign_engines(memory)
        return memory


def foreign_engines(memory):
    """WebKit processes on the machine that are not the app's: they share the engine's library
    pages with it, so while they run its PSS (not its anonymous part) is lower."""
    ours = {pid for _, pid, _, _ in memory["rows"]}
    return sum(1 for pid, p in process_table().items() if p.name in ENGINE and pid not in ours)


def run_once(bench, index, verbose):
    app = bench.start_app(f"run-{index}")
    memories = {"a": bench.memory(app)}
    bench.close_window(app)
    memories["b"] = bench.memory(app)
    bench.show_first(app)
    bench.add_second(app)
    memories["c"] = bench.memory(app)
    bench.close_window(app)
    memories["d"] = bench.memory(app)
    bench.show_first(app)
    memories["e"] = bench.memory(app)
    app.terminate(10)
    print(f"  run {index}: " + "  ".join(f"{key} {mib(memories[key]['pss']):5.1f}"
                                         for key, _ in STATES) + " MiB"
          + foreign_note(memories), flush=True)
    if verbose:
        for key, label in STATES:
            print(f"{'':8}{key} {label}: {processes_line(memories[key])}")
    return memories


# --- report -------------------------------------------------------------------

def foreign_note(memories):
    counts = [memories[key]["others"] for key, _ in STATES]
    if not any(counts):
        return ""
    return ("  (other WebKit processes on the machine at a-e: "
            + "/".join(str(c) for c in counts) + "; PSS lower while they run)")


def mib(value):
    return value / MIB


def report(runs):
    def median(key, part):
        return statistics.median(run[key][part] for run in runs)
    print(f"\nmedians of {len(runs)} runs (load average {os.getloadavg()[0]:.1f})")
    print(f"{'state':<30} {'PSS':>9} {'anon':>9} {'processes':>10}")
    for key, label in STATES:
        count = statistics.median(len(run[key]["rows"]) for run in runs)
        print(f"{key}  {label:<27} {mib(median(key, 'pss')):5.1f} MiB "
              f"{mib(median(key, 'anon')):5.1f} MiB {count:>10g}")
    for later, earlier, label in DIFFERENCES:
        pss = mib(median(later, "pss") - median(earlier, "pss"))
        anon = mib(median(later, "anon") - median(earlier, "anon"))
        print(f"{later}-{earlier} {label:<26} {pss:+5.1f} MiB {anon:+5.1f} MiB")
    return 0


# --- main ---------------------------------------------------------------------

def parse_args():
    options = parser(__doc__, 0.25, "NURISOL_TIME_SCALE (0.25): only the app's fixed pauses, "
                                    "none of which lies on what is measured")
    options.add_argument("--runs", type=int, default=3, help="new apps measured (3)")
    options.add_argument("--verbose", action="store_true", help="every process of each state")
    args = parse(options)
    if args.runs < 1:
        options.error("--runs must be at least 1")
    return args


def measure(args, cleanup, workdir, binary):
    warn_unless_root()
    bench = Accounts(args, cleanup, workdir, binary)
    print(f"stand-in {bench.standin.site} on Xvfb {bench.world.display}; niceness "
          f"{os.nice(0)}; load average {os.getloadavg()[0]:.1f}", flush=True)
    runs = [run_once(bench, i, args.verbose) for i in range(1, args.runs + 1)]
    return report(runs)


def main():
    return run_benchmark("accounts", parse_args(), measure, tools=(*DESKTOP_TOOLS,))


if __name__ == "__main__":
    sys.exit(main())
