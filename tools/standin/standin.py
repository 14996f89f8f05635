#!/usr/bin/python3
"""Stand-in for the 누리솔 web service, used by 누리솔 Desktop's end-to-end tests.

It serves just enough of the service over HTTPS for the app to log in, show the
chat page, deliver in the background and be measured: a login page, a chat page
with three rooms and a message box that sends on Enter, the long-poll API the
app's background delivery reads, and a control interface under /_control/
through which tests post messages, calls and read marks, queue faults, and read
back what it saw. Standard library only, so it runs wherever tests run.

The long poll, GET /talk/api.php?a=wait&after=A&cseen=C with the session cookie:

    {"max": seq, "msgs": [...], "calls": [...], "rd": {"room": upto}}

msgs are the messages with id > A, rd the read marks made after event A (marks
take their event number from the same sequence as message ids), calls the calls
with id > C that still ring. With nothing to say, it holds up to poll_hold
seconds first. Every answered poll is logged as an event
{"kind": "answer", "t", "msg_ids", "call_ids", "status", ...} with t taken just
before the body goes out, so a benchmark can time delivery from there.

Control (loopback only; JSON in, JSON out, 400 {"error"} on bad input):

    POST /_control/message   {"room", "name", "text", "ding"}  -> {"id"}
                             {"record": {...}}  any object, stored verbatim but for
                             "id" (the new seq unless "keep_id": true)  -> {"id"}
    POST /_control/messages  {"count", "room", "name", "text" ("{n}" = 1..count),
                              "ding", "interval_ms"}  -> {"ids"}, once all are posted
    POST /_control/call      {"kind", "cname", "room", "with_message"}  -> {"id", "msg"}
    POST /_control/read      {"room", "upto"}  -> {"seq"}
    POST /_control/faults    {"queue": ["500", "500_text", "array", "truncated", "401",
                                        "down", "empty", "slow", "redirect",
                                        "redirect_same"]}
    POST /_control/answer    {"answer": any JSON}  -> the next poll gets exactly that
    POST /_control/config    {"autologin", "page_errors", "bench_beacon", "typing_probe",
                              "poll_hold", "ring_seconds", "slow_seconds"}
    POST /_control/end_sessions  {}  -> {"ended"}: every session ends, as on a
                             password change; the next page load or login starts anew
    GET  /_control/state     config, sessions, events, requests, seq, messages,
                             calls, reads, pending, elsewhere
    GET  /_control/polls?reach=N&timeout=S   {"polls", "statuses", "faults"}: polls
                             received so far, answers sent by status, and faults (and
                             verbatim answers, as "answer") taken by name; waits (up to
                             S <= 60 s) until N polls came in
    POST /_control/reset     clears the event and request logs only (elsewhere's too)

Benchmarks: with bench_beacon the page posts /_bench/loaded on window.onload (an event
{"kind": "loaded", "t", "ua"}); with typing_probe it carries a focused text field that posts
when keys reached it to /_bench/keys, every 200 ms (an event {"kind": "keys", "t",
"times": [ms since the epoch, the page's clock], "focused"}).

Faults and answers queue up together, in the order posted; each poll takes the
next one in place of its normal answer, and a poll being held takes one as soon
as it is queued. "500" carries a JSON body, "500_text" an HTML error page as a
proxy in front of the service would send; "slow" answers normally, but only
after slow_seconds (46 by default: just past the app's 45 s limit for a poll).
A poll_hold of 0 answers every poll at once, for runs of many thousand polls.

The "redirect" fault answers the poll with a 302 to the same path and query on
"elsewhere": a second listener, plain HTTP on another host name (127.0.0.1) and
port, that answers 404 to everything. State lists what reached it as
{"port", "requests": [{"path", "query", "cookie" (the raw header or null), "t"}]},
so a test can tell whether a session cookie went there. "redirect_same" answers with a 302
to the same poll on the service itself, "&hop=1" added: a redirect that stays in the origin.

"foreign": a third listener, HTTPS with the same certificate on another port of the
same host name, so an origin of its own that the app's trust still covers: the page
of another site that a chat page embeds. GET /frame is a page whose link (#next) to
/frame/next fills it, so a click anywhere in the frame follows it; every path answers a small
page, which runs the script given as "run" in the query, if any; state lists what reached it
as
{"port", "requests": [{"path", "query", "t"}]}.

Attachments (/talk/files/...) with "cut=1" in the query are cut off halfway, as a
dropped connection would leave them.

    standin.py [--port N] [--state-dir DIR] [--host HOST] [--verbose]

Prints one line when it listens:

    READY https://localhost:PORT CERT=/abs/path/cert.pem
"""

import argparse
import collections
import http.cookies
import http.server
import ipaddress
import json
import os
import re
import secrets
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from html import escape
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

COOKIE_NAME = "nsess"
SESSION_MAX_AGE = 30 * 24 * 3600  # the app keeps only cookies that carry an expiry
LOG_SIZE = 500
MAX_BODY = 64 * 1024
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
MAX_BULK = 10000
CALL_TEXT = {"voice": "📞 보이스톡", "video": "📹 페이스톡"}
FAULTS = {"500", "500_text", "array", "truncated", "401", "down", "empty", "slow", "redirect",
          "redirect_same"}
MAX_POLLS_WAIT = 60  # s: longest a /_control/polls caller may wait

