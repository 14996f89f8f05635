"""Fixtures for 누리솔 Desktop's end-to-end tests.

Every test gets its own D-Bus session bus, profile and stand-in service; one
Xvfb serves the whole session. Run with Debian's interpreter, which has the
D-Bus bindings:

    /usr/bin/python3 -m pytest tests/e2e

The app is <repo>/build/누리솔.app/nurisol unless NURISOL_APP names another.
"""

import collections
import http.client
import json
import os
import re
import select
import shutil
import signal
import ssl
import subprocess
import tempfile
import threading
import time
from pathlib import Path
from urllib.parse import urlsplit

import pytest

REPO = Path(__file__).resolve().parents[2]
STANDIN = REPO / "tools" / "standin" / "standin.py"
PYTHON = "/usr/bin/python3"  # Debian's: the one with python3-dbus and dbusmock
DEFAULT_APP = REPO / "build" / "누리솔.app" / "nurisol"


# --- child process plumbing ---------------------------------------------------

def _read_fd_line(fd, timeout, what):
    """Reads one line from a raw fd (Xvfb's -displayfd, dbus-daemon's --print-address)."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise TimeoutError(f"{what} did not report within {timeout}s")
        chunk = os.read(fd, 256)
        if not chunk:
            raise RuntimeError(f"{what} exited before reporting (got {data!r})")
        data += chunk
    return data.decode().strip()


def _stop(proc, timeout=10):
    """SIGTERM, then SIGKILL if it will not go. Returns the exit code."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return proc.returncode


def _killpg(pgid, sig=signal.SIGKILL):
    try:
        os.killpg(pgid, sig)
    except ProcessLookupError:
        pass


class _Pipe:
    """Drains a child's text pipe on a thread, so a chatty child never stalls
    on a full pipe, and lets a test wait for a line."""

    def __init__(self, stream):
        self._lines = []
        self._eof = False
        self._cond = threading.Condition()
        self._thread = threading.Thread(target=self._drain, args=(stream,), daemon=True)
        self._thread.start()

    def _drain(self, stream):
        for line in stream:
            with self._cond:
                self._lines.append(line.rstrip("\n"))
                self._cond.notify_all()
        with self._cond:
            self._eof = True
            self._cond.notify_all()

    def lines(self):
        with self._cond:
            return list(self._lines)

    def wait_for(self, pattern, timeout, start=0):
        """First line at index >= start that re.search()es pattern; None on timeout or EOF."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._cond:
            index = start
            while True:
                for index in range(index, len(self._lines)):
                    if regex.search(self._lines[index]):
                        return self._lines[index]
                index = len(self._lines)
                left = deadline - time.monotonic()
                if self._eof or left <= 0:
                    return None
                self._cond.wait(left)

    def join(self, timeout):
        self._thread.join(timeout)


def _tail(text, lines=40):
    return "\n".join(text.splitlines()[-lines:])


# --- X server and D-Bus -------------------------------------------------------

def start_screen(workdir, size="1280x1024"):
    """An Xvfb of that size with a window manager; returns (display, stop())."""
    log = workdir / "xvfb.log"
    read_end, write_end = os.pipe()
    with open(log, "wb") as err:
        # -noreset: the server would otherwise reset whenever the last client
        # (an app run) disconnects, racing the next run's connection.
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=err, start_new_session=True)
    os.close(write_end)
    try:
        display = ":" + _read_fd_line(read_end, 30, "Xvfb")
    except Exception as e:
        _stop(proc)
        pytest.fail(f"Xvfb did not start: {e}\n{_tail(log.read_text(errors='replace'))}",
                    pytrace=False)
    finally:
        os.close(read_end)
    home = workdir / "wm"
    home.mkdir(exist_ok=True)
    wm = _start_window_manager(display, home)

    def stop():
        _stop(wm)
        _stop(proc)
    return display, stop


@pytest.fixture(scope="session")
def xvfb(tmp_path_factory):
    """The display (":N") of an Xvfb shared by the whole session."""
    display, stop = start_screen(tmp_path_factory.mktemp("xvfb"))
    yield display
    stop()


def _start_window_manager(display, home):
    """Openbox on the display: focus, activation, closing and minimising then work as on a
    desktop, so tests can look at the app the way a user does."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display, "HOME": str(home)}
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        if subprocess.run(["wmctrl", "-m"], env=env, capture_output=True).returncode == 0:
            return wm
        time.sleep(0.1)
    _stop(wm)
    pytest.fail("the window manager did not start", pytrace=False)


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


