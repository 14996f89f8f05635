"""Plumbing shared by the benchmarks: child processes and their cleanup, the
process table, Xvfb, a window manager, a private session bus and the stand-in
service (tools/standin/standin.py)."""

import contextlib
import ctypes
import http.client
import json
import os
import re
import select
import shutil
import signal
import ssl
import subprocess
import sys
import threading
import tempfile
import time
from pathlib import Path
from urllib.parse import urlsplit

REPO = Path(__file__).resolve().parents[1]
STANDIN = REPO / "tools" / "standin" / "standin.py"
PYTHON = "/usr/bin/python3"
DEFAULT_APP = REPO / "build" / "누리솔.app" / "nurisol"


class BenchError(Exception):
    pass


# --- processes ----------------------------------------------------------------

def read_fd_line(fd, timeout, what):
    """One line from a raw fd (Xvfb's -displayfd, dbus-daemon's --print-address)."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise BenchError(f"{what} did not report within {timeout:.0f}s")
        chunk = os.read(fd, 256)
        if not chunk:
            raise BenchError(f"{what} exited before reporting")
        data += chunk
    return data.decode().strip()


def stop(proc, timeout=10):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def become_subreaper():
    """Orphans of our children get reparented to us instead of to init, so a
    helper that double-forks away from its browser is still found and reaped."""
    PR_SET_CHILD_SUBREAPER = 36
    try:
        return ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0
    except (OSError, AttributeError):
        return False


class Proc:
    __slots__ = ("pid", "name", "state", "ppid", "pgrp", "sid", "cpu", "start")

    def __init__(self, pid, name, state, ppid, pgrp, sid, cpu, start):
        self.pid, self.name, self.state = pid, name, state
        self.ppid, self.pgrp, self.sid, self.cpu, self.start = ppid, pgrp, sid, cpu, start


def process_table(zombies=False):
    """pid -> Proc for every live process, and every zombie if asked. cpu is
    utime + stime in clock ticks, over all of the process's threads."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        # comm may hold spaces and parentheses: split at the last ')'.
        head, _, rest = stat.rpartition(")")
        fields = rest.split()
        if len(fields) < 20 or (fields[0] == "Z" and not zombies):
            continue
        table[int(entry)] = Proc(int(entry), head.partition("(")[2], fields[0], int(fields[1]),
                                 int(fields[2]), int(fields[3]),
                                 int(fields[11]) + int(fields[12]), int(fields[19]))
    return table


def children_map(table):
    kids = {}
    for p in table.values():
        kids.setdefault(p.ppid, []).append(p.pid)
    return kids


def subtree(roots, kids):
    seen, todo = set(), list(roots)
    while todo:
        pid = todo.pop()
        if pid not in seen:
            seen.add(pid)
            todo.extend(kids.get(pid, ()))
    return seen


def interrupt(signum, frame):
    raise KeyboardInterrupt


def unwind_on_signals():
    """SIGTERM/SIGHUP unwind like Ctrl-C, so cleanup always runs. SIGINT too
    when started in the background, where the shell had it ignored."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, interrupt)


def kill_descendants():
    """SIGKILLs and reaps every process still below this one."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)  # a second Ctrl-C must not cut this short
    me = os.getpid()
    for _ in range(100):
        table = process_table(zombies=True)
        left = subtree({me}, children_map(table)) - {me}
        if not left:
            return
        for pid in left:
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.kill(pid, signal.SIGKILL)
            if table[pid].ppid == me:
                with contextlib.suppress(ChildProcessError):
                    os.waitpid(pid, os.WNOHANG)
        time.sleep(0.1)
    print(f"warning: could not clear processes {sorted(left)}", file=sys.stderr)


# --- display and bus ----------------------------------------------------------

def start_xvfb(workdir):
    read_end, write_end = os.pipe()
    with open(workdir / "xvfb.log", "wb") as err:
        # -noreset: otherwise the server resets as each run's last client leaves,
        # racing the next run's connection.
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=err, start_new_session=True)
    os.close(write_end)
    try:
        return proc, ":" + read_fd_line(read_end, 30, "Xvfb")
    except BenchError:
        stop(proc)
        raise
    finally:
        os.close(read_end)


