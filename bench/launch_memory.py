#!/usr/bin/python3
"""How fast 누리솔 Desktop shows the chat page, and how much memory it then holds,
next to the engine's floor (bench/floor.c: a plain GTK 4 window with one WebKitGTK 6
view, configured as the app configures the engine) and Chromium showing the same page as
an app window.

    /usr/bin/python3 bench/launch_memory.py [--runs N] [--warmup N] [--verbose]

Both browsers run on one private Xvfb against the stand-in service
(tools/standin/standin.py), each run with a fresh profile and its own session
bus. Runs alternate: ours, the floor, Chromium. Per run:

  launch-to-load  from just before the process is spawned to the moment the
                  stand-in receives the page's load beacon (both time.time()).
  memory          3 s after the beacon, the summed PSS of the browser and every
                  process it started (WebKit or Chromium helpers included).

The app's own cost is ours minus the floor, both measured in the same run.

Needs Xvfb, dbus-run-session, openssl, a C compiler and /usr/bin/chromium (tools/setup --bench).
The app is build/누리솔.app/nurisol unless NURISOL_APP names another. Run as root,
so every helper's /proc/PID/smaps_rollup is readable.
"""

import base64
import contextlib
import hashlib
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))  # the harness
from harness.app import Profile  # noqa: E402
from harness.benchmark import (BenchError, env_items, parse, parser, warn_unless_root,  # noqa: E402
                               run_benchmark)
from harness.desktop import Screen  # noqa: E402
from harness.processes import children_map, family, process_table, subtree  # noqa: E402
from harness.service import Standin  # noqa: E402

CHROMIUM = Path("/usr/bin/chromium")
FLOOR_SOURCE = Path(__file__).resolve().with_name("floor.c")
BROWSERS = ("ours", "floor", "chromium")

LOAD_TIMEOUT = 60.0
SETTLE = 3.0
TARGET = 0.6
FLOOR_LAUNCH = 1.05     # ours at most 5 % slower to load than the floor
FLOOR_MEMORY_MIB = 15   # and at most 15 MiB above it
MIB = 1024 * 1024


def display_name(proc):
    # comm is cut at 15 characters ("WebKitNetworkPr"); argv[0] says more.
    # Chromium rewrites its whole command line into argv[0], hence the split.
    try:
        with open(f"/proc/{proc.pid}/cmdline", "rb") as f:
            cmdline = f.read().decode("utf-8", "replace")
    except OSError:
        cmdline = ""
    words = cmdline.replace("\0", " ").split()
    name = os.path.basename(words[0]) if words else proc.name
    kind = re.search(r"\s--type=([\w-]+)", " " + " ".join(words[1:]))
    return f"{name} ({kind[1]})" if kind else name


def bus_services():
    """Executables a session bus starts on demand (a11y bus, dconf...). On a
    desktop these already run, shared by every app, so neither browser owns them."""
    exes = set()
    for base in ("/usr/share/dbus-1", "/usr/local/share/dbus-1"):
        for sub in ("services", "accessibility-services"):
            folder = Path(base, sub)
            for service in (folder.glob("*.service") if folder.is_dir() else ()):
                with contextlib.suppress(OSError):
                    for line in service.read_text(errors="replace").splitlines():
                        if line.startswith("Exec="):
                            words = line[5:].split()
                            if words:
                                exes.add(os.path.realpath(words[0]))
    exes.discard(os.path.realpath("/bin/false"))
    return exes