USER_NAME = "홍길동"
ROOMS = [("family", "가족"), ("work", "회사 동료"), ("club", "동호회")]
RECENT_ON_PAGE = 50


def is_number(value):
    # type() rather than isinstance(): JSON true must not pass as a number.
    return type(value) in (int, float)


def type_name(kind):
    return {bool: "a boolean", int: "an integer", str: "a string", NUMBER: "a number"}[kind]


# --- state --------------------------------------------------------------------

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


# --- requests, responses, routes ----------------------------------------------

class Request:
    """What a route gets: the parsed request and the shared Service."""

    def __init__(self, service, method, path, query, headers, body, session):
        self.service = service
        self.method = method
        self.path = path
        self.query = query
        self.headers = headers
        self.body = body
        self.session = session  # a valid session token, or None


class Response:
    def __init__(self, status, body=b"", content_type=None, headers=()):
        self.status = status
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.headers = list(headers)
        if content_type:
            self.headers.append(("Content-Type", content_type))
        self.drop = False  # hang up without answering at all
        self.cut_after = None  # hang up after this many body bytes
        self.on_sent = None  # called with time.time() taken just before the body went out


def html(text, headers=()):
    # Pages change with the config between loads; never let the app cache them.
    return Response(200, text, "text/html; charset=utf-8",
                    [("Cache-Control", "no-store"), *headers])


JSON_TYPE = "application/json; charset=utf-8"


def json_response(obj, status=200):
    return Response(status, json.dumps(obj, ensure_ascii=False), JSON_TYPE)


def dropped():
    response = Response(0)
    response.drop = True
    return response


def redirect(location, status=303, headers=()):
    return Response(status, headers=[("Location", location), *headers])


def text(status, message):
    return Response(status, message + "\n", "text/plain; charset=utf-8")


ROUTES = {}  # path -> {method: handler}


def route(method, *paths):
    def add(handler):
        for path in paths:
            ROUTES.setdefault(path, {})[method] = handler
        return handler
    return add


def session_cookie(token):
    return ("Set-Cookie", f"{COOKIE_NAME}={token}; Path=/; Max-Age={SESSION_MAX_AGE}; "
                          "Secure; HttpOnly; SameSite=Lax")


def expired_cookie():
    return ("Set-Cookie", f"{COOKIE_NAME}=; Path=/; Max-Age=0; Secure; HttpOnly; SameSite=Lax")


@route("GET", "/")
def root(req):
    return redirect("/talk/", 302)


@route("GET", "/login")
def login_form(req):
    return html(login_page())


@route("POST", "/login")
def login(req):
    # Any id logs in: the stand-in checks the app, not passwords.
    return redirect("/talk/", headers=[session_cookie(req.service.new_session())])


@route("GET", "/logout")
def logout(req):
    if req.session:
        req.service.end_session(req.session)
    return redirect("/talk/", headers=[expired_cookie()])


@route("GET", "/talk/", "/talk/index.html")
def talk(req):
    config = req.service.settings()
    headers = []
    logged_in = req.session is not None
    if not logged_in and config["autologin"]:
        headers.append(session_cookie(req.service.new_session()))
        logged_in = True
    # The app opens ?call=N&acc=1 when the user accepts a call from a notification.
    call = req.query.get("call", [None])[0] if req.query.get("acc") == ["1"] else None
    messages = req.service.message_list()["msgs"] if logged_in else []
    return html(talk_page(logged_in, config, messages, call), headers)


# --- the API the app and the page use -----------------------------------------

def login_required():
    return json_response({"error": "login"}, 401)


def query_int(req, name):
    """The single decimal value of a query parameter, or None."""
    values = req.query.get(name, [])
    if len(values) != 1 or not re.fullmatch(r"-?[0-9]{1,18}", values[0]):
        return None
    return int(values[0])


@route("GET", "/talk/api.php")
def api_get(req):
    action = req.query.get("a")
    if action == ["wait"]:
        return api_wait(req)
    if action == ["list"]:
        if not req.session:
            return login_required()
        return json_response(req.service.message_list())
    if action == ["where"]:
        # The page reports its address (fragment included) so tests can see where it is.
        return json_response({"ok": True})
    if action == ["js"]:
        return json_response({"scripts": req.service.take_scripts(req.query.get("role", [""])[0])})
    return json_response({"error": "unknown action"}, 400)


@route("POST", "/talk/api.php")
def api_post(req):
    if req.query.get("a") == ["js_result"]:
        try:
            result = read_json(req)
            req.service.script_result(int(result["id"]), result)
        except (ValueError, KeyError, TypeError):
            return json_response({"error": "bad result"}, 400)
        return json_response({"ok": True})
    if req.query.get("a") != ["read"]:
        return json_response({"error": "unknown action"}, 400)
    if not req.session:
        return login_required()
    room = req.query.get("room", [""])[0]
    return json_response({"upto": req.service.mark_room_read(room)})


def api_wait(req):
    service = req.service
    service.count_poll()
    after, cseen = query_int(req, "after"), query_int(req, "cseen")
    if after is None or cseen is None:
        # Strict on purpose: the app always sends both, as plain decimals.
        if not req.session:
            return answered(service, login_required(), after, cseen)
        return answered(service, json_response({"error": "after and cseen must be integers"},
                                               400), after, cseen)
    outcome, value = service.wait(req.session, after, cseen)
    if outcome == "override":
        return overridden(service, *value, after, cseen)
    if outcome == "login":
        return answered(service, login_required(), after, cseen)
    return answered(service, json_response(value), after, cseen, value)


