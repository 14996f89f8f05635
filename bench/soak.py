#!/usr/bin/python3
"""A long run of 누리솔 Desktop with its window hidden: many thousand polls with
messages, calls and read marks, through every server fault its background
delivery must survive, checking that each message is notified exactly once and
watching its memory.

    /usr/bin/python3 bench/soak.py [--polls N] [--messages N] [--json PATH] [--verbose]

The app runs logged in on a private Xvfb with a window manager, against the
stand-in service (tools/standin/standin.py) answering polls after --poll-hold
seconds, and a private session bus on which the benchmark owns
org.freedesktop.Notifications (tests/harness/notifications.py) and records every
Notify and CloseNotification. Events are placed at fixed poll counts; faults
are the stand-in's (500 with a JSON or an HTML body, a truncated, a JSON array
or an empty body, a dropped connection, a 401, an answer held past the app's
45 s limit), every session ending until the page logs in again, and the
notification server restarting under a new bus owner. After each fault one
message must come through.

Reports, printed and as JSON (--json): lost and doubled messages, calls rung
once and withdrawn, read marks applied (CloseNotification for exactly the read
room's notifications), each fault recovered from and how long it took, and the
PSS of the app and its WebKit helpers sampled over the run: growth from poll
1,000 to the end, and the hidden state after the run against right after the
page loaded. With /usr/bin/chromium (tools/setup --bench), Chromium --app then
shows the same page in the same run, and the app's end-of-run PSS is compared.

Needs what bench/delivery.py needs. The app is build/누리솔.app/nurisol unless
NURISOL_APP names another. Run as root, so every helper's smaps_rollup reads.
"""

import json
import os
import re
import secrets
import sys
import time
from datetime import datetime, timezone
from pathlib import Path
from types import SimpleNamespace

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))  # the harness
from harness import ended  # noqa: E402
from harness.app import activate_action  # noqa: E402
from harness.benchmark import BenchError, World, parse, parser, run_benchmark  # noqa: E402
from harness.desktop import close_main_window  # noqa: E402
from harness.processes import descendants_named, process_table  # noqa: E402
from launch_memory import CHROMIUM, SETTLE, Bench, display_name, rollup  # noqa: E402
from soak_report import (MIB, check_delivery, delivery_ok, fault_summary, machine,  # noqa: E402
                         memory_summary, print_report)

ROOMS = ("family", "work", "club")
HTTP_FAULTS = ("500", "500_text", "truncated", "array", "down", "empty", "401")
FAULT_KINDS = HTTP_FAULTS + ("relogin", "slow", "notify_restart")
APP_POLL_LIMIT = 45      # s: the app's own limit for one poll; not scaled
RECOVERY_TIMEOUT = 30.0  # s for a fault to be over, beyond that limit for a slow one
QUIET_TIMEOUT = 30.0     # s for every posted message to be notified
CLOSE_TIMEOUT = 10.0
STALL_TIMEOUT = 60.0     # s without a single poll: the app stopped
AFTER_RUN_REST = 10.0    # s hidden and idle before the after-run memory sample
RESTART_GAP = 0.2        # s without a notification server
MARKER = re.compile(r"sk-[0-9a-f]{8}-[0-9a-z]+")


def schedule(args):
    """[(poll, kind, argument)], in order: what happens once the app's poll count
    (from the start of the run) reaches poll."""
    events = []

    def spread(items, kind, offset):
        items = list(items)
        for i, item in enumerate(items):
            events.append((int((i + offset) * args.polls / len(items)) + 1, kind, item))

    groups, left = [], args.messages
    while left > 0:  # mostly one at a time; every tenth post is five in one answer
        groups.append(min(left, 5 if len(groups) % 10 == 9 else 1))
        left -= groups[-1]
    spread(groups, "messages", 0.5)
    spread(range(args.calls), "call", 0.3)
    spread(range(args.reads), "read", 0.7)
    faults = []
    for r in range(args.fault_rounds):
        for kind in FAULT_KINDS:
            if kind == "slow" and r >= args.slow:
                continue
            # HTTP faults come one, two or three in a row: the back-off grows each time.
            faults.append((kind, 1 + r % 3 if kind in HTTP_FAULTS else 1))
    spread(faults, "fault", 0.45)
    order = {"messages": 0, "call": 1, "read": 2, "fault": 3}
    events.sort(key=lambda e: (e[0], order[e[1]]))
    return events