def exe_of(pid):
    try:
        return os.path.realpath(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        return None


def rollup(pid):
    """The byte counts of pid's /proc/PID/smaps_rollup by name, or None."""
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                name, _, rest = line.partition(":")
                words = rest.split()
                if len(words) == 2 and words[1] == "kB":
                    values[name] = int(words[0]) * 1024
    except OSError:
        return None
    return values


def pss_bytes(pid):
    values = rollup(pid)
    return values.get("Pss") if values else None


def anon_bytes(pid):
    """The anonymous and shared-memory part of pid's PSS: heaps, stacks, buffers. Unlike
    the whole PSS it does not move when other programs on the machine map the same
    libraries (as other WebKit apps do), so it shows growth on a busy machine."""
    values = rollup(pid)
    return values.get("Pss_Anon", 0) + values.get("Pss_Shmem", 0) if values else None


class Tree:
    """What one run put on the machine, split into the browser and the bus."""

    def __init__(self, root, known_children, bus_exes):
        table = process_table()
        kids = children_map(table)
        # With the subreaper set, a process that left its parent lands on us.
        members = family(root, table, known_children)
        # dbus-run-session, its daemon and whatever that daemon activated stand
        # in for the desktop's session bus: counted apart from the browser.
        daemons = {pid for pid in kids.get(root, ()) if table[pid].name == "dbus-daemon"}
        activated = {pid for pid in members if exe_of(pid) in bus_exes}
        bus = ({root} | subtree(daemons | activated, kids)) & members
        self.table = table
        self.browser = sorted(members - bus)
        self.bus = sorted(bus)
        # Browser helpers that left the browser's process tree (double forks).
        self.escaped = sorted(set(self.browser) - subtree({root}, kids))

    def all(self):
        return self.browser + self.bus

    def anon(self, pids):
        return sum(anon_bytes(pid) or 0 for pid in pids)

    def pss(self, pids):
        total, rows = 0, []
        for pid in pids:
            value = pss_bytes(pid)
            if value is not None:
                total += value
                rows.append((display_name(self.table[pid]), pid, value))
        return total, rows


def kill_run(proc, tree):
    """SIGKILLs the run's process group and anything it spawned outside it,
    then waits until every one of them is gone."""
    with contextlib.suppress(ProcessLookupError):
        os.killpg(proc.pid, signal.SIGKILL)
    pids = tree.all() if tree else []
    starts = {pid: tree.table[pid].start for pid in pids}
    for pid in pids:
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.kill(pid, signal.SIGKILL)
    proc.wait()
    me = os.getpid()
    deadline = time.monotonic() + 15
    while True:
        table = process_table(zombies=True)
        # Same pid and start time: still the process we saw, not a reused pid.
        ours = [table[pid] for pid in pids if pid in table and table[pid].start == starts[pid]]
        for p in ours:  # orphans that landed on us are ours to reap
            if p.ppid == me:
                with contextlib.suppress(ChildProcessError):
                    os.waitpid(p.pid, os.WNOHANG)
        left = [p.pid for p in ours if p.state != "Z" or p.ppid == me]
        if not left:
            return []
        if time.monotonic() > deadline:
            return left
        time.sleep(0.05)


# --- the stand-in service -----------------------------------------------------

def spki_hash(cert):
    """base64 SHA-256 of the certificate's public key, the form Chromium's
    --ignore-certificate-errors-spki-list takes."""
    pubkey = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-pubkey"],
                            check=True, capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"],
                         input=pubkey, check=True, capture_output=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def build_floor(workdir):
    """Compiles bench/floor.c against the installed GTK 4 and WebKitGTK 6."""
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk4", "webkitgtk-6.0"],
                           capture_output=True, text=True)
    if flags.returncode != 0:
        raise BenchError(f"pkg-config: {flags.stderr.strip()}: run `tools/setup`")
    binary = workdir / "floor"
    built = subprocess.run(["cc", "-O2", "-o", str(binary), str(FLOOR_SOURCE),
                            *flags.stdout.split()], capture_output=True, text=True)
    if built.returncode != 0:
        raise BenchError(f"could not build the floor program:\n{built.stderr}")
    return binary


# --- one run ------------------------------------------------------------------

class Run:
    def __init__(self, browser, index, seconds=None, pss=None, rows=(), bus_pss=0,
                 escaped=(), bus_rows=(), first_request=None, error=None, anon=None):
        self.browser, self.index, self.anon = browser, index, anon
        self.seconds, self.pss, self.rows = seconds, pss, rows
        self.bus_pss, self.escaped, self.bus_rows = bus_pss, escaped, bus_rows
        self.first_request = first_request
        self.error = error