def answered(service, response, after, cseen, news=None):
    news = news or {}
    msg_ids = [r.get("id") for r in news.get("msgs", ())]
    call_ids = [r.get("id") for r in news.get("calls", ())]
    rooms = sorted(news.get("rd", ()))

    def sent(t):
        service.record({"kind": "answer", "t": t, "status": response.status,
                        "msg_ids": msg_ids, "call_ids": call_ids, "rd": rooms,
                        "after": after, "cseen": cseen})
        service.count_sent(response.status)
    response.on_sent = sent
    return response


def overridden(service, kind, value, after, cseen):
    """The queued fault (or verbatim answer) value, in place of the poll's answer."""
    name = value if kind == "fault" else "answer"
    # Counted when taken: a slow answer's client may be gone by the time it is written.
    service.count_served(name)
    if kind == "answer":
        response = json_response(value)
    elif name == "500":
        response = json_response({"error": "boom"}, 500)
    elif name == "500_text":
        response = html(page("500 Internal Server Error", "<h1>Internal Server Error</h1>"))
        response.status = 500
    elif name == "slow":
        time.sleep(service.settings()["slow_seconds"])
        news = service.news(after, cseen)
        response = json_response(news)
    elif name == "401":
        response = login_required()
    elif name == "array":
        response = json_response([])
    elif name == "empty":
        response = Response(200, b"", JSON_TYPE)
    elif name == "redirect":
        # Another scheme, host name and port: a cookie sent there has left the service.
        target = f"http://127.0.0.1:{service.elsewhere_port}/talk/api.php?a=wait&after={after}"
        response = redirect(f"{target}&cseen={cseen}", 302)
    elif name == "redirect_same":
        response = redirect(f"/talk/api.php?a=wait&after={after}&cseen={cseen}&hop=1", 302)
    elif name == "truncated":
        # A real answer cut at a character boundary, so it fails as JSON, not as UTF-8.
        full = json.dumps(service.news(after, cseen), ensure_ascii=False)
        response = Response(200, full[:len(full) // 2], JSON_TYPE)
    else:  # "down"
        service.record({"kind": "fault", "fault": name, "t": time.time(), "status": None})
        return dropped()

    def sent(t):
        service.record({"kind": "fault", "fault": name, "t": t, "status": response.status})
        service.count_sent(response.status)
    response.on_sent = sent
    return response


@route("POST", "/_bench/keys")
def bench_keys(req):
    try:
        body = read_json(req)
        times, focused = body["t"], body["focused"]
    except (ValueError, KeyError, TypeError):
        return json_response({"error": "expected {\"t\": [ms...], \"focused\": bool}"}, 400)
    req.service.record({"kind": "keys", "t": time.time(), "times": times, "focused": focused})
    return Response(204)


@route("POST", "/_bench/loaded")
def bench_loaded(req):
    req.service.record({"kind": "loaded", "t": time.time(),
                        "ua": req.headers.get("User-Agent", "")})
    return Response(204)


def read_json(req):
    try:
        return json.loads(req.body.decode("utf-8"))
    except ValueError as e:  # covers bad UTF-8 as well as bad JSON
        raise ValueError(f"body is not JSON: {e}") from None


@route("POST", "/_control/config")
def control_config(req):
    try:
        return json_response(req.service.configure(read_json(req)))
    except ValueError as e:
        return json_response({"error": str(e)}, 400)


@route("GET", "/_control/polls")
def control_polls(req):
    try:
        reach = int(req.query.get("reach", ["0"])[0])
        timeout = float(req.query.get("timeout", ["0"])[0])
    except ValueError:
        return json_response({"error": "reach must be an integer, timeout a number"}, 400)
    if not 0 <= timeout <= MAX_POLLS_WAIT:  # NaN fails too
        return json_response({"error": f"timeout must be between 0 and {MAX_POLLS_WAIT}"}, 400)
    return json_response(req.service.poll_counts(reach, timeout))


@route("GET", "/_control/state")
def control_state(req):
    return json_response(req.service.snapshot())


@route("POST", "/_control/reset")
def control_reset(req):
    req.service.reset()
    return json_response({"ok": True})


class BadRequest(ValueError):
    pass


def control(handler):
    """Control routes get the body as a JSON object; BadRequest becomes a 400."""
    def wrapped(req):
        try:
            body = read_json(req)
            if not isinstance(body, dict):
                raise BadRequest("body must be a JSON object")
            return json_response(handler(req.service, body))
        except ValueError as e:
            return json_response({"error": str(e)}, 400)
    return wrapped


def take(body, key, kind, default=None):
    """body[key] checked against kind, or default when absent (then required if None)."""
    if key not in body:
        if default is None:
            raise BadRequest(f"{key} is required")
        return default
    value = body[key]
    if not (is_number(value) if kind is NUMBER else type(value) is kind):
        raise BadRequest(f"{key} must be {type_name(kind)}")
    return value


def no_other_keys(body, allowed):
    extra = sorted(set(body) - set(allowed))
    if extra:
        # Typos in a test would otherwise be silently ignored.
        raise BadRequest(f"unknown key(s): {', '.join(extra)}")


MESSAGE_KEYS = ("room", "name", "text", "ding")


def message_record(body, text="안녕하세요"):
    record = {"room": take(body, "room", str, ROOMS[0][0]),
              "name": take(body, "name", str, "엄마"),
              "text": take(body, "text", str, text)}
    ding = body.get("ding", False)
    if type(ding) not in (bool, int):
        raise BadRequest("ding must be a boolean or 0/1")
    if ding:
        record["ding"] = 1  # present only when loud
    return record


@route("POST", "/_control/message")
@control
def control_message(service, body):
    if "record" in body:
        no_other_keys(body, ("record",))
        record = body["record"]
        if not isinstance(record, dict):
            raise BadRequest("record must be a JSON object")
        record = dict(record)
        keep_id = record.pop("keep_id", False) is True
        return {"id": service.post(record, keep_id).get("id")}
    no_other_keys(body, MESSAGE_KEYS)
    return {"id": service.post(message_record(body))["id"]}


@route("POST", "/_control/messages")
@control
def control_messages(service, body):
    no_other_keys(body, (*MESSAGE_KEYS, "count", "interval_ms"))
    count = take(body, "count", int)
    interval = take(body, "interval_ms", NUMBER, 0)
    if not 1 <= count <= MAX_BULK:
        raise BadRequest(f"count must be between 1 and {MAX_BULK}")
    if not 0 <= interval <= 10000 or count * interval > 600_000:
        raise BadRequest("interval_ms must be between 0 and 10000, and all of it under 10 minutes")
    template = message_record(body, "메시지 {n}")
    records = [dict(template, text=template["text"].replace("{n}", str(n)))
               for n in range(1, count + 1)]
    return {"ids": service.post_many(records, interval / 1000)}


@route("POST", "/_control/call")
@control
def control_call(service, body):
    no_other_keys(body, ("kind", "cname", "room", "with_message"))
    kind = take(body, "kind", str, "voice")
    cname = take(body, "cname", str, "엄마")
    room = take(body, "room", str, ROOMS[0][0])
    message = None
    if take(body, "with_message", bool, False):
        message = {"room": room, "name": cname, "text": CALL_TEXT.get(kind, "📞 통화")}
    call_id, msg = service.start_call(kind, cname, room, message)
    return {"id": call_id, "msg": msg}


@route("POST", "/_control/read")
@control
def control_read(service, body):
    no_other_keys(body, ("room", "upto"))
    room, upto = take(body, "room", str), take(body, "upto", int)
    return {"seq": service.mark_read(room, upto)}


@route("POST", "/_control/faults")
@control
def control_faults(service, body):
    no_other_keys(body, ("queue",))
    names = body.get("queue")
    if not isinstance(names, list) or not all(n in FAULTS for n in names):
        raise BadRequest(f"queue must be a list of {', '.join(sorted(FAULTS))}")
    service.queue(("fault", n) for n in names)
    return {"pending": service.snapshot()["pending"]}


@route("POST", "/_control/answer")
@control
def control_answer(service, body):
    no_other_keys(body, ("answer",))
    if "answer" not in body:
        raise BadRequest("answer is required")
    service.queue([("answer", body["answer"])])
    return {"pending": service.snapshot()["pending"]}


@route("POST", "/_control/end_sessions")
@control
def control_end_sessions(service, body):
    no_other_keys(body, ())
    return {"ended": service.end_all_sessions()}


# --- pages --------------------------------------------------------------------

STYLE = """
body { font-family: "Noto Sans CJK KR", sans-serif; margin: 0; background: #f4f6f8; color: #222; }
header { display: flex; justify-content: space-between; align-items: center;
         padding: 12px 20px; background: #2f6fde; color: #fff; }
header a { color: #fff; }
main { display: flex; gap: 16px; padding: 20px; }
.rooms { list-style: none; margin: 0; padding: 0; min-width: 180px; }
.room { padding: 10px 14px; margin-bottom: 6px; background: #fff; border-radius: 8px; cursor: pointer; }
.room.selected { background: #dfe9fb; font-weight: bold; }
.unread { margin-left: 8px; padding: 0 7px; border-radius: 9px; background: #e5484d; color: #fff;
          font-size: 12px; }
.messages { flex: 1; min-height: 300px; background: #fff; border-radius: 8px; padding: 14px; }
.messages h2 { margin: 0 0 10px; font-size: 18px; }
.msg-list { list-style: none; margin: 0; padding: 0; }
.msg { padding: 6px 0; border-bottom: 1px solid #eef0f3; }
.msg .who { font-weight: bold; margin-right: 8px; }
.composer textarea { width: 100%; box-sizing: border-box; margin-top: 12px; font: inherit;
                     font-size: 16px; }
.call-banner { padding: 10px 20px; background: #1f9d55; color: #fff; font-weight: bold; }
.login, .signed-out { flex-direction: column; align-items: center; margin-top: 80px; }
"""


def page(title, body, config=None):
    return f"""<!DOCTYPE html>
<html lang="ko">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<style>{STYLE}</style>
</head>
<body>
{body}
{injected_scripts(config or DEFAULT_CONFIG)}
</body>
</html>
"""


def injected_scripts(config):
    # Separate blocks: one uncaught error each, so the app sees exactly N of them.
    parts = [f'<script>throw new Error("테스트 오류 " + {i});</script>'
             for i in range(1, config["page_errors"] + 1)]
    if config["remote"]:
        parts.append(f"<script>{REMOTE_SCRIPT}</script>")
    if config["typing_probe"]:
        parts.append(f"<script>{TYPING_PROBE}</script>")
    if config["bench_beacon"]:
        parts.append('<script>addEventListener("load", function () '
                     '{ navigator.sendBeacon("/_bench/loaded"); });</script>')
    return "\n".join(parts)


# A focused text field that reports when each key reached the page (ms since the epoch, the
# page's clock), in batches to /_bench/keys; an empty batch first says it has the focus.
TYPING_PROBE = """
(function () {
  var box = document.createElement("textarea");
  box.id = "bench-typing";
  box.spellcheck = true;
  box.style.cssText = "position:fixed;left:8px;right:8px;bottom:8px;height:90px;z-index:9999;" +
    "font-size:16px";
  document.body.appendChild(box);
  var times = [], told = false;
  box.addEventListener("keydown", function () {
    times.push(performance.timeOrigin + performance.now());
  });
  function flush() {
    var focused = document.activeElement === box && document.hasFocus();
    if (!times.length && told === focused) return;
    told = focused;
    var batch = times;
    times = [];
    fetch("/_bench/keys", {method: "POST", body: JSON.stringify({t: batch, focused: focused})})
      .catch(function () {});
  }
  box.focus();
  setInterval(flush, 200);
})();
"""


def login_page():
    return page("로그인 - 누리솔", """<main class="login">
<h1>누리솔</h1>
<form method="post" action="/login">
<label for="id">아이디</label>
<input type="text" id="id" name="id" autocomplete="username">
<button type="submit">로그인</button>
</form>
</main>""")


def shown(value):
    """A record field as page text; records sent as-is by tests may hold anything."""
    if value is None:
        return ""
    return value if isinstance(value, str) else json.dumps(value, ensure_ascii=False)


def call_banner(call):
    if call is None:
        return ""
    return f'<div id="call-banner" class="call-banner" role="status">통화 연결 중… ({escape(call)})</div>\n'


def talk_page(logged_in, config, messages=(), call=None):
    if not logged_in:
        body = call_banner(call) + """<main class="signed-out">
<p>로그인이 필요해요</p>
<a href="/login">로그인</a>
</main>"""
        return page("누리솔", body, config)
    # The first room until the page script reads location.hash, which never reaches us.
    room_key, room_name = ROOMS[0]
    rooms = "\n".join(f'<li class="room{" selected" if key == room_key else ""}" '
                      f'data-room="{key}">{name}</li>' for key, name in ROOMS)
    recent = [m for m in messages if m.get("room") == room_key][-RECENT_ON_PAGE:]
    items = "\n".join(f'<li class="msg" data-id="{escape(shown(m.get("id")))}">'
                      f'<span class="who">{escape(shown(m.get("name")))}</span>'
                      f'<span class="what">{escape(shown(m.get("text")))}</span></li>'
                      for m in recent)
    body = f"""{call_banner(call)}<header>
<h1>{USER_NAME}님, 반가워요</h1>
<a href="/logout">로그아웃</a>
</header>
<main>
<ul class="rooms">
{rooms}
</ul>
<section id="messages" class="messages" aria-live="polite">
<h2 id="room-title">{room_name}</h2>
<ol id="msg-list" class="msg-list">
{items}
</ol>
<p id="no-messages" class="hint"{"" if not recent else " hidden"}>아직 메시지가 없어요</p>
<form id="composer" class="composer">
<textarea id="draft" rows="2" aria-label="보낼 메시지" placeholder="메시지를 입력하세요"></textarea>
</form>
</section>
</main>
<script>{CHAT_SCRIPT}</script>"""
    return page("누리솔", body, config)


# Keeps the open room's messages and the unread badges fresh. Never throws: the
# app counts the page's uncaught errors, and tests count them exactly.
CHAT_SCRIPT = """
(function () {
  var rooms = Array.prototype.slice.call(document.querySelectorAll("li.room"));
  var list = document.getElementById("msg-list");
  var title = document.getElementById("room-title");
  var none = document.getElementById("no-messages");
  var names = {};
  rooms.forEach(function (li) {
    names[li.dataset.room] = li.textContent;
    var badge = document.createElement("span");
    badge.className = "unread";
    badge.hidden = true;
    li.appendChild(badge);
  });
  var data = null;

  function current() {
    var want = decodeURIComponent(location.hash.slice(1));
    return names.hasOwnProperty(want) ? want : rooms[0].dataset.room;
  }
  function shown(v) {
    return v == null ? "" : typeof v === "string" ? v : JSON.stringify(v);
  }
  function render() {
    var room = current();
    title.textContent = names[room];
    rooms.forEach(function (li) {
      li.classList.toggle("selected", li.dataset.room === room);
    });
    if (!data) return;
    var msgs = data.msgs.filter(function (m) {
      return m && typeof m === "object";
    });
    var items = msgs.filter(function (m) { return m.room === room; })
      .slice(-%d).map(function (m) {
        var li = document.createElement("li");
        li.className = "msg";
        li.dataset.id = shown(m.id);
        var who = document.createElement("span");
        who.className = "who";
        who.textContent = shown(m.name);
        var what = document.createElement("span");
        what.className = "what";
        what.textContent = shown(m.text);
        li.append(who, what);
        return li;
      });
    list.replaceChildren.apply(list, items);
    none.hidden = items.length > 0;
    var rd = data.rd && typeof data.rd === "object" ? data.rd : {};
    rooms.forEach(function (li) {
      var key = li.dataset.room, upto = rd[key];
      var count = msgs.filter(function (m) {
        return m.room === key && !(typeof upto === "number" && m.id <= upto);
      }).length;
      var badge = li.querySelector(".unread");
      badge.textContent = String(count);
      badge.hidden = count === 0;
    });
  }
  function refresh() {
    return fetch("/talk/api.php?a=list", {cache: "no-store"})
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (d) {
        if (d && Array.isArray(d.msgs)) { data = d; render(); }
      })
      .catch(function () {});
  }
  rooms.forEach(function (li) {
    li.addEventListener("click", function () {
      var room = li.dataset.room;
      location.hash = room;
      fetch("/talk/api.php?a=read&room=" + encodeURIComponent(room), {method: "POST"})
        .then(refresh).catch(function () {});
    });
  });
  function reportWhere() {
    fetch("/talk/api.php?a=where&href=" + encodeURIComponent(location.href), {cache: "no-store"})
      .catch(function () {});
  }
  // Enter sends (Shift+Enter breaks the line), but never while an input method is still
  // composing: that Enter only finishes the syllable. The stand-in keeps nothing that is sent;
  // window.composer holds it, with every keydown and what the page knew then, for tests.
  var draft = document.getElementById("draft");
  var composer = window.composer = {keys: [], sent: [], composing: false};
  draft.addEventListener("compositionstart", function () { composer.composing = true; });
  draft.addEventListener("compositionend", function () { composer.composing = false; });
  draft.addEventListener("keydown", function (e) {
    composer.keys.push({key: e.key, isComposing: e.isComposing, composing: composer.composing,
                        value: draft.value});
    if (e.key !== "Enter" || e.shiftKey || e.isComposing) return;
    e.preventDefault();
    if (draft.value) composer.sent.push(draft.value);
    draft.value = "";
  });
  addEventListener("hashchange", function () { render(); reportWhere(); });
  reportWhere();
  render();
  refresh();
  setInterval(refresh, 2000);
})();
""" % RECENT_ON_PAGE


# --- pages for the web host ---------------------------------------------------
#
# Remote mode lets a test run script in the app's pages: each page asks for work every
# 150 ms (the main page as "main", a window opened by it as "popup") and posts the result.
# Each page also keeps the size it had at its load event, [innerWidth, innerHeight], as
# window.__sizeAtLoad.

REMOTE_SCRIPT = """
(function () {
  var role = window.opener ? "popup" : "main";
  addEventListener("load", function () { window.__sizeAtLoad = [innerWidth, innerHeight]; });
  function post(result) {
    fetch("/talk/api.php?a=js_result", {method: "POST", body: JSON.stringify(result)})
      .catch(function () {});
  }
  function run(job) {
    var value;
    try { value = (0, eval)(job.code); } catch (e) { return post({id: job.id, error: String(e)}); }
    Promise.resolve(value).then(function (v) {
      post({id: job.id, value: v === undefined ? null : v});
    }, function (e) { post({id: job.id, error: String(e)}); });
  }
  function ask() {
    fetch("/talk/api.php?a=js&role=" + role, {cache: "no-store"})
      .then(function (r) { return r.json(); })
      .then(function (d) { (d.scripts || []).forEach(function (job) { setTimeout(run, 0, job); }); })
      .catch(function () {})
      .then(function () { setTimeout(ask, 150); });
  }
  ask();
})();
"""


@route("POST", "/_control/js")
@control
def control_js(service, body):
    no_other_keys(body, {"code", "role"})
    code = take(body, "code", str)
    role = take(body, "role", str, "main")
    if role not in service.scripts:
        raise BadRequest("role must be main or popup")
    return {"id": service.queue_script(role, code)}


@route("GET", "/_control/js_result")
def control_js_result(req):
    try:
        script_id = int(req.query.get("id", [""])[0])
    except ValueError:
        return json_response({"error": "id must be an integer"}, 400)
    with req.service.cond:
        result = req.service.script_results.get(script_id)
    return json_response({"done": result is not None, "result": result})


@route("GET", "/member/login.php")
def member_login(req):
    body = """<h1>로그인</h1><p>누리솔 계정으로 로그인해요.</p>
<button id="done" onclick="window.close()">닫기</button>"""
    return html(page("로그인", body, req.service.settings()))


@route("GET", "/talk/lab")
def lab(req):
    # A page with one of each thing the app must handle, for trying it by hand.
    body = """<h1>실험실</h1>
<ul>
<li><a href="/talk/">대화로 (안쪽)</a></li>
<li><a href="https://example.invalid/">다른 사이트 (브라우저로)</a></li>
<li><a href="/member/login.php" target="_blank">로그인 창</a></li>
<li><button onclick="window.open('/talk/', '_blank', 'width=400,height=300')">작은 창 열기</button></li>
<li><button onclick="window.open('/talk/')">창 열기</button></li>
<li><button onclick="alert('알림이에요')">alert</button>
    <button onclick="document.getElementById('answer').textContent = confirm('계속할까요?')">confirm</button>
    <button onclick="document.getElementById('answer').textContent = prompt('이름은?', '홍길동')">prompt</button>
    <span id="answer"></span></li>
<li><input type="file" id="one"> <input type="file" id="many" multiple></li>
<li><a href="/talk/files/report.pdf?attach=1">첨부 파일</a> · <a href="/talk/files/data.bin">보여 줄 수 없는 파일</a></li>
<li><button onclick="webkit.messageHandlers.native.postMessage({op: 'badge', n: 7})">배지 7</button>
    <button onclick="webkit.messageHandlers.native.postMessage({op: 'update'})">업데이트 확인</button>
    <button onclick="webkit.messageHandlers.native.postMessage({op: 'menu', defs: [
      {t: '대화', items: [{t: '새 대화', k: 'n', id: 'new'}, {t: '-'}, {t: '끈 항목', off: true, id: 'x'}]},
      {t: '도움말', items: [{t: '누리솔 도움말', id: 'help'}]}]})">메뉴 두 개</button></li>
</ul>
<script>window.__macMenuRun = function (id) {
  fetch("/talk/api.php?a=where&href=" + encodeURIComponent("menu:" + id));
};</script>"""
    return html(page("실험실", body, req.service.settings()))


FILES = {"report.pdf": ("application/pdf", b"%PDF-1.4\n% stand-in report\n%%EOF\n"),
         "data.bin": ("application/octet-stream", bytes(range(256)) * 4)}


@route("GET", "/talk/files/report.pdf", "/files/report.pdf", "/talk/files/data.bin",
       "/files/data.bin")
def files(req):
    name = req.path.rsplit("/", 1)[1]
    content_type, data = FILES[name]
    headers = []
    if req.query.get("attach") == ["1"]:
        headers.append(("Content-Disposition", f'attachment; filename="{name}"'))
    response = Response(200, data, content_type, headers)
    if req.query.get("cut") == ["1"]:
        response.cut_after = len(data) // 2
    return response


# --- update files -------------------------------------------------------------

@route("POST", "/_control/updates")
@control
def control_updates(service, body):
    no_other_keys(body, {"dir", "fault"})
    directory = take(body, "dir", str, "")
    fault = body.get("fault")
    if fault not in (None, "html", "cut"):
        raise BadRequest("fault must be null, html or cut")
    with service.cond:
        if directory:
            service.update_dir = Path(directory)
        service.update_fault = fault
    return {"dir": str(service.update_dir), "fault": fault}


@route("GET", "/talk/app/nurisol-linux.json", "/talk/app/nurisol-linux.zip")
def update_file(req):
    name = req.path.rsplit("/", 1)[1]
    with req.service.cond:
        directory, fault = req.service.update_dir, req.service.update_fault
    if name.endswith(".zip") and fault == "html":
        return html(page("점검 중", "<h1>점검 중이에요</h1>"))
    try:
        data = (directory / name).read_bytes()
    except (OSError, TypeError):
        return text(404, "not published")
    content_type = JSON_TYPE if name.endswith(".json") else "application/zip"
    response = Response(200, data, content_type, [("Cache-Control", "no-store")])
    if name.endswith(".zip") and fault == "cut":
        response.cut_after = len(data) // 2  # the connection drops half-way through the body
    return response


# --- HTTP plumbing ------------------------------------------------------------

def is_loopback(host):
    try:
        ip = ipaddress.ip_address(host.split("%", 1)[0])
    except ValueError:
        return False
    if ip.version == 6 and ip.ipv4_mapped:
        ip = ip.ipv4_mapped
    return ip.is_loopback


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, so the app reuses connections as it would in use
    server_version = "NurisolStandin/1"
    timeout = 120  # drops idle keep-alive connections; outlasts a long-poll
    disable_nagle_algorithm = True  # answers go out at once, as from a real web server

    def setup(self):
        # The handshake runs here, in the connection's own thread, so a client
        # that stalls or rejects the certificate never blocks accept().
        self.request.settimeout(self.timeout)
        self.request.do_handshake()
        super().setup()

    def do_GET(self):
        self.dispatch("GET")

    def do_POST(self):
        self.dispatch("POST")

    def dispatch(self, method):
        service = self.server.service
        url = urlsplit(self.path)
        path = url.path
        if "Transfer-Encoding" in self.headers:
            # Only Content-Length bodies are read; anything else would desync the connection.
            self.close_connection = True
            return self.send(text(411, "length required"))
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            self.close_connection = True
            return self.send(text(400, "bad Content-Length"))
        if length > MAX_BODY:
            self.close_connection = True
            return self.send(text(413, "too large"))
        body = self.rfile.read(length) if length > 0 else b""
        token = self.session_token(service)

        if path.startswith("/_control/"):
            # Tests steer the stand-in from this machine only.
            if not is_loopback(self.client_address[0]):
                return self.send(text(403, "forbidden"))
        else:
            # The log tells what the app did; the tests' own control calls stay out.
            service.log_request(method, path, url.query, token is not None)

        handlers = ROUTES.get(path)
        if handlers is None:
            response = text(404, "not found")
        elif method not in handlers:
            response = text(405, "method not allowed")
            response.headers.append(("Allow", ", ".join(sorted(handlers))))
        else:
            req = Request(service, method, path, parse_qs(url.query), self.headers, body, token)
            response = handlers[method](req)
        self.send(response)

    def session_token(self, service):
        for header in self.headers.get_all("Cookie") or ():
            cookies = http.cookies.SimpleCookie()
            try:
                cookies.load(header)
            except http.cookies.CookieError:
                continue
            morsel = cookies.get(COOKIE_NAME)
            if morsel and service.has_session(morsel.value):
                return morsel.value
        return None

    def send(self, response):
        if response.drop:
            # No status line, no TLS close_notify: the connection just ends.
            self.close_connection = True
            return
        self.send_response(response.status)
        for name, value in response.headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(response.body)))
        self.end_headers()
        t = time.time()
        if response.cut_after is not None:
            self.wfile.write(response.body[:response.cut_after])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)  # abrupt: no TLS close_notify
            return
        self.wfile.write(response.body)
        if response.on_sent:
            response.on_sent(t)  # only once written: a poll whose client left was never answered

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True  # open keep-alive connections must not hold up exit

    def __init__(self, host, port, service, tls, verbose=False, handler=None):
        family, _, _, _, address = socket.getaddrinfo(host, port, type=socket.SOCK_STREAM)[0]
        self.address_family = family
        self.service = service
        self.tls = tls
        self.verbose = verbose
        super().__init__(address[:2], handler or Handler)

    def server_bind(self):
        # HTTPServer.server_bind would look up the host's FQDN, which can stall
        # without a resolver; nothing here needs it.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def get_request(self):
        sock, address = super().get_request()
        return self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        # Clients hang up mid-handshake or on idle keep-alives all the time;
        # only real faults deserve a traceback.
        if isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


