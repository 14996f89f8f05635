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

import contextlib
import math
import os
import re
import secrets
import statistics
import sys
import time
from pathlib import Path
from urllib.parse import parse_qs

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))  # the harness
from harness import ended, wait_until  # noqa: E402
from harness.benchmark import BenchError, World, parse, parser, run_benchmark  # noqa: E402
from harness.app import webkit_sandbox_works  # noqa: E402
from harness.desktop import close_main_window  # noqa: E402
from harness.processes import process_table  # noqa: E402

SETUP_HOLD = 1          # s: the first, empty answer comes quickly
IDLE_HOLD = 25          # s: the stand-in's default hold, as the service would do
IDLE_SETTLE = 5.0       # s between the last notification and the idle measurement
NOTIFY_TIMEOUT = 10.0
GIVE_UP_AFTER = 3       # messages in a row without a notification
TARGET_MEDIAN_MS = 20
TARGET_P99_MS = 100
TARGET_IDLE_PERCENT = 0.5
TICK = os.sysconf("SC_CLK_TCK")


# --- what the notification server got ---------------------------------------

MARKER = re.compile(r"nb-[0-9a-f]{8}-\d+")


class Arrivals:
    """When the Notify carrying each message's marker reached the notification server
    (harness/notifications.py: time.time() on arrival), and what else came."""

    def __init__(self, server):
        self.server = server
        self._seen = 0
        self._by_marker = {}
        self.unmatched = []
        self.repeated = []

    def _scan(self):  # under server.cond
        for notice in self.server.notices[self._seen:]:
            found = MARKER.search(notice.body)
            if not found:
                self.unmatched.append((notice.t, notice.summary, notice.body))
            elif found[0] in self._by_marker:
                self.repeated.append(found[0])
            else:
                self._by_marker[found[0]] = notice.t
        self._seen = len(self.server.notices)

    def wait_for(self, marker, timeout):
        """time.time() at which the Notify carrying marker arrived, or None."""
        def arrived():
            self._scan()
            return marker in self._by_marker
        self.server.wait(arrived, timeout)
        with self.server.cond:
            return self._by_marker.get(marker)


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


def latency_run(args, app, standin, arrivals, after, samples, lost):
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
        notified = arrivals.wait_for(marker, NOTIFY_TIMEOUT)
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


def idle_run(args, app, standin, after, known):
    wait_until(lambda: poll_waiting(standin.state(), after), 60, "the app's next poll",
               alive=app.proc)
    time.sleep(IDLE_SETTLE)
    standin.reset()
    threads_before = thread_ticks(app.pid)
    before = process_table()
    pids_before = app.members(before, known)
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
    pids_after = app.members(after_table, known)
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


def report(samples, lost, idle, arrivals):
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
    if arrivals.repeated:
        odd.append(f"{len(arrivals.repeated)} message(s) notified twice")
    if arrivals.unmatched:
        odd.append(f"{len(arrivals.unmatched)} Notify call(s) for something else: "
                   f"{[(s, b) for _, s, b in arrivals.unmatched[:3]]}")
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

def parse_args():
    options = parser(__doc__, 0.05, "NURISOL_TIME_SCALE for the app (0.05): shortens its fixed "
                                    "pauses, such as the 30 s one before it polls again while "
                                    "not yet logged in; nothing on the measured path waits on "
                                    "them")
    options.add_argument("--messages", type=int, default=200,
                         help="measured messages, sent one at a time (200)")
    options.add_argument("--warmup", type=int, default=5, help="unmeasured messages first (5)")
    options.add_argument("--idle-seconds", type=float, default=60,
                         help="length of the idle CPU measurement (60)")
    options.add_argument("--standin-nagle", action="store_true",
                         help="leave Nagle's algorithm on in the stand-in: each answer's body "
                              "then waits ~40 ms for the app's delayed ACK (see README)")
    options.add_argument("--verbose", action="store_true",
                         help="one line per message, and every process of the idle tree")
    args = parse(options)
    if args.messages < 1 or args.warmup < 0 or args.idle_seconds <= 0:
        options.error("--messages must be at least 1, --warmup not negative, "
                      "--idle-seconds positive")
    return args


def measure(args, cleanup, workdir, binary):
    world = World(cleanup, workdir, notifications=True, nagle=args.standin_nagle,
                  autologin=True, poll_hold=SETUP_HOLD)
    standin, arrivals = world.standin, Arrivals(world.server)
    app = world.launch(binary, workdir, args.time_scale, args.app_env)
    print(f"app pid {app.pid} on Xvfb {world.display}, private session bus, "
          f"NURISOL_TIME_SCALE={args.time_scale:g}, WebKit sandbox "
          f"{'on' if webkit_sandbox_works() else 'off (bubblewrap cannot run here)'}, "
          f"stand-in TCP_NODELAY {'off' if args.standin_nagle else 'on'}")

    # Logged in and past the first answer, which only sets where news starts.
    first = wait_until(lambda: [e for e in standin.state()["events"]
                                if e.get("kind") == "answer" and e.get("status") == 200],
                       60, "the app's first answered poll", alive=app.proc)
    world.wait_shown(app, page_loaded=False)
    standin.config(poll_hold=IDLE_HOLD)
    # Hidden, not minimised: what closing the window does, and where news notifies.
    close_main_window(world.display, alive=app.proc)
    after = standin.state()["seq"]
    print(f"first poll answered {first[0]['t'] - app.started:.1f} s after launch; "
          f"window hidden; "
          f"{args.warmup} warm-up + {args.messages} messages, one at a time", flush=True)

    samples, lost = [], []
    try:
        after = latency_run(args, app, standin, arrivals, after, samples, lost)
    except BenchError:
        if samples:
            report(samples, lost, None, arrivals)
        raise
    print(f"idle: {IDLE_SETTLE:.0f} s to settle, then {args.idle_seconds:g} s with no "
          f"news (polls held {IDLE_HOLD} s)", flush=True)
    idle = idle_run(args, app, standin, after, world.services())
    report(samples, lost, idle, arrivals)
    print_details(args, samples, idle)
    return 0 if not lost else 1


def main():
    args = parse_args()
    return run_benchmark("delivery", args, measure)


if __name__ == "__main__":
    sys.exit(main())
