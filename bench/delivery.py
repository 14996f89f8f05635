#!/usr/bin/python3
"""How quickly 누리솔 Desktop turns news from its background long poll into a
desktop notification, and how little CPU it spends while there is none.

    /usr/bin/python3 bench/delivery.py [--messages N] [--idle-seconds S] [--verbose]

The app runs logged in on a private Xvfb with a window manager, against the
stand-in service (tools/standin/standin.py) and a private session bus, with its
window closed (hidden), as a user would leave it. On that bus the benchmark
itself owns org.freedesktop.Notifications and timestamps every Notify.

  notify latency  from the stand-in releasing a poll answer that carries one
                  new message (its clock just before the body is written) to
                  the Notify for that message reaching our server (both
                  time.time()). Messages go one at a time, each once the app's
                  next poll is waiting at the stand-in.
  idle CPU        then, with no news and the stand-in holding polls 25 s, the
                  utime+stime the app process gains over --idle-seconds, as %
                  of one core; the whole process tree (WebKit helpers) too.

Needs Xvfb, openbox, wmctrl, xdotool and dbus-daemon (tools/setup), and
Debian's python3-dbus and python3-gi. The app is build/누리솔.app/nurisol unless
NURISOL_APP names another.
"""

import argparse
import contextlib
import math
import os
import re
import secrets
import signal
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path
from urllib.parse import parse_qs

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from common import (DEFAULT_APP, BenchError, Standin, become_subreaper, check_env_items,
                    children_map, kill_descendants, missing_tools, process_table,
                    start_desktop, stop, subtree,
                    unwind_on_signals, webkit_sandbox_works, work_directory)

WINDOW_TITLE = "누리솔"
SETUP_HOLD = 1          # s: the first, empty answer comes quickly
IDLE_HOLD = 25          # s: the stand-in's default hold, as the service would do
IDLE_SETTLE = 5.0       # s between the last notification and the idle measurement
NOTIFY_TIMEOUT = 10.0
GIVE_UP_AFTER = 3       # messages in a row without a notification
TARGET_MEDIAN_MS = 20
TARGET_P99_MS = 100
TARGET_IDLE_PERCENT = 0.5
TICK = os.sysconf("SC_CLK_TCK")


# --- notification server ------------------------------------------------------

NOTIFY_NAME = "org.freedesktop.Notifications"
NOTIFY_PATH = "/org/freedesktop/Notifications"
NOTIFY_IFACE = "org.freedesktop.Notifications"
MARKER = re.compile(r"nb-[0-9a-f]{8}-\d+")


