"""What the stand-in remembers between requests: its settings, sessions, messages, calls,
read marks, queued faults and answers, scripts for pages to run, and the logs of what it saw."""

import collections
import secrets
import threading
import time

LOG_SIZE = 500
MAX_PAGE_ERRORS = 100

DEFAULT_CONFIG = {"autologin": False, "page_errors": 0, "bench_beacon": False,
                  "typing_probe": False, "poll_hold": 25, "ring_seconds": 30, "remote": False,
                  "slow_seconds": 46}
NUMBER = "number"  # int or float, but never a JSON boolean
CONFIG_TYPES = {"autologin": bool, "page_errors": int, "bench_beacon": bool,
                "typing_probe": bool, "poll_hold": NUMBER, "ring_seconds": NUMBER, "remote": bool,
                "slow_seconds": NUMBER}
CONFIG_RANGES = {"page_errors": (0, MAX_PAGE_ERRORS), "poll_hold": (0, 600),
                 "ring_seconds": (0, 24 * 3600), "slow_seconds": (0, 600)}

FIRST_SEQ = 1000
KEEP_MESSAGES = 500
KEEP_CALLS = 500
ROOMS = [("family", "가족"), ("work", "회사 동료"), ("club", "동호회")]


def is_number(value):
    # type() rather than isinstance(): JSON true must not pass as a number.
    return type(value) in (int, float)


def type_name(kind):
    return {bool: "a boolean", int: "an integer", str: "a string", NUMBER: "a number"}[kind]