@pytest.fixture
def bus():
    """Address of a private session bus for this test alone.

    It has no service directories: nothing on the machine (a real notification
    daemon, portals, a11y) can be activated into a test; only what a fixture
    puts there exists.
    """
    # Socket paths are limited to ~108 bytes, so not under pytest's long tmp_path.
    workdir = Path(tempfile.mkdtemp(prefix="nurisol-bus-"))
    conf = workdir / "session.conf"
    conf.write_text(BUS_CONFIG.format(dir=workdir))
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(
        ["dbus-daemon", f"--config-file={conf}", "--nofork", f"--print-address={write_end}"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    try:
        address = _read_fd_line(read_end, 30, "dbus-daemon")
    except Exception:
        _stop(proc)
        shutil.rmtree(workdir, ignore_errors=True)
        raise
    finally:
        os.close(read_end)
    yield address
    _stop(proc)
    shutil.rmtree(workdir, ignore_errors=True)


# --- notifications ------------------------------------------------------------

Call = collections.namedtuple("Call", "t method args")


def _plain(value):
    """dbus-python values as plain Python ones, for readable asserts and diffs."""
    import dbus
    if isinstance(value, dbus.Boolean):  # an int subclass: test it first
        return bool(value)
    if isinstance(value, str):
        return str(value)
    if isinstance(value, bytes):
        return bytes(value)
    if isinstance(value, int):
        return int(value)
    if isinstance(value, float):
        return float(value)
    if isinstance(value, dict):
        return {_plain(k): _plain(v) for k, v in value.items()}
    if isinstance(value, tuple):
        return tuple(_plain(v) for v in value)
    if isinstance(value, list):
        return [_plain(v) for v in value]
    return value


class Notifications:
    """Client side of the mock org.freedesktop.Notifications server."""

    NAME = "org.freedesktop.Notifications"
    PATH = "/org/freedesktop/Notifications"
    MOCK = "org.freedesktop.DBus.Mock"

    def __init__(self, connection):
        import dbus
        self._dbus = dbus
        self._mock = dbus.Interface(connection.get_object(self.NAME, self.PATH), self.MOCK)
        self._first_id = 1  # id the template hands out to the first Notify since clear()

    def calls(self, method=None):
        """Recorded calls as Call(t, method, args), oldest first; t is whole seconds."""
        calls = [Call(int(t), str(name), _plain(args)) for t, name, args in self._mock.GetCalls()]
        return [c for c in calls if method is None or c.method == method]

    def wait_for_call(self, method, timeout=10, where=None):
        """First recorded call of method (for which where(call) holds, if given)."""
        deadline = time.monotonic() + timeout
        while True:
            for call in self.calls(method):
                if where is None or where(call):
                    return call
            if time.monotonic() > deadline:
                raise AssertionError(f"no matching {method} call within {timeout}s; "
                                     f"calls: {self.calls()}")
            time.sleep(0.05)

    def notified(self):
        """Notify calls as dicts, with the id the mock answered each with."""
        shown, next_id = [], self._first_id
        for call in self.calls("Notify"):
            app_name, replaces_id, icon, summary, body, actions, hints, expire = call.args
            if replaces_id:
                nid = replaces_id
            else:
                nid, next_id = next_id, next_id + 1
            shown.append({"id": nid, "app_name": app_name, "replaces_id": replaces_id,
                          "icon": icon, "summary": summary, "body": body,
                          "actions": list(zip(actions[::2], actions[1::2])),
                          "hints": hints, "expire_timeout": expire})
        return shown

    def clear(self):
        """Forgets recorded calls. The mock keeps counting ids, so carry on from here."""
        self._first_id += sum(1 for n in self.notified() if not n["replaces_id"])
        self._mock.ClearCalls()

    def emit_signal(self, name, signature, args):
        """Emits a signal from the server's main interface, e.g.
        emit_signal("ActionInvoked", "us", [id, "default"])."""
        self._mock.EmitSignal("", name, signature, self._dbus.Array(args, signature="v"))

    def invoke_action(self, nid, action="default"):
        self.emit_signal("ActionInvoked", "us", [nid, action])

    def close(self, nid, reason=2):
        """reason: 1 expired, 2 dismissed by the user, 3 closed by CloseNotification."""
        self.emit_signal("NotificationClosed", "uu", [nid, reason])


@pytest.fixture
def notifications(bus, tmp_path):
    """A mock notification server (dbusmock's notification_daemon template) on `bus`."""
    proc, connection, server = _start_notification_server(bus, tmp_path)
    yield server
    _stop(proc)
    connection.close()


@pytest.fixture
def notification_server(bus, tmp_path):
    """start() brings up the mock notification server later in a test; returns it."""
    started = []

    def start():
        proc, connection, server = _start_notification_server(bus, tmp_path)
        started.append((proc, connection))
        return server
    yield start
    for proc, connection in started:
        _stop(proc)
        connection.close()


def _start_notification_server(bus, tmp_path):
    import dbus
    import dbus.bus
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
           "DBUS_SESSION_BUS_ADDRESS": bus}
    log = tmp_path / "notifications.log"  # every call, with arguments, for post-mortems
    with open(tmp_path / "notifications.err", "wb") as err:
        proc = subprocess.Popen(
            [PYTHON, "-m", "dbusmock", "--template", "notification_daemon", "-l", str(log)],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
            start_new_session=True)
    connection = dbus.bus.BusConnection(bus)
    deadline = time.monotonic() + 20
    while True:
        if proc.poll() is not None:
            pytest.fail("dbusmock exited: " + (tmp_path / "notifications.err").read_text(),
                        pytrace=False)
        if connection.name_has_owner(Notifications.NAME):
            try:
                dbus.Interface(connection.get_object(Notifications.NAME, Notifications.PATH),
                               dbus.INTROSPECTABLE_IFACE).Introspect()
                break
            except dbus.exceptions.DBusException:
                pass
        if time.monotonic() > deadline:
            _stop(proc)
            pytest.fail("the mock notification server did not appear on the bus", pytrace=False)
        time.sleep(0.05)
    return proc, connection, Notifications(connection)


# --- launcher badge -----------------------------------------------------------

class Update(tuple):
    """One LauncherEntry Update signal: unpacks as (app_uri, properties), with
    properties plain Python ({"count": 3, "count-visible": True, ...}); also
    carries .t (time.time() on arrival), .sender and .path."""

    def __new__(cls, app_uri, props, t, sender, path):
        update = super().__new__(cls, (app_uri, props))
        update.t, update.sender, update.path = t, sender, path
        return update

    @property
    def app_uri(self):
        return self[0]

    @property
    def props(self):
        return self[1]


class LauncherEntry:
    """Records com.canonical.Unity.LauncherEntry Update signals on a bus.

    GDBus on a thread with a main context of its own: callbacks never depend
    on the test's thread running a loop, and nothing else in the process
    shares that context.
    """

    IFACE = "com.canonical.Unity.LauncherEntry"

    def __init__(self, address):
        self._updates = []
        self._cond = threading.Condition()
        self._ready = threading.Event()
        self._error = None
        self._loop = self._context = self._connection = None
        self._thread = threading.Thread(target=self._run, args=(address,), daemon=True)
        self._thread.start()
        if not self._ready.wait(20):
            raise TimeoutError("the LauncherEntry recorder did not connect to the bus")
        if self._error:
            raise self._error

    def _run(self, address):
        from gi.repository import Gio, GLib
        try:
            self._context = GLib.MainContext()
            self._context.push_thread_default()  # subscriptions dispatch to this thread
            self._connection = Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            self._connection.signal_subscribe(None, self.IFACE, "Update", None, None,
                                              Gio.DBusSignalFlags.NONE, self._on_update)
            # The AddMatch went out unanswered; a round trip after it means the
            # bus has it, so no signal sent from now on is missed.
            self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "GetId", None, None,
                                       Gio.DBusCallFlags.NONE, 10000, None)
            self._loop = GLib.MainLoop(self._context)
        except Exception as e:  # reported to the fixture by __init__
            self._error = e
            self._ready.set()
            return
        self._ready.set()
        self._loop.run()
        self._connection.close_sync(None)

    def _on_update(self, connection, sender, path, iface, signal_name, params):
        if params.get_type_string() != "(sa{sv})":
            return  # not an Update the launcher would take; the app's tests see no badge
        app_uri, props = params.unpack()
        with self._cond:
            self._updates.append(Update(app_uri, props, time.time(), sender, path))
            self._cond.notify_all()

    def updates(self):
        """Every Update so far, oldest first."""
        with self._cond:
            return list(self._updates)

    def last(self):
        """The latest Update, or None."""
        with self._cond:
            return self._updates[-1] if self._updates else None

    def wait_for(self, predicate=lambda update: True, timeout=10):
        """The first Update (recorded already or still to come) for which
        predicate(update) holds; AssertionError after timeout seconds."""
        deadline = time.monotonic() + timeout
        index = 0
        with self._cond:
            while True:
                for update in self._updates[index:]:
                    if predicate(update):
                        return update
                index = len(self._updates)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no matching LauncherEntry Update within {timeout}s; "
                                         f"got: {self._updates}")
                self._cond.wait(left)

    def close(self):
        if self._loop is not None:
            from gi.repository import GLib
            loop = self._loop
            self._context.invoke_full(GLib.PRIORITY_DEFAULT, lambda: loop.quit())
        self._thread.join(10)