class _NotificationObject(dbus.service.Object):
    def __init__(self, connection, sink):
        super().__init__(connection, NOTIFY_PATH)
        self._sink = sink
        self._last_id = 0

    @dbus.service.method(NOTIFY_IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        t = time.time()  # first thing: what is measured is arrival, not our bookkeeping
        if not replaces_id:
            self._last_id += 1
        self._sink(t, str(summary), str(body))
        return replaces_id or self._last_id

    @dbus.service.method(NOTIFY_IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.NotificationClosed(nid, 3)

    @dbus.service.method(NOTIFY_IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body", "body-markup", "persistence", "sound"]

    @dbus.service.method(NOTIFY_IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("nurisol-bench", "nurisol", "1.0", "1.2")

    @dbus.service.signal(NOTIFY_IFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass


class NotificationServer:
    """Owns org.freedesktop.Notifications on the bus at address and records
    (time.time(), summary, body) of every Notify. Its GLib loop runs on a
    thread of its own, so arrivals are stamped while the benchmark waits."""

    def __init__(self, address):
        dbus.mainloop.glib.threads_init()
        self._cond = threading.Condition()
        self._by_marker = {}
        self.unmatched = []
        self.repeated = []
        self.count = 0
        self._connection = dbus.bus.BusConnection(
            address, mainloop=dbus.mainloop.glib.DBusGMainLoop())
        self._object = _NotificationObject(self._connection, self._record)
        self._name = dbus.service.BusName(NOTIFY_NAME, self._connection, do_not_queue=True)
        self._loop = GLib.MainLoop()
        self._thread = threading.Thread(target=self._loop.run, daemon=True)
        self._thread.start()

    def _record(self, t, summary, body):
        found = MARKER.search(body)
        with self._cond:
            self.count += 1
            if not found:
                self.unmatched.append((t, summary, body))
            elif found[0] in self._by_marker:
                self.repeated.append(found[0])
            else:
                self._by_marker[found[0]] = t
            self._cond.notify_all()

    def wait_for(self, marker, timeout):
        """time.time() at which the Notify carrying marker arrived, or None."""
        with self._cond:
            self._cond.wait_for(lambda: marker in self._by_marker, timeout)
            return self._by_marker.get(marker)

    def close(self):
        self._loop.quit()
        self._thread.join(5)
        self._connection.close()


# --- the app ------------------------------------------------------------------

def main_window_visible(display):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                           env={"DISPLAY": display}, capture_output=True, text=True)
    return bool(found.stdout.split())


def ended(proc):
    code = proc.returncode
    return f"was killed by signal {-code}" if code < 0 else f"exited with {code}"


def wait_until(predicate, timeout, what, alive=None):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if alive is not None and alive.poll() is not None:
            raise BenchError(f"the app {ended(alive)} while waiting for {what}")
        if time.monotonic() > deadline:
            raise BenchError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.02)


class App:
    def __init__(self, binary, workdir, display, bus, standin, scale, extra_env, services,
                 argv=()):
        self.services = services  # our own children that are not the app's
        profile = workdir / "profile"
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": bus,
               "NURISOL_SITE": standin.site, "NURISOL_TRUST_CERT": standin.cert,
               "NURISOL_TIME_SCALE": str(scale),
               # The private bus has no desktop services: keep GTK from looking for them.
               "GDK_BACKEND": "x11", "GTK_A11Y": "none",
               "GSETTINGS_BACKEND": "keyfile"}
        for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_RUNTIME_DIR", "run")):
            path = profile / sub
            path.mkdir(mode=0o700, parents=True)
            env[var] = str(path)
        if not webkit_sandbox_works():
            env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        env.update(item.split("=", 1) for item in extra_env)
        self.env = env  # a second launch with it reaches this instance
        self.log_path = workdir / "app.log"
        self._log = open(self.log_path, "wb")
        self.started = time.time()
        self.proc = subprocess.Popen([str(binary), *argv], env=env, cwd=env["HOME"],
                                     stdin=subprocess.DEVNULL, stdout=self._log,
                                     stderr=self._log, start_new_session=True)
        self.pid = self.proc.pid

    def members(self, table):
        """Pids of the app and every process it started, including helpers that
        left its tree (they keep its session, or land on us as subreaper)."""
        me = os.getpid()
        roots = {self.pid}
        roots |= {pid for pid, p in table.items() if self.pid in (p.sid, p.pgrp)}
        roots |= {pid for pid, p in table.items()
                  if p.ppid == me and pid not in self.services and pid != self.pid}
        return subtree(roots, children_map(table)) & table.keys()

    def tail(self, lines=15):
        with contextlib.suppress(OSError):
            text = self.log_path.read_text(errors="replace").splitlines()
            return "\n    ".join(line for line in text[-lines:])
        return ""

    def close(self):
        # SIGTERM first, so it can leave as on logout; then the whole group.
        stop(self.proc, timeout=5)
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.pid, signal.SIGKILL)
        self._log.close()


# --- the measurements ---------------------------------------------------------

def answer_of(state, mid):
    """(state, the answer event that carried message mid), or None."""
    for event in state["events"]:
        if (event.get("kind") == "answer" and event.get("status") == 200
                and mid in event.get("msg_ids", ())):
            return state, event
    return None


def poll_waiting(state, after):
    """t of the app's poll asking for news after `after`, once it reached the stand-in."""
    for request in state["requests"]:
        query = parse_qs(request.get("query") or "")
        if query.get("a") == ["wait"]:
            with contextlib.suppress(ValueError, IndexError):
                if int(query["after"][0]) >= after:
                    return request["t"]
    return None


class Sample:
    __slots__ = ("index", "mid", "posted", "answered", "notified", "batch", "page_fetch")

    def __init__(self, index, mid, posted, answered, notified, batch, page_fetch):
        self.index, self.mid = index, mid
        self.posted, self.answered, self.notified = posted, answered, notified
        self.batch, self.page_fetch = batch, page_fetch

    @property
    def ms(self):
        return (self.notified - self.answered) * 1000


def latency_run(args, app, standin, server, after, samples, lost):
    """Posts warm-up and measured messages one by one, each once the app's poll for
    news after `after` is waiting. Fills samples, and lost with the ids never
    notified, as it goes (a failure keeps what was measured); returns the last id."""
    token = secrets.token_hex(4)
    misses = 0
    total = args.warmup + args.messages
    for i in range(total):
        wait_until(lambda: poll_waiting(standin.state(), after), 60,
                   "the app's next poll", alive=app.proc)
        standin.reset()  # keeps each state() small: only this message's events and requests
        marker = f"nb-{token}-{i}"
        posted = time.time()
        mid = standin.message(room="family", name="벤치", text=f"측정 메시지 {i + 1} {marker}")
        notified = server.wait_for(marker, NOTIFY_TIMEOUT)
        if notified is None:
            lost.append(mid)
            misses += 1
            print(f"  message {mid}: no notification within {NOTIFY_TIMEOUT:.0f} s", flush=True)
            if app.proc.poll() is not None:
                raise BenchError(f"the app {ended(app.proc)}:\n    {app.tail()}")
            if misses >= GIVE_UP_AFTER:
                raise BenchError(f"{misses} messages in a row were never notified")
            after = mid
            continue
        misses = 0
        # The stand-in logs the answer right after writing it, so it may trail the Notify.
        state, answer = wait_until(lambda: answer_of(standin.state(), mid), 5,
                                   f"the stand-in's record of answering message {mid}")
        page_fetch = any("a=list" in (r.get("query") or "") and
                         answer["t"] - 0.05 <= r["t"] <= notified for r in state["requests"])
        sample = Sample(i + 1 - args.warmup, mid, posted, answer["t"], notified,
                        len(answer["msg_ids"]), page_fetch)
        after = mid
        if i < args.warmup:
            if args.verbose:
                print(f"  warm-up {i + 1:>3}  message {mid}  {sample.ms:7.2f} ms", flush=True)
            continue
        samples.append(sample)
        n = len(samples)
        if args.verbose:
            print(f"  {n:>4}  message {mid}  {sample.ms:7.2f} ms  (stand-in woke "
                  f"{(sample.answered - posted) * 1000:5.1f} ms after the post"
                  f"{'; page fetch overlapping' if page_fetch else ''})", flush=True)
        elif n % 50 == 0 or n == args.messages:
            recent = sorted(s.ms for s in samples[-50:])
            print(f"  {n:>4}/{args.messages}  median of the last {len(recent)} "
                  f"{statistics.median(recent):.2f} ms", flush=True)
    return after


def percentile(sorted_values, q):
    """Nearest-rank percentile: the smallest value with at least q % at or below it."""
    rank = max(1, math.ceil(q / 100 * len(sorted_values)))
    return sorted_values[rank - 1]


def process_label(pid, fallback):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            words = f.read().split(b"\0")
        name = os.path.basename(words[0].decode("utf-8", "replace"))
    except (OSError, IndexError):
        name = ""
    return name or fallback


def thread_ticks(pid):
    """tid -> (name, utime + stime) for each thread of pid."""
    threads = {}
    with contextlib.suppress(OSError):
        for tid in os.listdir(f"/proc/{pid}/task"):
            with contextlib.suppress(OSError):
                with open(f"/proc/{pid}/task/{tid}/stat", "rb") as f:
                    head, _, rest = f.read().decode("utf-8", "replace").rpartition(")")
                fields = rest.split()
                threads[int(tid)] = (head.partition("(")[2], int(fields[11]) + int(fields[12]))
    return threads


class Idle:
    def __init__(self, app_pid, seconds, app_ticks, rows, gone, waits, page_fetches, threads):
        self.app_pid, self.threads = app_pid, threads
        self.seconds, self.app_ticks, self.rows = seconds, app_ticks, rows
        self.gone, self.waits, self.page_fetches = gone, waits, page_fetches

    def percent(self, ticks):
        return ticks / TICK / self.seconds * 100

    @property
    def app_percent(self):
        return self.percent(self.app_ticks)

    @property
    def tree_percent(self):
        return self.percent(sum(ticks for _, _, ticks in self.rows))


def idle_run(args, app, standin, after):
    wait_until(lambda: poll_waiting(standin.state(), after), 60, "the app's next poll",
               alive=app.proc)
    time.sleep(IDLE_SETTLE)
    standin.reset()
    threads_before = thread_ticks(app.pid)
    before = process_table()
    pids_before = app.members(before)
    t0 = time.monotonic()
    deadline = t0 + args.idle_seconds
    while (left := deadline - time.monotonic()) > 0:
        time.sleep(min(1.0, left))
        if app.proc.poll() is not None:
            raise BenchError(f"the app {ended(app.proc)} while idle:\n    {app.tail()}")
    after_table = process_table()
    seconds = time.monotonic() - t0
    threads = [(name, tid, ticks - threads_before.get(tid, (name, 0))[1])
               for tid, (name, ticks) in thread_ticks(app.pid).items()]
    pids_after = app.members(after_table)
    rows = []
    for pid in sorted(pids_after):
        now = after_table[pid]
        then = before.get(pid)
        same = then is not None and then.start == now.start
        # A process born during the window counts in full.
        rows.append((process_label(pid, now.name), pid, now.cpu - (then.cpu if same else 0)))
    gone = len({pid for pid in pids_before if pid not in after_table
                or after_table[pid].start != before[pid].start})
    app_ticks = after_table[app.pid].cpu - before[app.pid].cpu
    state = standin.state()
    waits = sum(1 for e in state["events"] if e.get("kind") == "answer")
    page_fetches = sum(1 for r in state["requests"] if "a=list" in (r.get("query") or ""))
    return Idle(app.pid, seconds, app_ticks, rows, gone, waits, page_fetches, threads)


# --- report -------------------------------------------------------------------

def verdict(ok):
    return "met" if ok else "MISSED"


def report(samples, lost, idle, server):
    print()
    if samples:
        values = sorted(s.ms for s in samples)
        median, p99 = statistics.median(values), percentile(values, 99)
        print(f"notify latency  median {median:.1f} ms  p99 {p99:.1f} ms  "
              f"(n={len(values)}; targets < {TARGET_MEDIAN_MS} ms, < {TARGET_P99_MS} ms: "
              f"{verdict(median < TARGET_MEDIAN_MS)}, {verdict(p99 < TARGET_P99_MS)})")
        print(f"                min {values[0]:.1f} ms  max {values[-1]:.1f} ms  "
              f"mean {statistics.fmean(values):.1f} ms"
              + (f"  lost {len(lost)}: {lost}" if lost else ""))
    else:
        print("notify latency  no samples")
    if idle:
        print(f"idle CPU        app {idle.app_percent:.2f} % of one core over "
              f"{idle.seconds:.0f} s (tree {idle.tree_percent:.2f} %); target "
              f"< {TARGET_IDLE_PERCENT} %: {verdict(idle.app_percent < TARGET_IDLE_PERCENT)}")
    odd = []
    if server.repeated:
        odd.append(f"{len(server.repeated)} message(s) notified twice")
    if server.unmatched:
        odd.append(f"{len(server.unmatched)} Notify call(s) for something else: "
                   f"{[(s, b) for _, s, b in server.unmatched[:3]]}")
    if samples and any(s.batch != 1 for s in samples):
        odd.append("some answers carried more than one message")
    for line in odd:
        print(f"note: {line}")


def print_details(args, samples, idle):
    if samples:
        slow = sorted(samples, key=lambda s: -s.ms)[:5]
        print("slowest: " + "; ".join(
            f"#{s.index} {s.ms:.1f} ms{' (page fetch overlapping)' if s.page_fetch else ''}"
            for s in slow))
        overlapping = [s.ms for s in samples if s.page_fetch]
        if overlapping:
            rest = [s.ms for s in samples if not s.page_fetch]
            print(f"with the page's own 2 s refresh overlapping: {len(overlapping)} samples, "
                  f"median {statistics.median(overlapping):.1f} ms"
                  + (f" (others {statistics.median(rest):.1f} ms)" if rest else ""))
    if idle:
        print(f"idle window: {idle.waits} poll answer(s) (empty, after the "
              f"{IDLE_HOLD} s hold) and {idle.page_fetches} fetches by the page's own "
              f"refresh" + (f"; {idle.gone} process(es) ended during it" if idle.gone else ""))
        for name, pid, ticks in sorted(idle.rows, key=lambda r: -r[2]):
            if ticks or args.verbose:
                print(f"    {idle.percent(ticks):6.2f} %  {ticks / TICK:6.2f} s  {pid:>7}  {name}"
                      + ("  (the app)" if pid == idle.app_pid else ""))
        busy = sorted((t for t in idle.threads if t[2]), key=lambda t: -t[2])
        if busy:
            print("  app threads: " + ", ".join(
                f"{name}{' (main)' if tid == idle.app_pid else ''} {idle.percent(ticks):.2f} %"
                for name, tid, ticks in busy))


# --- main ---------------------------------------------------------------------

def check_tools(app):
    missing = missing_tools("Xvfb", "openbox", "wmctrl", "xdotool", "dbus-daemon")
    if missing:
        raise BenchError(f"missing {', '.join(missing)}: run `tools/setup`")
    if not (app.is_file() and os.access(app, os.X_OK)):
        raise BenchError(f"app not found: {app}\nbuild it: bash tools/build")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--messages", type=int, default=200,
                        help="measured messages, sent one at a time (200)")
    parser.add_argument("--warmup", type=int, default=5,
                        help="unmeasured messages first (5)")
    parser.add_argument("--idle-seconds", type=float, default=60,
                        help="length of the idle CPU measurement (60)")
    parser.add_argument("--time-scale", type=float, default=0.05,
                        help="NURISOL_TIME_SCALE for the app (0.05): shortens its fixed "
                             "pauses, such as the 30 s one before it polls again while "
                             "not yet logged in; nothing on the measured path waits on them")
    parser.add_argument("--standin-nagle", action="store_true",
                        help="leave Nagle's algorithm on in the stand-in: each answer's body "
                             "then waits ~40 ms for the app's delayed ACK (see README)")
    parser.add_argument("--app-env", action="append", default=[], metavar="VAR=VALUE",
                        help="extra environment for the app")
    parser.add_argument("--verbose", action="store_true",
                        help="one line per message, and every process of the idle tree")
    parser.add_argument("--keep", action="store_true",
                        help="keep the work directory (app and stand-in logs) and print its path")
    args = parser.parse_args()
    if args.messages < 1 or args.warmup < 0 or args.idle_seconds <= 0 or args.time_scale <= 0:
        parser.error("--messages must be at least 1, --warmup not negative, "
                     "--idle-seconds and --time-scale positive")
    check_env_items(parser, args.app_env)

    binary = Path(os.environ.get("NURISOL_APP") or DEFAULT_APP)
    unwind_on_signals()
    with contextlib.ExitStack() as cleanup:
        # Runs last: whatever an interrupted run left behind.
        cleanup.callback(kill_descendants)
        # Short: the bus and the app's runtime sockets live under it.
        workdir = work_directory(cleanup, "nurisol-delivery-", args.keep)
        samples, lost, idle = [], [], None
        server = None
        try:
            check_tools(binary)
            if not become_subreaper():
                print("warning: could not become a subreaper; helpers that leave the "
                      "app's tree are not counted", file=sys.stderr)
            display, address, desktop = start_desktop(cleanup, workdir)
            server = NotificationServer(address)
            cleanup.callback(server.close)
            standin = Standin(workdir / "standin", workdir / "standin.log",
                              nodelay=not args.standin_nagle)
            cleanup.callback(standin.close)
            standin.config(autologin=True, poll_hold=SETUP_HOLD)

            app = App(binary, workdir, display, address, standin, args.time_scale, args.app_env,
                      services=desktop | {standin.proc.pid})
            cleanup.callback(app.close)
            sandbox = "on" if webkit_sandbox_works() else "off (bubblewrap cannot run here)"
            print(f"app pid {app.pid} on Xvfb {display}, private session bus, "
                  f"NURISOL_TIME_SCALE={args.time_scale:g}, WebKit sandbox {sandbox}, "
                  f"stand-in TCP_NODELAY {'off' if args.standin_nagle else 'on'}")

            # Logged in and past the first answer, which only sets where news starts.
            first = wait_until(lambda: [e for e in standin.state()["events"]
                                        if e.get("kind") == "answer" and e.get("status") == 200],
                               60, "the app's first answered poll", alive=app.proc)
            wait_until(lambda: main_window_visible(display), 30, "the window", alive=app.proc)
            standin.config(poll_hold=IDLE_HOLD)
            # Hidden, not minimised: what closing the window does, and where news notifies.
            subprocess.run(["wmctrl", "-c", WINDOW_TITLE], env={"DISPLAY": display}, check=True)
            wait_until(lambda: not main_window_visible(display), 15, "the window to hide",
                       alive=app.proc)
            after = standin.state()["seq"]
            print(f"first poll answered {first[0]['t'] - app.started:.1f} s after launch; "
                  f"window hidden; "
                  f"{args.warmup} warm-up + {args.messages} messages, one at a time", flush=True)

            after = latency_run(args, app, standin, server, after, samples, lost)
            print(f"idle: {IDLE_SETTLE:.0f} s to settle, then {args.idle_seconds:g} s with no "
                  f"news (polls held {IDLE_HOLD} s)", flush=True)
            idle = idle_run(args, app, standin, after)
            report(samples, lost, idle, server)
            print_details(args, samples, idle)
            return 0 if not lost else 1
        except BenchError as e:
            print(f"delivery: {e}", file=sys.stderr)
            if samples and server is not None:
                report(samples, lost, idle, server)
            return 2
        except KeyboardInterrupt:
            print("\ninterrupted; cleaning up", file=sys.stderr)
            return 130


if __name__ == "__main__":
    sys.exit(main())