class Service:
    """Everything the stand-in remembers between requests.

    One Condition guards it all: handlers that have to wait for something to
    change (a long-poll) can wait on it, and every change notifies it.
    """

    def __init__(self):
        self.cond = threading.Condition()
        self.config = dict(DEFAULT_CONFIG)
        self.sessions = set()
        self.events = collections.deque(maxlen=LOG_SIZE)
        self.requests = collections.deque(maxlen=LOG_SIZE)
        # Message ids and read-mark event numbers come from one sequence, as the
        # poll's "after" covers both.
        self.seq = FIRST_SEQ
        self.messages = collections.deque(maxlen=KEEP_MESSAGES)  # (event seq, record)
        self.reads = {}  # room -> (upto, event seq)
        self.call_seq = 0
        self.calls = collections.deque(maxlen=KEEP_CALLS)  # (monotonic start, record)
        self.pending = collections.deque()  # ("fault", name) or ("answer", value)
        # Counters for long runs, which outgrow the event log.
        self.polls = 0
        self.statuses = collections.Counter()  # answers sent, by HTTP status
        self.faults_served = collections.Counter()
        # Scripts for pages to run (remote mode): role -> [(id, code)]; results by id.
        self.scripts = {"main": collections.deque(), "popup": collections.deque()}
        self.script_seq = 0
        self.script_results = {}
        self.update_dir = None  # serves nurisol-linux.json and .zip from here
        self.update_fault = None  # "html": a page instead of the archive; "cut": half of it
        self.elsewhere_port = None  # the plain HTTP listener the "redirect" fault points to
        self.elsewhere = collections.deque(maxlen=LOG_SIZE)  # requests that reached it
        self.foreign_port = None  # the HTTPS listener of another origin, for embedded frames
        self.foreign = collections.deque(maxlen=LOG_SIZE)  # requests that reached it

    def queue_script(self, role, code):
        with self.cond:
            self.script_seq += 1
            self.scripts[role].append((self.script_seq, code))
            self.cond.notify_all()
            return self.script_seq

    def take_scripts(self, role):
        with self.cond:
            queue = self.scripts.get(role)
            if not queue:
                return []
            taken = [{"id": i, "code": code} for i, code in queue]
            queue.clear()
            return taken

    def script_result(self, script_id, result):
        with self.cond:
            self.script_results[script_id] = result
            self.cond.notify_all()

    def new_session(self):
        token = secrets.token_hex(16)
        with self.cond:
            self.sessions.add(token)
            self.cond.notify_all()
        return token

    def end_all_sessions(self):
        with self.cond:
            ended = len(self.sessions)
            self.sessions.clear()
            self.cond.notify_all()
            return ended

    def end_session(self, token):
        with self.cond:
            self.sessions.discard(token)
            self.cond.notify_all()

    def has_session(self, token):
        with self.cond:
            return token in self.sessions

    def settings(self):
        with self.cond:
            return dict(self.config)

    def configure(self, changes):
        """Merges changes into the config, all or nothing; ValueError names the first bad key."""
        if not isinstance(changes, dict):
            raise ValueError("config must be a JSON object")
        for key, value in changes.items():
            kind = CONFIG_TYPES.get(key)
            if kind is None:
                raise ValueError(f"unknown config key {key!r}")
            # type() rather than isinstance(): JSON true must not pass as an int.
            if not (is_number(value) if kind is NUMBER else type(value) is kind):
                raise ValueError(f"{key} must be {type_name(kind)}")
            low, high = CONFIG_RANGES.get(key, (None, None))
            # Written so that NaN, which json.loads accepts, fails too.
            if low is not None and not low <= value <= high:
                raise ValueError(f"{key} must be between {low} and {high}")
        with self.cond:
            self.config.update(changes)
            self.cond.notify_all()
            return dict(self.config)

    def log_request(self, method, path, query, cookie):
        with self.cond:
            self.requests.append({"method": method, "path": path, "query": query,
                                  "cookie": cookie, "t": time.time()})
            self.cond.notify_all()

    def record(self, event):
        with self.cond:
            self.events.append(event)
            self.cond.notify_all()

    def snapshot(self):
        with self.cond:
            return {"config": dict(self.config), "sessions": len(self.sessions),
                    "events": list(self.events), "requests": list(self.requests),
                    "seq": self.seq,
                    "messages": [record for _, record in self.messages],
                    "calls": [dict(record, ringing=self._ringing(start))
                              for start, record in self.calls],
                    "reads": {room: {"upto": upto, "seq": seq}
                              for room, (upto, seq) in self.reads.items()},
                    "pending": [value if kind == "fault" else "answer"
                                for kind, value in self.pending],
                    "elsewhere": {"port": self.elsewhere_port,
                                  "requests": list(self.elsewhere)},
                    "foreign": {"port": self.foreign_port, "requests": list(self.foreign)}}

    # Messages, calls and read marks. Records are never changed once stored, so
    # answers may share them outside the lock.

    def _store(self, record, keep_id=False):
        self.seq += 1
        if not keep_id:
            record["id"] = self.seq
        self.messages.append((self.seq, record))
        return record

    def post(self, record, keep_id=False):
        """Stores a message record; returns it with its id."""
        with self.cond:
            self._store(record, keep_id)
            self.cond.notify_all()
            return record

    def post_many(self, records, interval):
        """Stores records in order, interval seconds apart; returns their ids."""
        ids = []
        if interval <= 0:
            # All in one go, so a held poll sees the whole batch in one answer.
            with self.cond:
                ids = [self._store(r)["id"] for r in records]
                self.cond.notify_all()
            return ids
        for i, record in enumerate(records):
            if i:
                time.sleep(interval)
            ids.append(self.post(record)["id"])
        return ids

    def start_call(self, kind, cname, room, message):
        """Rings a call, with message (a record) posted first to stand for it;
        returns (call id, message id or 0)."""
        with self.cond:
            msg = self._store(message)["id"] if message is not None else 0
            self.call_seq += 1
            record = {"id": self.call_seq, "kind": kind, "cname": cname, "room": room,
                      "msg": msg}
            self.calls.append((time.monotonic(), record))
            self.cond.notify_all()
            return self.call_seq, msg

    def _ringing(self, start):
        # Against the current setting, so a test can end every ringing call at once.
        return time.monotonic() - start < self.config["ring_seconds"]

    def mark_read(self, room, upto):
        """Sets the room's read mark; returns the mark's event number."""
        with self.cond:
            self.seq += 1
            self.reads[room] = (upto, self.seq)
            self.cond.notify_all()
            return self.seq

    def mark_room_read(self, room):
        """Marks room read up to its newest message, as the page does when the
        room is opened; returns that message's id, or None for an empty room."""
        with self.cond:
            newest = next((r for _, r in reversed(self.messages) if r.get("room") == room),
                          None)
            if newest is None:
                return None
            upto = newest.get("id")
            if self.reads.get(room, (None,))[0] != upto:  # no event when nothing changed
                self.seq += 1
                self.reads[room] = (upto, self.seq)
                self.cond.notify_all()
            return upto

    def message_list(self):
        with self.cond:
            return {"msgs": [r for _, r in self.messages],
                    "rd": {room: upto for room, (upto, _) in self.reads.items()}}

    def queue(self, entries):
        with self.cond:
            self.pending.extend(entries)
            self.cond.notify_all()

    def _news(self, after, cseen):
        return {"max": self.seq,
                "msgs": [r for seq, r in self.messages if seq > after],
                "calls": [r for start, r in self.calls
                          if r["id"] > cseen and self._ringing(start)],
                "rd": {room: upto for room, (upto, seq) in self.reads.items() if seq > after}}

    def news(self, after, cseen):
        """The poll's answer as it stands, without waiting."""
        with self.cond:
            return self._news(after, cseen)

    def wait(self, token, after, cseen):
        """The long poll. Returns ("override", queued entry), ("login", None) when
        the session is not (or no longer) valid, or ("answer", news) as soon as
        there is news, else once poll_hold has passed."""
        start = time.monotonic()
        with self.cond:
            while True:
                if self.pending:
                    return "override", self.pending.popleft()
                if token not in self.sessions:
                    return "login", None
                news = self._news(after, cseen)
                if news["msgs"] or news["calls"] or news["rd"]:
                    return "answer", news
                # Against the current setting, so shortening it frees held polls.
                left = start + self.config["poll_hold"] - time.monotonic()
                if left <= 0:
                    return "answer", news
                self.cond.wait(left)

    def count_poll(self):
        with self.cond:
            self.polls += 1
            self.cond.notify_all()

    def count_sent(self, status):
        with self.cond:
            self.statuses[status] += 1
            self.cond.notify_all()

    def count_served(self, fault):
        with self.cond:
            self.faults_served[fault] += 1
            self.cond.notify_all()

    def poll_counts(self, reach, timeout):
        """The counters, once at least reach polls came in or timeout s passed."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while self.polls < reach and (left := deadline - time.monotonic()) > 0:
                self.cond.wait(left)
            return {"polls": self.polls, "statuses": dict(self.statuses),
                    "faults": dict(self.faults_served)}

    def reset(self):
        with self.cond:
            self.events.clear()
            self.requests.clear()
            self.elsewhere.clear()
            self.foreign.clear()
            self.cond.notify_all()