@pytest.fixture
def launcher(bus):
    """Records the launcher badge: Update signals of com.canonical.Unity.LauncherEntry on `bus`."""
    recorder = LauncherEntry(bus)
    yield recorder
    recorder.close()


# --- tray host ----------------------------------------------------------------

@pytest.fixture
def tray_watcher(bus):
    """start() brings up a StatusNotifierWatcher stand-in on `bus` (see sni_watcher.py) and
    returns it; a test may start one after the app, or stop one and start another."""
    from sni_watcher import SniWatcher
    started = []

    def start():
        watcher = SniWatcher(bus)
        started.append(watcher)
        return watcher
    yield start
    for watcher in started:
        watcher.close()


# --- profile ------------------------------------------------------------------

class Profile:
    """A fresh HOME and XDG directories; survives app restarts within a test."""

    def __init__(self, root):
        self.root = root
        self.home = root / "home"
        self.config_home = root / "config"
        self.data_home = root / "data"
        self.cache_home = root / "cache"
        # Sockets live here, so it gets a short path of its own.
        self.runtime_dir = Path(tempfile.mkdtemp(prefix="nurisol-run-"))
        for d in (self.home, self.config_home, self.data_home, self.cache_home):
            d.mkdir(parents=True)

    def env(self):
        return {"HOME": str(self.home), "XDG_CONFIG_HOME": str(self.config_home),
                "XDG_DATA_HOME": str(self.data_home), "XDG_CACHE_HOME": str(self.cache_home),
                "XDG_RUNTIME_DIR": str(self.runtime_dir)}


