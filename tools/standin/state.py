"""What the stand-in remembers between requests: its settings, sessions and the user each
belongs to, every user's mailbox (messages, calls, read marks, queued faults and answers,
scripts for pages to run), and the logs of what it saw."""

import collections
import secrets
import threading
import time

from user_mailbox import Mailbox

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

ROOMS = [("family", "가족"), ("work", "회사 동료"), ("club", "동호회")]


def is_number(value):
    # type() rather than isinstance(): JSON true must not pass as a number.
    return type(value) in (int, float)


def type_name(kind):
    return {bool: "a boolean", int: "an integer", str: "a string", NUMBER: "a number"}[kind]


MAX_USER_NAME = 64


class Service:
    """Everything the stand-in remembers between requests.

    One Condition guards it all: handlers that have to wait for something to
    change (a long-poll) can wait on it, and every change notifies it.

    Each session belongs to a user (the id it logged in with; "" for the default user).
    Which mailbox a session reads is decided on every request: the one named like its
    user if there is one, else the default mailbox. So logins stay on the default
    mailbox until a test names a user.
    """

    def __init__(self):
        self.cond = threading.Condition()
        self.config = dict(DEFAULT_CONFIG)
        self.sessions = {}  # token -> user name
        self.default = Mailbox()
        self.mailboxes = {"": self.default}  # user name -> Mailbox
        self.autologin_users = collections.deque()  # users the next autologins take, in order
        self.events = collections.deque(maxlen=LOG_SIZE)
        self.requests = collections.deque(maxlen=LOG_SIZE)
        # Counters for long runs, which outgrow the event log.
        self.polls = 0
        self.statuses = collections.Counter()  # answers sent, by HTTP status
        self.faults_served = collections.Counter()
        # Script ids are unique across mailboxes, so results are looked up by id alone.
        self.script_seq = 0
        self.script_results = {}
        self.update_dir = None  # serves nurisol-linux.json and .zip from here
        self.update_fault = None  # "html": a page instead of the archive; "cut": half of it
        self.elsewhere_port = None  # the plain HTTP listener the "redirect" fault points to
        self.elsewhere = collections.deque(maxlen=LOG_SIZE)  # requests that reached it
        self.foreign_port = None  # the HTTPS listener of another origin, for embedded frames
        self.foreign = collections.deque(maxlen=LOG_SIZE)  # requests that reached it

    # Users and their mailboxes. user=None (or "") means the default mailbox; a name that
    # has none yet gets one.

    def _box(self, user):
        if not user:
            return self.default
        return self.mailboxes.setdefault(user, Mailbox())

    def _session_box(self, token):
        return self.mailboxes.get(self.sessions.get(token), self.default)

    def add_user(self, name):
        """Gives name a mailbox of its own (once); returns the named users."""
        with self.cond:
            self._box(name)
            self.cond.notify_all()
            return self.user_names()

    def user_names(self):
        with self.cond:
            return sorted(name for name in self.mailboxes if name)

    def session_user(self, token):
        """The user the session belongs to, or None without a valid session."""
        with self.cond:
            return self.sessions.get(token)

    def queue_script(self, role, code, user=None):
        with self.cond:
            self.script_seq += 1
            self._box(user).scripts[role].append((self.script_seq, code))
            self.cond.notify_all()
            return self.script_seq

    def take_scripts(self, token, role):
        with self.cond:
            return self._session_box(token).take_scripts(role)

    def script_result(self, script_id, result):
        with self.cond:
            self.script_results[script_id] = result
            self.cond.notify_all()

    def new_session(self, user=""):
        # Random on every login: two sessions of one user still carry different cookies.
        token = secrets.token_hex(16)
        with self.cond:
            self.sessions[token] = user
            self.cond.notify_all()
        return token

    def queue_autologin(self, names):
        """Queues users for the next autologins; returns the queue."""
        with self.cond:
            for name in names:
                self._box(name)
            self.autologin_users.extend(names)
            self.cond.notify_all()
            return list(self.autologin_users)

    def autologin_session(self):
        """A session for an autologin: the next queued user's, else the default user's."""
        with self.cond:
            user = self.autologin_users.popleft() if self.autologin_users else ""
            return self.new_session(user)

    def end_sessions(self, user=None):
        """Ends every session, or only user's; returns how many ended."""
        with self.cond:
            ended = [t for t, u in self.sessions.items() if user is None or u == user]
            for token in ended:
                del self.sessions[token]
            self.cond.notify_all()
            return len(ended)

    def end_session(self, token):
        with self.cond:
            self.sessions.pop(token, None)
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

    def log_request(self, method, path, query, token, session_cookies=0):
        """Logs a request with the valid session token it carried (or None), its user, and
        how many session cookies it carried, valid or not."""
        with self.cond:
            self.requests.append({"method": method, "path": path, "query": query,
                                  "cookie": token is not None, "session": token,
                                  "session_cookies": session_cookies,
                                  "user": self.sessions.get(token), "t": time.time()})
            self.cond.notify_all()

    def record(self, event):
        with self.cond:
            self.events.append(event)
            self.cond.notify_all()

    def snapshot(self):
        with self.cond:
            users = {name: dict(box.snapshot(self._ringing),
                                sessions=sum(u == name for u in self.sessions.values()))
                     for name, box in self.mailboxes.items() if name}
            return {"config": dict(self.config), "sessions": len(self.sessions),
                    "events": list(self.events), "requests": list(self.requests),
                    **self.default.snapshot(self._ringing),
                    "users": users, "autologin_users": list(self.autologin_users),
                    "elsewhere": {"port": self.elsewhere_port,
                                  "requests": list(self.elsewhere)},
                    "foreign": {"port": self.foreign_port, "requests": list(self.foreign)}}

    # Messages, calls and read marks. Records are never changed once stored, so
    # answers may share them outside the lock.

    def post(self, record, keep_id=False, user=None):
        """Stores a message record; returns it with its id."""
        with self.cond:
            self._box(user).store(record, keep_id)
            self.cond.notify_all()
            return record

    def post_many(self, records, interval, user=None):
        """Stores records in order, interval seconds apart; returns their ids."""
        ids = []
        if interval <= 0:
            # All in one go, so a held poll sees the whole batch in one answer.
            with self.cond:
                box = self._box(user)
                ids = [box.store(r)["id"] for r in records]
                self.cond.notify_all()
            return ids
        for i, record in enumerate(records):
            if i:
                time.sleep(interval)
            ids.append(self.post(record, user=user)["id"])
        return ids

    def start_call(self, kind, cname, room, message, user=None):
        """Rings a call, with message (a record) posted first to stand for it;
        returns (call id, message id or 0)."""
        with self.cond:
            ids = self._box(user).start_call(kind, cname, room, message)
            self.cond.notify_all()
            return ids

    def _ringing(self, start):
        # Against the current setting, so a test can end every ringing call at once.
        return time.monotonic() - start < self.config["ring_seconds"]

    def mark_read(self, room, upto, user=None):
        """Sets the room's read mark; returns the mark's event number."""
        with self.cond:
            seq = self._box(user).mark_read(room, upto)
            self.cond.notify_all()
            return seq

    def mark_room_read(self, token, room):
        """Marks room read up to its newest message, as the page does when the
        room is opened; returns that message's id, or None for an empty room."""
        with self.cond:
            upto = self._session_box(token).mark_room_read(room)
            self.cond.notify_all()
            return upto

    def message_list(self, token):
        with self.cond:
            return self._session_box(token).message_list()

    def queue(self, entries, user=None):
        """Queues faults and answers for the user's polls; returns what is pending."""
        with self.cond:
            box = self._box(user)
            box.pending.extend(entries)
            self.cond.notify_all()
            return box.pending_names()

    def news(self, token, after, cseen):
        """The poll's answer as it stands, without waiting."""
        with self.cond:
            return self._session_box(token).news(after, cseen, self._ringing)

    def wait(self, token, after, cseen):
        """The long poll. Returns ("override", queued entry), ("login", None) when
        the session is not (or no longer) valid, or ("answer", news) as soon as
        there is news, else once poll_hold has passed."""
        start = time.monotonic()
        with self.cond:
            while True:
                box = self._session_box(token)
                if box.pending:
                    return "override", box.pending.popleft()
                if token not in self.sessions:
                    return "login", None
                news = box.news(after, cseen, self._ringing)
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