def start_window_manager(display, home):
    """Openbox: without a window manager, closing a window and which window is
    in front do not work as on a desktop."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display,
           "HOME": str(home)}
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        if subprocess.run(["wmctrl", "-m"], env=env, capture_output=True).returncode == 0:
            return wm
        time.sleep(0.1)
    stop(wm)
    raise BenchError("the window manager did not start")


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


def start_session_bus(folder):
    """(process, address) of a private session bus with no service directories,
    so nothing on the machine (a real notification daemon, a11y) joins in.
    folder should have a short path: socket paths are limited to ~108 bytes."""
    conf = folder / "session.conf"
    conf.write_text(BUS_CONFIG.format(dir=folder))
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(
        ["dbus-daemon", f"--config-file={conf}", "--nofork", f"--print-address={write_end}"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    try:
        return proc, read_fd_line(read_end, 30, "dbus-daemon")
    except BenchError:
        stop(proc)
        raise
    finally:
        os.close(read_end)


_sandbox_works = None


def start_desktop(cleanup, workdir):
    """Xvfb, openbox and a private session bus, each stopped by `cleanup`.
    Returns (display, bus address, the three processes' pids)."""
    xvfb, display = start_xvfb(workdir)
    cleanup.callback(stop, xvfb)
    (workdir / "wm").mkdir()
    wm = start_window_manager(display, workdir / "wm")
    cleanup.callback(stop, wm)
    (workdir / "bus").mkdir()
    bus, address = start_session_bus(workdir / "bus")
    cleanup.callback(stop, bus)
    return display, address, {xvfb.pid, wm.pid, bus.pid}


def webkit_sandbox_works():
    """WebKit confines its helpers with bubblewrap, which cannot run in a plain
    chroot: there, and only there, the app has to run without it."""
    global _sandbox_works
    if _sandbox_works is None:
        try:
            probe = subprocess.run(["bwrap", "--ro-bind", "/", "/", "true"], capture_output=True)
            _sandbox_works = probe.returncode == 0
        except FileNotFoundError:
            _sandbox_works = False
    return _sandbox_works


def missing_tools(*tools):
    return [tool for tool in tools if not shutil.which(tool)]


# --- the stand-in service -----------------------------------------------------

# Runs the stand-in with TCP_NODELAY on its connections.
# Its modules sit beside it: their folder goes first on the path, as when it runs as a script.
_NODELAY_BOOT = ("import os, runpy, socketserver, sys; "
                 "socketserver.StreamRequestHandler.disable_nagle_algorithm = True; "
                 "sys.argv = sys.argv[1:]; sys.path.insert(0, os.path.dirname(sys.argv[0])); "
                 "runpy.run_path(sys.argv[0], run_name='__main__')")


class Standin:
    def __init__(self, state_dir, log_path, nodelay=False):
        """nodelay: TCP_NODELAY on every connection, as production servers set it.
        The stand-in writes an answer's headers and body apart, so with Nagle's
        algorithm the body can wait for the client's delayed ACK (~40 ms)."""
        self._log = open(log_path, "wb")
        boot = ["-c", _NODELAY_BOOT] if nodelay else []
        self.proc = subprocess.Popen(
            [PYTHON, *boot, str(STANDIN), "--port", "0", "--state-dir", str(state_dir)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._log,
            start_new_session=True)
        line = self._first_line(30)
        match = re.fullmatch(r"READY (https://\S+) CERT=(/.+)", line or "")
        if not match:
            raise BenchError(f"stand-in did not start (said {line!r}); see {log_path}")
        self.site, self.cert = match[1], match[2]
        url = urlsplit(self.site)
        self.host, self.port = url.hostname, url.port
        self._tls = ssl.create_default_context(cafile=self.cert)
        # Nothing else reads its stdout; keep the pipe from filling.
        threading.Thread(target=self.proc.stdout.read, daemon=True).start()

    def _first_line(self, timeout):
        fd = self.proc.stdout.fileno()
        try:
            return read_fd_line(fd, timeout, "stand-in")
        except BenchError:
            return None

    def _control(self, method, path, payload=None, http_timeout=10):
        conn = http.client.HTTPSConnection(self.host, self.port, context=self._tls,
                                           timeout=http_timeout)
        try:
            body = None if payload is None else json.dumps(payload)
            conn.request(method, "/_control/" + path, body=body,
                         headers={"Content-Type": "application/json"})
            reply = conn.getresponse()
            data = reply.read()
            if reply.status != 200:
                raise BenchError(f"{method} /_control/{path}: {reply.status} {data[:200]!r}")
            return json.loads(data)
        finally:
            conn.close()

    def config(self, **changes):
        return self._control("POST", "config", changes)

    def reset(self):
        self._control("POST", "reset")

    def state(self):
        return self._control("GET", "state")

    def message(self, **fields):
        """Posts a message (room, name, text, ding); returns its id."""
        return self._control("POST", "message", fields)["id"]

    def messages(self, count, **fields):
        """Posts count messages at once (room, name, text with "{n}" = 1..count, ding);
        returns their ids."""
        return self._control("POST", "messages", {"count": count, **fields})["ids"]

    def call(self, **fields):
        """Rings a call (kind, cname, room, with_message); returns {"id", "msg"}."""
        return self._control("POST", "call", fields)

    def read(self, room, upto):
        """Sets room's read mark to upto; returns the mark's event number."""
        return self._control("POST", "read", {"room": room, "upto": upto})["seq"]

    def faults(self, *names):
        """Queues faults for the next polls, one each."""
        return self._control("POST", "faults", {"queue": list(names)})["pending"]

    def end_sessions(self):
        """Ends every session; returns how many there were."""
        return self._control("POST", "end_sessions", {})["ended"]

    def polls(self, reach=0, timeout=0.0):
        """{"polls", "statuses", "faults"} once reach polls came in, or after timeout s."""
        return self._control("GET", f"polls?reach={reach}&timeout={timeout}",
                             http_timeout=timeout + 10)

    def close(self):
        stop(self.proc)
        self._log.close()


def check_env_items(parser, items):
    """Rejects --*-env values that are not VAR=VALUE."""
    for item in items:
        if "=" not in item:
            parser.error(f"expected VAR=VALUE, got {item!r}")


def add_nice_option(parser):
    parser.add_argument("--nice", type=int, default=0, metavar="N",
                        help="run the benchmark and everything it starts at this niceness "
                             "(0); a negative one (as root) keeps other work on a shared "
                             "machine from setting the pace")


def apply_nice(nice):
    """Changes this process's niceness to `nice`; every process it starts inherits it."""
    if nice:
        os.setpriority(os.PRIO_PROCESS, 0, nice)


def work_directory(cleanup, prefix, keep):
    """A fresh temporary folder, deleted by `cleanup` unless `keep`, then its path is printed."""
    workdir = Path(tempfile.mkdtemp(prefix=prefix))
    if keep:
        print(f"work directory: {workdir}")
    else:
        cleanup.callback(shutil.rmtree, workdir, ignore_errors=True)
    return workdir