@pytest.fixture
def profile(tmp_path):
    p = Profile(tmp_path / "profile")
    yield p
    shutil.rmtree(p.runtime_dir, ignore_errors=True)


# --- stand-in service ---------------------------------------------------------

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
    """A running tools/standin/standin.py and a client that trusts its certificate."""

    def __init__(self, state_dir, log):
        self._log = log
        with open(log, "wb") as err:
            self.proc = subprocess.Popen(
                [PYTHON, str(STANDIN), "--port", "0", "--state-dir", str(state_dir)],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err,
                text=True, encoding="utf-8", start_new_session=True)
        self._out = _Pipe(self.proc.stdout)
        line = self._out.wait_for(r"^READY ", timeout=30)
        if line is None:
            _stop(self.proc)
            pytest.fail(f"stand-in service did not start:\n{_tail(log.read_text())}",
                        pytrace=False)
        match = re.fullmatch(r"READY (https://\S+) CERT=(/.+)", line)
        assert match, f"unexpected READY line: {line!r}"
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

    def _control(self, method, path, payload=None):
        body = None if payload is None else json.dumps(payload)
        reply = self.request(method, "/_control/" + path, body,
                             {"Content-Type": "application/json"})
        assert reply.status == 200, f"{method} /_control/{path}: {reply!r}"
        return reply.json()

    def config(self, **changes):
        """Merges changes (autologin, page_errors, bench_beacon, poll_hold,
        ring_seconds); returns the whole config."""
        return self._control("POST", "config", changes)

    def state(self):
        """{"config", "sessions", "events", "requests", "seq", "messages", "calls",
        "reads", "pending", "elsewhere"}; see tools/standin/standin.py."""
        return self._control("GET", "state")

    def reset(self):
        """Clears the event and request logs (messages, calls, marks stay)."""
        self._control("POST", "reset")

    def message(self, **fields):
        """Posts a message (room, name, text, ding; or record=... stored as given);
        returns its id."""
        return self._control("POST", "message", fields)["id"]

    def messages(self, count, timeout=None, **fields):
        """Posts count messages (room, name, text with "{n}", ding, interval_ms);
        returns their ids once all are posted."""
        if timeout is None:
            timeout = 10 + count * fields.get("interval_ms", 0) / 1000
        reply = self.request("POST", "/_control/messages",
                             json.dumps({"count": count, **fields}), timeout=timeout)
        assert reply.status == 200, f"POST /_control/messages: {reply!r}"
        return reply.json()["ids"]

    def call(self, **fields):
        """Rings a call (kind, cname, room, with_message); returns {"id", "msg"}."""
        return self._control("POST", "call", fields)

    def read(self, room, upto):
        """Sets room's read mark to upto; returns the mark's event number."""
        return self._control("POST", "read", {"room": room, "upto": upto})["seq"]

    def faults(self, *names):
        """Queues faults for the next polls, one each; returns what is pending."""
        return self._control("POST", "faults", {"queue": list(names)})["pending"]

    def answer(self, value):
        """Queues value as the next poll's whole 200 answer, verbatim."""
        return self._control("POST", "answer", {"answer": value})["pending"]

    def js_start(self, code, role="main"):
        """Queues code for the app's page ("main", or "popup" for a window it opened) to run
        (needs config(remote=True)); returns the job id for js_wait."""
        return self._control("POST", "js", {"code": code, "role": role})["id"]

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

    def js(self, code, role="main", timeout=15):
        return self.js_wait(self.js_start(code, role), timeout)

    def login(self):
        """Logs in as the app would; returns the Cookie header value."""
        reply = self.request("POST", "/login", "id=test",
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
        return _stop(self.proc)

    def stderr(self):
        return self._log.read_text(errors="replace")


@pytest.fixture(scope="session")
def standin_state(tmp_path_factory):
    """Shared state dir, so openssl makes the certificate once per session."""
    return tmp_path_factory.mktemp("standin")


@pytest.fixture
def service(standin_state, tmp_path):
    s = Standin(standin_state, tmp_path / "standin.log")
    yield s
    if s.proc.poll() is None:  # a test may have stopped it on purpose
        code = s.stop()
        assert code == 0, f"stand-in exited with {code} on SIGTERM:\n{_tail(s.stderr())}"


# --- the app ------------------------------------------------------------------

def app_binary():
    path = Path(os.environ.get("NURISOL_APP") or DEFAULT_APP)
    if not (path.is_file() and os.access(path, os.X_OK)):
        pytest.fail(f"app binary not found or not executable: {path}\n"
                    "build it first (bash tools/build) "
                    "or point NURISOL_APP at it", pytrace=False)
    return path


_sandbox_works = None


def webkit_sandbox_works():
    """WebKit confines its helpers with bubblewrap, which cannot run in a plain chroot (such
    as a freshly bootstrapped test root): there, and only there, the tests run without it."""
    global _sandbox_works
    if _sandbox_works is None:
        try:
            probe = subprocess.run(["bwrap", "--ro-bind", "/", "/", "true"], capture_output=True)
            _sandbox_works = probe.returncode == 0
        except FileNotFoundError:
            _sandbox_works = False
    return _sandbox_works


class AppRun:
    """One run of the app, in a process group of its own with its WebKit helpers."""

    def __init__(self, argv, env, cwd):
        self.argv = argv
        self.proc = subprocess.Popen(
            argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True, encoding="utf-8", errors="replace", start_new_session=True)
        self._out = _Pipe(self.proc.stdout)
        self._err = _Pipe(self.proc.stderr)

    @property
    def pid(self):
        return self.proc.pid

    def lines(self):
        """stdout so far, one string per line."""
        return self._out.lines()

    def stderr(self):
        return "\n".join(self._err.lines())

    def wait_for_line(self, pattern, timeout=30, start=0):
        """First stdout line (from index start on) matching the regex pattern."""
        line = self._out.wait_for(pattern, timeout, start)
        if line is None:
            code = self.proc.poll()
            state = "still running" if code is None else f"exited with {code}"
            raise AssertionError(f"no stdout line matching {pattern!r} within {timeout}s "
                                 f"(app {state})\nstdout:\n{_tail(chr(10).join(self.lines()))}"
                                 f"\nstderr:\n{_tail(self.stderr())}")
        return line

    def wait_for_stderr(self, pattern, timeout=30, start=0):
        """First stderr line (from index start on) matching the regex pattern."""
        line = self._err.wait_for(pattern, timeout, start)
        if line is None:
            raise AssertionError(f"no stderr line matching {pattern!r} within {timeout}s\n"
                                 f"stderr:\n{_tail(self.stderr())}")
        return line

    def stderr_lines(self):
        return self._err.lines()

    def wait(self, timeout=60):
        """Waits for the app to exit; returns its exit code."""
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"app still running after {timeout}s\n"
                                 f"stderr:\n{_tail(self.stderr())}") from None
        self._finish()
        return self.proc.returncode

    def terminate(self, timeout=10):
        """SIGTERM to the app itself, so it can shut down as it would on logout;
        SIGKILL after timeout. Returns the exit code."""
        code = _stop(self.proc, timeout)
        self._finish()
        return code

    def kill(self):
        _killpg(self.proc.pid)
        self.proc.wait()
        self._finish()

    def _finish(self):
        # Helpers inherit stdout/stderr: their leftovers would hold the pipes open.
        _killpg(self.proc.pid)
        self._out.join(5)
        self._err.join(5)