class LoggingHandler(http.server.BaseHTTPRequestHandler):
    """A listener beside the service: logs each request into the service's list of it."""

    protocol_version = "HTTP/1.1"
    timeout = 30

    def logged(self, requests, **extra):
        url = urlsplit(self.path)
        with self.server.service.cond:
            requests.append({"path": url.path, "query": url.query, **extra, "t": time.time()})
            self.server.service.cond.notify_all()
        return url

    def answer(self, status, content_type, data):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, fmt, *args):
        pass


class ElsewhereHandler(LoggingHandler):
    """The plain HTTP listener of the "redirect" fault: logs each request, answers 404."""

    server_version = "NurisolElsewhere/1"

    def do_GET(self):
        self.logged(self.server.service.elsewhere, cookie=self.headers.get("Cookie"))
        self.answer(404, "text/plain; charset=utf-8", b"not here\n")


class ElsewhereServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, service):
        self.service = service
        super().__init__(("127.0.0.1", 0), ElsewhereHandler)

    def server_bind(self):
        # As in Server: no FQDN lookup.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def start_elsewhere(service):
    """Starts the "redirect" fault's listener on a free port of 127.0.0.1."""
    server = ElsewhereServer(service)
    service.elsewhere_port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class ForeignHandler(LoggingHandler):
    """Another site's pages, for embedding in a frame: logs each request."""

    server_version = "NurisolForeign/1"

    def do_GET(self):
        url = self.logged(self.server.service.foreign)
        if url.path == "/frame":
            body = ('<p id="first">다른 사이트</p>'
                    '<a id="next" href="/frame/next" style="display: block; height: 100vh">다음</a>')
        else:
            body = f'<p id="page">{escape(url.path)}</p>'
        # A hostile page: the script a test gives runs as this site's own.
        script = parse_qs(url.query).get("run", [""])[0]
        if script:
            body += "<script>%s</script>" % script.replace("</", "<\\/")
        data = f"<!doctype html><meta charset=utf-8><body>{body}</body>".encode()
        self.answer(200, "text/html; charset=utf-8", data)


