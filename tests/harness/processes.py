"""Child processes: starting, reading and stopping them, and the machine's process table (who
is below whom, which helpers are an app's)."""

import os
import re
import select
import signal
import subprocess
import threading
import time

from harness import HarnessError

PYTHON = "/usr/bin/python3"  # Debian's: the one with python3-gi and python3-dbus


def read_fd_line(fd, timeout, what):
    """One line from a raw fd (Xvfb's -displayfd, dbus-daemon's --print-address)."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise HarnessError(f"{what} did not report within {timeout:g} s")
        chunk = os.read(fd, 256)
        if not chunk:
            raise HarnessError(f"{what} exited before reporting (got {data!r})")
        data += chunk
    return data.decode().strip()


def stop(proc, timeout=10):
    """SIGTERM, then SIGKILL if it will not go. Returns the exit code."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return proc.returncode


def killpg(pgid, sig=signal.SIGKILL):
    try:
        os.killpg(pgid, sig)
    except ProcessLookupError:
        pass


def tail(text, lines=40):
    return "\n".join(text.splitlines()[-lines:])


class Pipe:
    """Drains a child's text pipe on a thread, so a chatty child never stalls on a full pipe,
    and lets the caller wait for a line."""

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


# --- the process table --------------------------------------------------------

class Proc:
    __slots__ = ("pid", "name", "state", "ppid", "pgrp", "sid", "cpu", "start")

    def __init__(self, pid, name, state, ppid, pgrp, sid, cpu, start):
        self.pid, self.name, self.state = pid, name, state
        self.ppid, self.pgrp, self.sid, self.cpu, self.start = ppid, pgrp, sid, cpu, start


def process_table(zombies=False):
    """pid -> Proc for every live process, and every zombie if asked. name is the kernel's
    (15 characters at most); cpu is utime + stime in clock ticks, over all of its threads."""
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


def descendants_named(pid, name):
    """The live processes below pid (WebKit's sandbox, bwrap, may sit between) with that
    kernel name, sorted."""
    table = process_table()
    return sorted(p for p in subtree({pid}, children_map(table)) - {pid}
                  if p in table and table[p].name == name)


def dead(pid):
    """True once pid is gone or a zombie."""
    process = process_table(zombies=True).get(pid)
    return process is None or process.state == "Z"


def family(root, table, known):
    """Pids of root and every process it started, including helpers that left its tree: they
    keep its session or process group, or land on this process as subreaper (known: this
    process's own children that are not root's)."""
    me = os.getpid()
    roots = {root}
    roots |= {pid for pid, p in table.items() if root in (p.sid, p.pgrp)}
    roots |= {pid for pid, p in table.items()
              if p.ppid == me and pid not in known and pid != root}
    return subtree(roots, children_map(table)) & table.keys()