class Bench:
    """Runs of each browser on one display against one stand-in, each with a fresh profile
    and a session bus of its own (dbus-run-session), as on a desktop."""

    def __init__(self, args, workdir, display, standin, app, floor=None):
        self.args, self.workdir, self.display = args, workdir, display
        self.standin, self.app, self.floor = standin, app, floor
        self.url = standin.site + "/talk/"
        self.spki = spki_hash(standin.cert)
        self.known_children = set()
        self.bus_exes = bus_services()

    def argv(self, browser, profile):
        if browser == "ours":
            return [str(self.app)]
        if browser == "floor":
            return [str(self.floor), self.url, self.standin.cert]
        return [str(CHROMIUM),
                "--no-sandbox",  # its sandbox cannot run as root here
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic",
                f"--user-data-dir={profile.root / 'chromium'}",
                f"--ignore-certificate-errors-spki-list={self.spki}",
                "--window-size=460,780", f"--app={self.url}"]

    def env(self, browser, profile):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "DISPLAY": self.display, **profile.env()}
        if browser == "ours":
            env["NURISOL_SITE"] = self.standin.site
            env["NURISOL_TRUST_CERT"] = self.standin.cert
        extra = {"ours": self.args.app_env, "floor": self.args.floor_env,
                 "chromium": self.args.chromium_env}[browser]
        env.update(env_items(extra))
        return env

    def run(self, browser, index):
        profile = Profile(tempfile.mkdtemp(prefix=f"{browser}-{index}-", dir=self.workdir))
        env = self.env(browser, profile)
        argv = ["dbus-run-session", "--", *self.argv(browser, profile)]
        self.standin.reset()
        log = open(profile.root / "output.log", "wb")
        tree = None
        try:
            t0 = time.time()
            proc = subprocess.Popen(argv, env=env, cwd=profile.home,
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    start_new_session=True)
            self.known_children.add(proc.pid)
            try:
                seen = self.wait_for_beacon(proc)
                if seen is None:
                    return Run(browser, index, error=self.failure(proc, profile))
                beacon, first_request = seen
                seconds = beacon["t"] - t0
                time.sleep(max(0.0, beacon["t"] + SETTLE - time.time()))
                if proc.poll() is not None:
                    return Run(browser, index, error=self.failure(proc, profile, loaded=True))
                tree = Tree(proc.pid, self.known_children, self.bus_exes)
                pss, rows = tree.pss(tree.browser)
                bus_pss, bus_rows = tree.pss(tree.bus)
                escaped = [display_name(tree.table[pid]) for pid in tree.escaped]
                return Run(browser, index, seconds, pss, rows, bus_pss, escaped, bus_rows,
                           first_request=first_request - t0, anon=tree.anon(tree.browser))
            finally:
                if tree is None:  # gone wrong early: still find what to kill
                    tree = Tree(proc.pid, self.known_children, self.bus_exes)
                left = kill_run(proc, tree)
                self.known_children.discard(proc.pid)
                if left:
                    print(f"  warning: {len(left)} process(es) of {browser} run {index} "
                          f"outlived SIGKILL: {left}", file=sys.stderr)
        finally:
            log.close()
            profile.remove()
            if not self.args.keep:
                shutil.rmtree(profile.root, ignore_errors=True)

    def wait_for_beacon(self, proc):
        """(beacon event, time of the run's first request), or None."""
        deadline = time.monotonic() + LOAD_TIMEOUT
        while time.monotonic() < deadline:
            state = self.standin.state()
            beacons = [e for e in state["events"] if e.get("kind") == "loaded"]
            if beacons:
                return beacons[0], min(r["t"] for r in state["requests"])
            if proc.poll() is not None:
                return None
            time.sleep(0.02)
        return None

    def failure(self, proc, profile, loaded=False):
        code = proc.poll()
        if code is None:
            why = f"no load beacon within {LOAD_TIMEOUT:.0f} s"
        else:
            why = f"exited with {code} {'before settling' if loaded else 'before the page loaded'}"
        with contextlib.suppress(OSError):
            lines = (profile.root / "output.log").read_text(errors="replace").splitlines()
            # The private bus's complaint about fd limits says nothing about the browser.
            tail = [line for line in lines if "Failed to set fd limit" not in line][-15:]
            if tail:
                why += "\n    " + "\n    ".join(tail)
        return why


# --- report -------------------------------------------------------------------

def print_run(run, verbose):
    label = f"{run.browser:<8} {run.index:>2}"
    if run.error:
        print(f"{label}  FAILED: {run.error}", flush=True)
        return
    line = (f"{label}  launch-to-load {run.seconds:6.2f} s "
            f"(first request {run.first_request:5.2f} s)  "
            f"memory {run.pss / MIB:6.0f} MiB in {len(run.rows):2d} processes  "
            f"(+ session bus {run.bus_pss / MIB:.0f} MiB)")
    if run.escaped:
        line += f"  [left its tree: {', '.join(run.escaped)}]"
    print(line, flush=True)
    if verbose:
        for name, pid, pss in sorted(run.rows, key=lambda r: -r[2]):
            print(f"      {pss / MIB:7.1f} MiB  {pid:>7}  {name}")
        for name, pid, pss in sorted(run.bus_rows, key=lambda r: -r[2]):
            print(f"    ( {pss / MIB:7.1f} MiB  {pid:>7}  {name}, session bus side )")


def verdict(ok):
    return "met" if ok else "MISSED"