def start_foreign(service, host, tls):
    """Starts another site's HTTPS listener on a free port of the same host name."""
    server = Server(host, 0, service, tls, handler=ForeignHandler)
    service.foreign_port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# --- certificate and main -----------------------------------------------------

def ensure_certificate(state_dir):
    """Returns (cert, key) in state_dir, making a self-signed pair on first use."""
    cert, key = state_dir / "cert.pem", state_dir / "key.pem"
    if cert.is_file() and key.is_file():
        return cert, key
    state_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=state_dir) as tmp:
        new_cert, new_key = Path(tmp, "cert.pem"), Path(tmp, "key.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-nodes", "-days", "3650",
             "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-subj", "/CN=localhost",
             "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
             "-keyout", str(new_key), "-out", str(new_cert)],
            check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE)
        # Key first: a cert on disk then always has its key beside it.
        os.replace(new_key, key)
        os.replace(new_cert, cert)
    return cert, key


def main(argv=None):
    parser = argparse.ArgumentParser(description="Stand-in 누리솔 web service for tests.")
    parser.add_argument("--port", type=int, default=8443, help="0 picks a free port")
    parser.add_argument("--host", default="localhost")
    parser.add_argument("--state-dir", default="~/.cache/nurisol-standin",
                        help="where the certificate is kept")
    parser.add_argument("--verbose", action="store_true", help="log every request to stderr")
    args = parser.parse_args(argv)

    state_dir = Path(args.state_dir).expanduser().resolve()
    try:
        cert, key = ensure_certificate(state_dir)
    except subprocess.CalledProcessError as e:
        sys.exit(f"standin: openssl failed: {e.stderr.decode(errors='replace').strip()}")

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(cert, key)
    tls.set_alpn_protocols(["http/1.1"])

    service = Service()
    service.update_dir = state_dir / "updates"  # what tools/release --out writes, by default
    server = Server(args.host, args.port, service, tls, args.verbose)
    elsewhere = start_elsewhere(service)
    foreign = start_foreign(service, args.host, tls)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f"READY https://{args.host}:{server.server_port} CERT={cert}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
        elsewhere.server_close()
        foreign.server_close()


if __name__ == "__main__":
    main()