class AppLauncher:
    """The `app` fixture: starts runs of the app against this test's bus, profile and service,
    on an X display or, with wayland (a socket name in the profile's runtime folder), on
    Wayland alone."""

    def __init__(self, binary, display, bus, profile, service, wayland=None):
        self.binary = binary
        self.display = display
        self.wayland = wayland
        self.bus = bus
        self.profile = profile
        self.service = service
        self.runs = []

    def env(self, scale=0.25, extra_env=None):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus,
            **self.profile.env(),
            "NURISOL_SITE": self.service.site,
            "NURISOL_TRUST_CERT": self.service.cert,
            # The private bus has no desktop services: keep GTK from looking for them (with
            # no accessibility bus there GTK 4.8 warns at every start; test_accessibility.py
            # starts one and the app with accessibility on), and keep any GSettings inside
            # the profile so they survive restarts.
            "GDK_BACKEND": "x11",
            "GTK_A11Y": "none",
            "GSETTINGS_BACKEND": "keyfile",
        }
        if self.wayland:
            del env["DISPLAY"]
            env.update(WAYLAND_DISPLAY=self.wayland, GDK_BACKEND="wayland")
        if not webkit_sandbox_works():
            env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        if scale is not None:
            env["NURISOL_TIME_SCALE"] = str(scale)
        for key, value in (extra_env or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = str(value)
        return env

    def start(self, args=(), scale=0.25, extra_env=None):
        """Starts the app; extra_env entries override (None removes a variable)."""
        run = AppRun([str(self.binary), *args], self.env(scale, extra_env), self.profile.home)
        self.runs.append(run)
        return run

    def run_selftest(self, timeout=60, scale=0.75):
        """Runs `nurisol --selftest`; returns (exit code, stdout lines, stderr text). The report
        comes a fixed 6 s (scaled) after launch, whatever the page did: on a loaded machine a
        cold first launch took over 4 s to load the page."""
        run = self.start(["--selftest"], scale)
        code = run.wait(timeout)
        return code, run.lines(), run.stderr()

    def close(self):
        for run in self.runs:
            if run.proc.poll() is None:
                run.terminate(5)
            else:
                run._finish()

    def criticals(self):
        """GLib CRITICAL messages any run printed."""
        return [line for run in self.runs for line in run.stderr_lines()
                if re.search(r"-CRITICAL \*\*", line)]


@pytest.fixture
def app(xvfb, bus, profile, service):
    launcher = AppLauncher(app_binary(), xvfb, bus, profile, service)
    yield launcher
    launcher.close()
    # A CRITICAL is a bug in the app even when everything else worked.
    assert not launcher.criticals(), "\n".join(launcher.criticals())


@pytest.fixture
def small_screen_app(bus, profile, service, tmp_path):
    """Like `app`, on a 1280x720 screen of its own (with a window manager)."""
    display, stop = start_screen(tmp_path, "1280x720")
    launcher = AppLauncher(app_binary(), display, bus, profile, service)
    yield launcher
    launcher.close()
    stop()
    assert not launcher.criticals(), "\n".join(launcher.criticals())


# --- Wayland ------------------------------------------------------------------

def weston_desk_module():
    """The test desk module for weston, built beside the app (tests/CMakeLists.txt)."""
    return Path(os.environ.get("NURISOL_WESTON_DESK") or
                app_binary().parent.parent / "tests" / "weston-test-desk.so")


@pytest.fixture
def weston(profile, tmp_path):
    """A headless weston for this test, on a socket in the profile's runtime folder (see
    weston_desk.py)."""
    from weston_desk import Weston
    try:
        compositor = Weston(weston_desk_module(), profile.runtime_dir, tmp_path)
    except (FileNotFoundError, RuntimeError) as e:
        pytest.fail(str(e), pytrace=False)
    yield compositor
    compositor.stop()


@pytest.fixture
def wayland_app(weston, bus, profile, service):
    """Like `app`, on the weston of `weston` with no X display at all."""
    launcher = AppLauncher(app_binary(), None, bus, profile, service, wayland=weston.SOCKET)
    yield launcher
    launcher.close()
    assert not launcher.criticals(), "\n".join(launcher.criticals())


class DefaultHandler:
    """The profile's default handler for web, mail and phone links: records what it opens, and
    any ENCHANT_CONFIG_DIR it was started with (the app's own spelling folder must not leak)."""

    SCHEMES = ("http", "https", "mailto", "tel")

    def __init__(self, profile):
        self.log = profile.root / "opened.txt"
        self.env_log = profile.root / "opened-env.txt"
        script = profile.root / "open-recorder.sh"
        script.write_text('#!/bin/sh\n[ -z "${ENCHANT_CONFIG_DIR+x}" ] || '
                          f'printf "%s\\n" "$ENCHANT_CONFIG_DIR" >> "{self.env_log}"\n'
                          f'printf "%s\\n" "$1" >> "{self.log}"\n')
        script.chmod(0o755)
        apps = profile.data_home / "applications"
        apps.mkdir(parents=True, exist_ok=True)
        mimes = ";".join(f"x-scheme-handler/{s}" for s in self.SCHEMES)
        (apps / "open-recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=recorder\n"
            f"Exec={script} %u\nMimeType={mimes};\nNoDisplay=true\n")
        profile.config_home.mkdir(parents=True, exist_ok=True)
        defaults = "".join(f"x-scheme-handler/{s}=open-recorder.desktop\n" for s in self.SCHEMES)
        (profile.config_home / "mimeapps.list").write_text("[Default Applications]\n" + defaults)

    def opened(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def enchant_dirs(self):
        return self.env_log.read_text().splitlines() if self.env_log.exists() else []


@pytest.fixture
def page(app, service, xvfb):
    """The app running, logged in, its page taking scripts from the test."""
    from helpers import SCALE, main_window_visible, wait_until
    service.config(autologin=True, remote=True)
    run = app.start(scale=SCALE)
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    assert service.js("location.pathname") == "/talk/"
    return run


@pytest.fixture
def default_handler(profile):
    return DefaultHandler(profile)


@pytest.fixture
def file_manager(bus, tmp_path):
    """A mock org.freedesktop.FileManager1 on `bus`; .calls() lists ShowItems arguments."""
    import dbus
    import dbus.bus
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DBUS_SESSION_BUS_ADDRESS": bus}
    proc = subprocess.Popen(
        [PYTHON, "-m", "dbusmock", "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
         "org.freedesktop.FileManager1"], env=env, stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    connection = dbus.bus.BusConnection(bus)
    deadline = time.monotonic() + 20
    while not connection.name_has_owner("org.freedesktop.FileManager1"):
        if time.monotonic() > deadline:
            _stop(proc)
            pytest.fail("the mock file manager did not appear", pytrace=False)
        time.sleep(0.05)
    mock = dbus.Interface(connection.get_object("org.freedesktop.FileManager1",
                                                "/org/freedesktop/FileManager1"),
                          "org.freedesktop.DBus.Mock")
    mock.AddMethod("", "ShowItems", "ass", "", "")

    class FileManager:
        def calls(self):
            return [[str(u) for u in args[0]] for _, name, args in mock.GetCalls()
                    if name == "ShowItems"]
    yield FileManager()
    _stop(proc)
    connection.close()


@pytest.fixture
def screenshot(xvfb, tmp_path):
    """screenshot(path=None) grabs the whole Xvfb screen as PNG; returns the path."""
    def grab(path=None):
        path = Path(path or tmp_path / f"screen-{time.monotonic_ns()}.png")
        subprocess.run(["import", "-window", "root", "-display", xvfb, str(path)],
                       check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        return path
    return grab