def summary(runs):
    def medians(browser):
        good = [r for r in runs if r.browser == browser and not r.error]
        if not good:
            return None, None
        return (statistics.median(r.seconds for r in good),
                statistics.median(r.pss for r in good) / MIB)

    ours_s, ours_m = medians("ours")
    floor_s, floor_m = medians("floor")
    chrome_s, chrome_m = medians("chromium")
    if None in (ours_s, floor_s, chrome_s):
        print("\nnot enough successful runs for a comparison")
        return False
    failed = sum(1 for r in runs if r.error)
    print(f"\nmedians over {len(runs) - failed} successful runs"
          + (f" ({failed} failed)" if failed else ""))
    print(f"{'':16}{'ours':>9}{'floor':>9}{'chromium':>10}   ours - floor      ours / chromium")
    print(f"{'launch-to-load':16}{ours_s:8.2f}s{floor_s:8.2f}s{chrome_s:9.2f}s"
          f"   {ours_s - floor_s:+.2f} s ({(ours_s / floor_s - 1) * 100:+.0f} %)"
          f"   {ours_s / chrome_s:.2f}")
    print(f"{'memory (PSS)':16}{ours_m:5.0f} MiB{floor_m:5.0f} MiB{chrome_m:6.0f} MiB"
          f"   {ours_m - floor_m:+.0f} MiB          {ours_m / chrome_m:.2f}")
    anon = {b: statistics.median(r.anon for r in runs if r.browser == b and not r.error) / MIB
            for b in BROWSERS}
    print(f"{'  anonymous':16}{anon['ours']:5.0f} MiB{anon['floor']:5.0f} MiB"
          f"{anon['chromium']:6.0f} MiB   {anon['ours'] - anon['floor']:+.0f} MiB"
          "          (heaps and buffers: the part other programs mapping the same "
          "libraries do not move)")
    print(f"targets: launch <= floor + {(FLOOR_LAUNCH - 1) * 100:.0f} %: "
          f"{verdict(ours_s <= floor_s * FLOOR_LAUNCH)}; memory <= floor + "
          f"{FLOOR_MEMORY_MIB} MiB: {verdict(ours_m - floor_m <= FLOOR_MEMORY_MIB)}; "
          f"both <= {TARGET} x chromium: "
          f"{verdict(ours_s / chrome_s <= TARGET)}, {verdict(ours_m / chrome_m <= TARGET)}")
    return True


# --- main ---------------------------------------------------------------------

def parse_args():
    options = parser(__doc__)
    options.add_argument("--runs", type=int, default=5, help="measured runs per browser (5)")
    options.add_argument("--warmup", type=int, default=1,
                         help="unmeasured runs per browser first, to warm the disk cache (1)")
    options.add_argument("--verbose", action="store_true", help="list every process measured")
    options.add_argument("--floor-env", action="append", default=[], metavar="VAR=VALUE",
                         help="extra environment for the floor program")
    options.add_argument("--chromium-env", action="append", default=[], metavar="VAR=VALUE",
                         help="extra environment for Chromium")
    args = parse(options, ("app_env", "floor_env", "chromium_env"))
    if args.runs < 1 or args.warmup < 0:
        options.error("--runs must be at least 1 and --warmup not negative")
    return args


def measure(args, cleanup, workdir, binary):
    warn_unless_root()
    screen = Screen(workdir, window_manager=False)
    cleanup.callback(screen.stop)
    standin = Standin(workdir / "standin", workdir / "standin.log")
    cleanup.callback(standin.stop)
    standin.config(bench_beacon=True, autologin=True)
    bench = Bench(args, workdir, screen.display, standin, binary, build_floor(workdir))
    bench.known_children |= screen.pids | {standin.proc.pid}

    print(f"page {bench.url} on Xvfb {screen.display}; {args.runs} runs each, "
          f"alternating; memory {SETTLE:.0f} s after load; niceness {os.nice(0)}; "
          f"load average {os.getloadavg()[0]:.1f}")
    for i in range(1, args.warmup + 1):
        for browser in BROWSERS:
            run = bench.run(browser, i)
            if run.error:
                print(f"warm-up {browser} FAILED: {run.error}", flush=True)
            else:
                print(f"warm-up {browser:<8}    launch-to-load {run.seconds:6.2f} s",
                      flush=True)
    runs = []
    for i in range(1, args.runs + 1):
        for browser in BROWSERS:
            runs.append(bench.run(browser, i))
            print_run(runs[-1], args.verbose)
    return 0 if summary(runs) else 1


def main():
    args = parse_args()
    return run_benchmark("launch_memory", args, measure,
                         tools=("Xvfb", "dbus-run-session", "openssl", "cc", "pkg-config"),
                         files=(CHROMIUM,))


if __name__ == "__main__":
    sys.exit(main())