def tree_memory(app, known):
    """{"pss", "anon", "processes": {"name pid": [pss, anon]}} in bytes, over the app and
    every process it started. PSS is the measure compared; its anonymous and shared-memory
    part is given beside it because the whole moves whenever other programs on the machine
    map the same libraries, as other WebKit apps do."""
    table = process_table()
    processes = {}
    for pid in sorted(app.members(table, known)):
        values = rollup(pid)
        if values:
            processes[f"{display_name(table[pid])} {pid}"] = [
                values.get("Pss", 0), values.get("Pss_Anon", 0) + values.get("Pss_Shmem", 0)]
    return {"pss": sum(v[0] for v in processes.values()),
            "anon": sum(v[1] for v in processes.values()), "processes": processes}


class Soak:
    def __init__(self, args, app, world):
        self.args, self.app, self.world = args, app, world
        self.standin, self.server = world.standin, world.server
        self.token = secrets.token_hex(4)
        self.posted = {}   # marker -> (message id, room)
        self.order = []    # markers, as posted
        self.room_ids = {room: [] for room in ROOMS}
        self.calls, self.reads, self.faults, self.samples = [], [], [], []
        self.read_marks = []  # (room, upto, time.time() posted)
        self.by_marker = {}   # marker (None: no marker) -> [Notice]
        self._scanned = 0
        self._quiet = 0       # index into order: every earlier marker was notified
        self.base = 0
        self.counts = {"polls": 0, "statuses": {}, "faults": {}}
        self.started = time.monotonic()

    # --- bookkeeping of what the server got (call with server.cond held) -----

    def _scan(self):
        notices = self.server.notices
        for notice in notices[self._scanned:]:
            found = MARKER.search(notice.body)
            self.by_marker.setdefault(found[0] if found else None, []).append(notice)
        self._scanned = len(notices)

    def _all_notified(self):
        self._scan()
        while self._quiet < len(self.order) and self.order[self._quiet] in self.by_marker:
            self._quiet += 1
        return self._quiet == len(self.order)

    def quiesce(self):
        """Waits until every posted message was notified (or QUIET_TIMEOUT)."""
        return self.server.wait(self._all_notified, QUIET_TIMEOUT)

    def wait_notified(self, marker, timeout):
        def first():
            self._scan()
            return self.by_marker.get(marker, [None])[0]
        return self.server.wait(first, timeout)

    # --- polls and memory ------------------------------------------------------

    @property
    def polls(self):
        return self.counts["polls"] - self.base

    def wait_polls(self, target):
        """Until the run's poll count reaches target; BenchError if the app stops."""
        last_progress, last = time.monotonic(), self.counts["polls"]
        while self.polls < target:
            self.counts = self.standin.polls(self.base + target, 5)
            if self.app.proc.poll() is not None:
                raise BenchError(f"the app {ended(self.app.proc)} at poll {self.polls}:\n"
                                 f"    {self.app.tail()}")
            if self.counts["polls"] != last:
                last_progress, last = time.monotonic(), self.counts["polls"]
            elif time.monotonic() - last_progress > STALL_TIMEOUT:
                raise BenchError(f"no poll for {STALL_TIMEOUT:.0f} s at poll {self.polls}")

    def page_released(self):
        """The app has let its hidden page go: no web process of WebKit's below it."""
        return not descendants_named(self.app.pid, "WebKitWebProces")  # 15 characters kept

    def sample(self, label=None):
        entry = {"poll": self.polls, "t": round(time.monotonic() - self.started, 1),
                 "released": self.page_released(),
                 **tree_memory(self.app, self.world.services())}
        if label:
            entry["label"] = label
        self.samples.append(entry)
        return entry

    # --- events ----------------------------------------------------------------

    def post(self, room, count=1):
        """Posts count messages to room at once; returns the last one's marker."""
        n = len(self.order)
        if count == 1:
            markers = [f"sk-{self.token}-{n}"]
            ids = [self.standin.message(room=room, name="벤치", text=f"메시지 {n} {markers[0]}")]
        else:
            ids = self.standin.messages(count, room=room, name="벤치",
                                        text=f"묶음 sk-{self.token}-b{n}n{{n}}")
            markers = [f"sk-{self.token}-b{n}n{i}" for i in range(1, count + 1)]
        for marker, mid in zip(markers, ids):
            self.posted[marker] = (mid, room)
            self.order.append(marker)
            self.room_ids[room].append(mid)
        return markers[-1]

    def ring(self, k):
        cname = f"통화{k}-{self.token}"
        record = self.standin.call(kind=("voice", "video")[k % 2], cname=cname,
                                   room=ROOMS[k % 3], with_message=k % 2 == 0)
        self.calls.append({"id": record["id"], "cname": cname, "msg": record["msg"]})

    def read_mark(self, k):
        """Marks a room read, everything or its older half, and checks that exactly
        its notifications up to there are withdrawn."""
        room = ROOMS[k % 3]
        self.quiesce()
        ids = self.room_ids[room]
        if not ids:
            return
        upto = ids[-1] if k % 2 == 0 else ids[len(ids) // 2]
        server = self.server
        with server.cond:
            self._scan()
            expected = {(n.gen, n.nid) for n in server.open_notices(server.gen)
                        if self._covered(n, room, upto)}
        t0 = time.time()
        self.read_marks.append((room, upto, t0))
        self.standin.read(room, upto)
        server.wait(lambda: not any(server.is_open(*key) for key in expected), CLOSE_TIMEOUT)
        missing = sorted(nid for gen, nid in expected if server.is_open(gen, nid))
        self.reads.append({"room": room, "upto": upto, "expected": len(expected),
                           "missing": missing, "at_poll": self.polls})

    def _message_of(self, notice):
        """(message id, room) of a message's notification, else None."""
        found = MARKER.search(notice.body)
        return self.posted.get(found[0]) if found else None

    def _covered(self, notice, room, upto):
        message = self._message_of(notice)
        return message is not None and message[1] == room and message[0] <= upto

    def fault(self, kind, repeat):
        before = self.standin.polls()
        t0 = time.time()
        detail = {}
        if kind in HTTP_FAULTS or kind == "slow":
            self.standin.faults(*[kind] * repeat)
        elif kind == "relogin":
            detail["sessions_ended"] = self.standin.end_sessions()
        elif kind == "notify_restart":
            self.quiesce()  # nothing in flight while no server is there
            gen = self.server.restart(RESTART_GAP)
            detail["capabilities_asked"] = bool(self.server.wait(
                lambda: any(g == gen for _, g in self.server.capability_queries), 10))
        room = ROOMS[len(self.faults) % 3]
        reopened = kind == "relogin" and self.page_released()
        # Posted while the window is shown, a message is the user's to read, not notified: where
        # the page was let go it comes once the window is closed again.
        marker = None if reopened else self.post(room)
        if kind == "relogin":
            detail["refused"] = self._wait_refusals(before, 2)
            detail["reopened"] = reopened
            if reopened:
                # The user opens the window, the page comes back and signs in anew, and the
                # user closes the window again.
                answered = self.standin.polls()["statuses"].get("200", 0)
                activate_action(self.world.address, "show-main")
                detail["signed_in"] = self._wait_answered(answered)
                close_main_window(self.world.display, alive=self.app.proc)
                marker = self.post(room)
            else:
                activate_action(self.world.address, "reload")  # the page signs in anew
        limit = RECOVERY_TIMEOUT + (APP_POLL_LIMIT + self.args.slow_seconds if kind == "slow"
                                    else 0)
        notice = self.wait_notified(marker, limit)
        after = self.standin.polls()
        if kind in HTTP_FAULTS or kind == "slow":
            detail["served"] = after["faults"].get(kind, 0) - before["faults"].get(kind, 0)
        recovered = notice is not None and self.app.proc.poll() is None
        self.faults.append({"kind": kind, "repeat": repeat, "recovered": recovered,
                            "seconds": round(notice.t - t0, 3) if notice else None,
                            "at_poll": self.polls, **detail})
        if self.args.verbose or not recovered:
            print(f"  fault {kind} x{repeat} at poll {self.polls}: "
                  + (f"recovered in {notice.t - t0:.2f} s" if recovered else "NOT RECOVERED")
                  + "".join(f", {k} {v}" for k, v in detail.items()), flush=True)

    def _wait_answered(self, answered, timeout=60):
        """Whether a poll was answered 200 after `answered` such answers (within timeout s)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            now = self.standin.polls(self.standin.polls()["polls"] + 1, 2)
            if now["statuses"].get("200", 0) > answered:
                return True
        return False

    def _wait_refusals(self, before, count):
        """How many polls were refused with 401 since before, once count were (or 30 s)."""
        base = before["statuses"].get("401", 0)
        deadline = time.monotonic() + 30
        refused = 0
        while time.monotonic() < deadline:
            now = self.standin.polls(self.standin.polls()["polls"] + 1, 2)
            refused = now["statuses"].get("401", 0) - base
            if refused >= count:
                break
        return refused

    def drive(self, events):
        self.counts = self.standin.polls()
        self.base = self.counts["polls"]
        self.base_counts = self.counts
        self.sample("start of run")
        next_sample, next_report = self.args.sample_every, self.args.polls // 10
        for poll, kind, arg in events:
            self.wait_polls(poll)
            if kind == "messages":
                self.post(ROOMS[len(self.order) % 3], arg)
            elif kind == "call":
                self.ring(arg)
            elif kind == "read":
                self.read_mark(arg)
            else:
                self.fault(*arg)
            if self.polls >= next_sample:
                self.sample()
                next_sample = (self.polls // self.args.sample_every + 1) * self.args.sample_every
            if self.polls >= next_report:
                self.progress()
                next_report += max(1, self.args.polls // 10)
        self.wait_polls(self.args.polls)
        self.quiesce()
        self.sample("end of run")
        self.progress()

    def progress(self):
        print(f"  poll {self.polls:>6}/{self.args.polls}  messages {len(self.order):>5}  "
              f"faults {len(self.faults):>3}  PSS {self.samples[-1]['pss'] / MIB:6.1f} MiB  "
              f"anon {self.samples[-1]['anon'] / MIB:6.1f} MiB  "
              f"{time.monotonic() - self.started:6.0f} s", flush=True)


# --- Chromium -----------------------------------------------------------------

def chromium_pss(args, world, binary):
    """Chromium --app showing the same page, measured as launch_memory.py does."""
    world.standin.config(bench_beacon=True)
    bench = Bench(SimpleNamespace(app_env=[], floor_env=[], chromium_env=[], keep=args.keep),
                  world.workdir, world.display, world.standin, binary)
    me = os.getpid()
    # Everything already running here is ours, not Chromium's.
    bench.known_children = {pid for pid, p in process_table().items() if p.ppid == me}
    run = bench.run("chromium", 1)
    if run.error:
        return {"error": run.error}
    return {"pss": run.pss, "anon": run.anon, "processes": len(run.rows),
            "session_bus_pss": run.bus_pss}


# --- main ---------------------------------------------------------------------

def parse_args():
    options = parser(__doc__, 0.01, "NURISOL_TIME_SCALE (0.01): back-off 30 ms a failure, "
                                    "login pause 0.3 s")
    add = options.add_argument
    add("--polls", type=int, default=10000, help="polls in the run (10000)")
    add("--messages", type=int, default=1000, help="messages, spread over the run (1000)")
    add("--calls", type=int, default=20, help="calls (20)")
    add("--reads", type=int, default=50, help="read marks (50)")
    add("--fault-rounds", type=int, default=3, help="rounds of every fault (3)")
    add("--slow", type=int, default=2,
        help="rounds that include the answer held past the app's 45 s limit (2)")
    add("--slow-seconds", type=float, default=46, help="how long that answer is held (46)")
    add("--poll-hold", type=float, default=0.05,
        help="s the stand-in holds a poll with no news (0.05)")
    add("--sample-every", type=int, default=100, help="polls between memory samples (100)")
    add("--json", default="soak-report.json", help="where the report goes (soak-report.json)")
    add("--no-chromium", action="store_true", help="skip the Chromium comparison")
    add("--verbose", action="store_true", help="a line per fault")
    args = parse(options)
    if min(args.polls, args.sample_every) < 1 or min(args.messages, args.calls, args.reads,
                                                      args.fault_rounds, args.slow) < 0:
        options.error("counts must not be negative, --polls and --sample-every at least 1")
    if not (0 <= args.poll_hold <= 600 and 0 <= args.slow_seconds <= 600):
        options.error("--poll-hold and --slow-seconds between 0 and 600")
    return args


def soak_run(args, world, app):
    standin = world.standin
    time.sleep(SETTLE)
    loaded = tree_memory(app, world.services())
    close_main_window(world.display, alive=app.proc)
    standin.config(poll_hold=args.poll_hold, slow_seconds=args.slow_seconds)
    time.sleep(SETTLE)
    hidden_start = tree_memory(app, world.services())
    events = schedule(args)
    print(f"PSS page loaded: {loaded['pss'] / MIB:.1f} MiB; window hidden: "
          f"{hidden_start['pss'] / MIB:.1f} MiB; {len(events)} events over {args.polls} polls",
          flush=True)
    soak = Soak(args, app, world)
    t0 = time.monotonic()
    soak.drive(events)
    seconds = time.monotonic() - t0
    standin.config(poll_hold=25)  # idle as the service would be
    time.sleep(AFTER_RUN_REST)
    hidden_after = {**tree_memory(app, world.services()), "released": soak.page_released()}
    messages, calls, reads = check_delivery(soak)
    counts = standin.polls()

    def since_start(key):
        before = soak.base_counts[key]
        return {k: v - before.get(k, 0) for k, v in counts[key].items()
                if v - before.get(k, 0)}
    return soak, {
        "messages": messages, "calls": calls, "reads": reads, "read_marks": soak.reads,
        "faults": fault_summary(soak.faults), "fault_log": soak.faults,
        "polls": {"run": soak.polls, "seconds": round(seconds, 1),
                  "statuses": since_start("statuses"), "faults_served": since_start("faults")},
        "memory": memory_summary(args, soak.samples, loaded, hidden_start, hidden_after),
        "samples": soak.samples}


def measure(args, cleanup, workdir, binary):
    world = World(cleanup, workdir, notifications=True, autologin=True, bench_beacon=True,
                  poll_hold=1)
    app = world.start_app(binary, args)
    print(f"app pid {app.pid} on Xvfb {world.display}, "
          f"NURISOL_TIME_SCALE={args.time_scale:g}, polls held {args.poll_hold:g} s",
          flush=True)
    soak, result = soak_run(args, world, app)
    if not args.no_chromium and CHROMIUM.is_file():
        print("Chromium --app on the same page ...", flush=True)
        result["chromium"] = chromium_pss(args, world, binary)
    result.update(date=datetime.now(timezone.utc).isoformat(timespec="seconds"),
                  machine=machine(), options=vars(args))
    print_report(result)
    Path(args.json).write_text(json.dumps(result, ensure_ascii=False, indent=1))
    print(f"report: {Path(args.json).resolve()}")
    return 0 if delivery_ok(result) else 1


def main():
    args = parse_args()
    return run_benchmark("soak", args, measure)


if __name__ == "__main__":
    sys.exit(main())
