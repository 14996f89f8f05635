"""The stand-in service (tools/standin/standin.py) as a process, and a client of it that
trusts its certificate: its control interface (/_control/) and plain requests."""

import http.client
import json
import re
import ssl
import subprocess
import time
from urllib.parse import urlencode, urlsplit

from harness import REPO, HarnessError
from harness.processes import PYTHON, Pipe, stop, tail

STANDIN = REPO / "tools" / "standin" / "standin.py"

# Runs the stand-in with TCP_NODELAY on every connection's default. Its modules sit beside
# it: their folder goes first on the path, as when it runs as a script.
_NODELAY_BOOT = ("import os, runpy, socketserver, sys; "
                 "socketserver.StreamRequestHandler.disable_nagle_algorithm = True; "
                 "sys.argv = sys.argv[1:]; sys.path.insert(0, os.path.dirname(sys.argv[0])); "
                 "runpy.run_path(sys.argv[0], run_name='__main__')")


class Reply:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers  # http.client.HTTPMessage: get(), get_all()
        self.body = body

    @property
    def text(self):
        return self.body.decode("utf-8")

    def json(self):
        return json.loads(self.body)

    def __repr__(self):
        return f"<Reply {self.status} {self.body[:200]!r}>"


class Standin:
    """A running tools/standin/standin.py, its certificate kept in state_dir and its stderr
    in log, and a client of it.

    nodelay: TCP_NODELAY on every connection, as production servers set it, for benchmarks.
    The stand-in writes an answer's headers and body apart, so with Nagle's algorithm the body
    can wait for the client's delayed ACK (~40 ms)."""

    def __init__(self, state_dir, log, nodelay=False):
        self._log = log
        boot = ["-c", _NODELAY_BOOT] if nodelay else []
        with open(log, "wb") as err:
            self.proc = subprocess.Popen(
                [PYTHON, *boot, str(STANDIN), "--port", "0", "--state-dir", str(state_dir)],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err,
                text=True, encoding="utf-8", start_new_session=True)
        self._out = Pipe(self.proc.stdout)  # also keeps the pipe from filling
        line = self._out.wait_for(r"^READY ", timeout=30)
        if line is None:
            stop(self.proc)
            raise HarnessError(f"stand-in service did not start:\n{tail(self.stderr())}")
        match = re.fullmatch(r"READY (https://\S+) CERT=(/.+)", line)
        if not match:
            stop(self.proc)
            raise HarnessError(f"unexpected READY line: {line!r}")
        self.site, self.cert = match[1], match[2]
        url = urlsplit(self.site)
        self.host, self.port = url.hostname, url.port
        self._tls = ssl.create_default_context(cafile=self.cert)

    def request(self, method, path, body=None, headers=None, timeout=10):
        """One request on a fresh connection; redirects are returned, not followed."""
        if isinstance(body, str):
            body = body.encode("utf-8")
        conn = http.client.HTTPSConnection(self.host, self.port, context=self._tls,
                                           timeout=timeout)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            response = conn.getresponse()
            return Reply(response.status, response.headers, response.read())
        finally:
            conn.close()

    @staticmethod
    def _for(user, payload):
        """payload for user's mailbox (None: the default one)."""
        return payload if user is None else {**payload, "user": user}

    def _control(self, method, path, payload=None, timeout=10):
        body = None if payload is None else json.dumps(payload)
        reply = self.request(method, "/_control/" + path, body,
                             {"Content-Type": "application/json"}, timeout)
        if reply.status != 200:
            raise HarnessError(f"{method} /_control/{path}: {reply!r}")
        return reply.json()

    def config(self, **changes):
        """Merges changes (autologin, page_errors, bench_beacon, typing_probe, poll_hold,
        ring_seconds, remote, slow_seconds); returns the whole config."""
        return self._control("POST", "config", changes)

    def state(self):
        """{"config", "sessions", "events", "requests", "seq", "messages", "calls",
        "reads", "pending", "users", "autologin_users", "elsewhere", "foreign"}; seq to
        pending are the default mailbox's, users[name] has a named user's (and its
        "sessions"); see tools/standin/standin.py."""
        return self._control("GET", "state")

    def reset(self):
        """Clears the event and request logs (messages, calls, marks stay)."""
        self._control("POST", "reset")

    # user=name acts on that user's mailbox (made on first use) instead of the default one.

    def add_user(self, name):
        """Gives user name a mailbox of its own, so its sessions read only that; returns
        the named users."""
        return self._control("POST", "user", {"name": name})["users"]

    def autologin_as(self, *names):
        """The next autologins (config(autologin=True)) log in as these users, one each in
        order, then as the default user again; returns the queue."""
        return self._control("POST", "autologin", {"users": list(names)})["queue"]

    def message(self, user=None, **fields):
        """Posts a message (room, name, text, ding; or record=... stored as given);
        returns its id."""
        return self._control("POST", "message", self._for(user, fields))["id"]

    def messages(self, count, timeout=None, user=None, **fields):
        """Posts count messages (room, name, text with "{n}" = 1..count, ding, interval_ms);
        returns their ids once all are posted."""
        if timeout is None:
            timeout = 10 + count * fields.get("interval_ms", 0) / 1000
        return self._control("POST", "messages", self._for(user, {"count": count, **fields}),
                             timeout)["ids"]

    def call(self, user=None, **fields):
        """Rings a call (kind, cname, room, with_message); returns {"id", "msg"}."""
        return self._control("POST", "call", self._for(user, fields))

    def read(self, room, upto, user=None):
        """Sets room's read mark to upto; returns the mark's event number."""
        return self._control("POST", "read",
                             self._for(user, {"room": room, "upto": upto}))["seq"]

    def faults(self, *names, user=None):
        """Queues faults for the next polls, one each; returns what is pending."""
        return self._control("POST", "faults",
                             self._for(user, {"queue": list(names)}))["pending"]

    def answer(self, value, user=None):
        """Queues value as the next poll's whole 200 answer, verbatim."""
        return self._control("POST", "answer", self._for(user, {"answer": value}))["pending"]

    def end_sessions(self, user=None):
        """Ends every session (only user's, if named); returns how many there were."""
        return self._control("POST", "end_sessions", self._for(user, {}))["ended"]

    def polls(self, reach=0, timeout=0.0):
        """{"polls", "statuses", "faults"} once reach polls came in, or after timeout s."""
        return self._control("GET", f"polls?reach={reach}&timeout={timeout}",
                             timeout=timeout + 10)

    def js_start(self, code, role="main", user=None):
        """Queues code for the app's page ("main", or "popup" for a window it opened) to run
        (needs config(remote=True)); returns the job id for js_wait."""
        return self._control("POST", "js", self._for(user, {"code": code, "role": role}))["id"]

    def js_wait(self, job, timeout=15):
        """The value the job's code gave (a JSON value); AssertionError on a script error."""
        deadline = time.monotonic() + timeout
        while not (result := self._control("GET", f"js_result?id={job}")["result"]):
            if time.monotonic() > deadline:
                raise AssertionError(f"the page did not run script {job} within {timeout}s")
            time.sleep(0.05)
        if "error" in result:
            raise AssertionError(f"page script failed: {result['error']}")
        return result["value"]

    def js(self, code, role="main", timeout=15, user=None):
        return self.js_wait(self.js_start(code, role, user), timeout)

    def login(self, user="test"):
        """Logs in as user, as the app would; returns the Cookie header value. The session
        reads user's mailbox if add_user made one, else the default mailbox."""
        reply = self.request("POST", "/login", urlencode({"id": user}),
                             {"Content-Type": "application/x-www-form-urlencoded"})
        assert reply.status == 303, reply
        match = re.search(r"nsess=([0-9a-f]+)", reply.headers["Set-Cookie"])
        return f"nsess={match[1]}"

    def poll(self, after, cseen=0, cookie=None, timeout=10):
        """One long poll, as the app sends it."""
        return self.request("GET", f"/talk/api.php?a=wait&after={after}&cseen={cseen}",
                            headers={"Cookie": cookie} if cookie else None, timeout=timeout)

    def wait_for(self, predicate, timeout=15, interval=0.05):
        """Polls state() until predicate(state) is truthy; returns that value."""
        deadline = time.monotonic() + timeout
        while True:
            state = self.state()
            result = predicate(state)
            if result:
                return result
            if time.monotonic() > deadline:
                raise AssertionError(f"stand-in never got there in {timeout}s; last state: "
                                     f"{json.dumps(state, ensure_ascii=False)[:2000]}")
            time.sleep(interval)

    def stop(self):
        """SIGTERM (SIGKILL if it will not go); returns its exit code."""
        return stop(self.proc)

    def stderr(self):
        return self._log.read_text(errors="replace")
