"""Runs of the app: where it lives, the profile and environment it runs with, one run's
process and output, and its menu commands over D-Bus."""

import os
import re
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from harness import REPO, HarnessError
from harness.processes import Pipe, family, killpg, stop, tail

DEFAULT_APP = REPO / "build" / "누리솔.app" / "nurisol"


def app_binary():
    """The app: NURISOL_APP, else the build tree's; HarnessError if it is not there."""
    path = Path(os.environ.get("NURISOL_APP") or DEFAULT_APP)
    if not (path.is_file() and os.access(path, os.X_OK)):
        raise HarnessError(f"app binary not found or not executable: {path}\n"
                           "build it first (bash tools/build) or point NURISOL_APP at it")
    return path


_sandbox_works = None


def webkit_sandbox_works():
    """WebKit confines its helpers with bubblewrap, which cannot run in a plain chroot (such
    as a freshly bootstrapped test root): there, and only there, the app runs without it."""
    global _sandbox_works
    if _sandbox_works is None:
        try:
            probe = subprocess.run(["bwrap", "--ro-bind", "/", "/", "true"], capture_output=True)
            _sandbox_works = probe.returncode == 0
        except FileNotFoundError:
            _sandbox_works = False
    return _sandbox_works


class Profile:
    """A fresh HOME and XDG directories under root; survives app restarts. The runtime
    folder, where sockets live, gets a short path of its own: remove() deletes it."""

    def __init__(self, root):
        self.root = Path(root)
        self.home = self.root / "home"
        self.config_home = self.root / "config"
        self.data_home = self.root / "data"
        self.cache_home = self.root / "cache"
        self.runtime_dir = Path(tempfile.mkdtemp(prefix="nurisol-run-"))
        for d in (self.home, self.config_home, self.data_home, self.cache_home):
            d.mkdir(parents=True)

    def env(self):
        return {"HOME": str(self.home), "XDG_CONFIG_HOME": str(self.config_home),
                "XDG_DATA_HOME": str(self.data_home), "XDG_CACHE_HOME": str(self.cache_home),
                "XDG_RUNTIME_DIR": str(self.runtime_dir)}

    def remove(self):
        shutil.rmtree(self.runtime_dir, ignore_errors=True)


class AppRun:
    """One run of the app, in a process group of its own with its WebKit helpers. Its output
    goes to pipes the caller can wait on for a line, or with log to that file."""

    def __init__(self, argv, env, cwd, log=None):
        self.argv = argv
        self.env = env  # a second launch with it reaches this instance
        self.log_path = log
        self.started = time.time()
        self._out = self._err = None
        if log is None:
            self.proc = subprocess.Popen(
                argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                text=True, encoding="utf-8", errors="replace", start_new_session=True)
            self._out = Pipe(self.proc.stdout)
            self._err = Pipe(self.proc.stderr)
        else:
            with open(log, "wb") as out:
                self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                             stdout=out, stderr=out, start_new_session=True)

    @property
    def pid(self):
        return self.proc.pid

    def lines(self):
        """stdout so far, one string per line."""
        return self._out.lines()

    def stderr(self):
        return "\n".join(self._err.lines())

    def stderr_lines(self):
        return self._err.lines()

    def log_lines(self):
        """The log file's lines so far (a run started with log)."""
        try:
            return self.log_path.read_text(errors="replace").splitlines()
        except OSError:
            return []

    def tail(self, lines=15):
        """The last lines of its output (stderr, or the log), for failure messages."""
        return tail(self.stderr() if self._err else "\n".join(self.log_lines()), lines)

    def wait_for_line(self, pattern, timeout=30, start=0):
        """First stdout line (from index start on) matching the regex pattern."""
        line = self._out.wait_for(pattern, timeout, start)
        if line is None:
            code = self.proc.poll()
            state = "still running" if code is None else f"exited with {code}"
            raise AssertionError(f"no stdout line matching {pattern!r} within {timeout}s "
                                 f"(app {state})\nstdout:\n{tail(chr(10).join(self.lines()))}"
                                 f"\nstderr:\n{tail(self.stderr())}")
        return line

    def wait_for_stderr(self, pattern, timeout=30, start=0):
        """First stderr line (from index start on) matching the regex pattern."""
        line = self._err.wait_for(pattern, timeout, start)
        if line is None:
            raise AssertionError(f"no stderr line matching {pattern!r} within {timeout}s\n"
                                 f"stderr:\n{tail(self.stderr())}")
        return line

    def wait(self, timeout=60):
        """Waits for the app to exit; returns its exit code."""
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"app still running after {timeout}s\n"
                                 f"stderr:\n{self.tail(40)}") from None
        self._finish()
        return self.proc.returncode

    def terminate(self, timeout=10):
        """SIGTERM to the app itself, so it can shut down as it would on logout;
        SIGKILL after timeout. Returns the exit code."""
        code = stop(self.proc, timeout)
        self._finish()
        return code

    def kill(self):
        killpg(self.proc.pid)
        self.proc.wait()
        self._finish()

    def members(self, table, known):
        """Pids of the app and every process it started (see processes.family)."""
        return family(self.pid, table, known)

    def _finish(self):
        # Helpers inherit stdout/stderr: their leftovers would hold the pipes open.
        killpg(self.proc.pid)
        for pipe in (self._out, self._err):
            if pipe:
                pipe.join(5)


def app_env(display, bus, profile, service, scale=0.25, extra_env=None, wayland=None):
    """The app's environment on that X display (or, with wayland, a socket name in the
    profile's runtime folder, on Wayland alone), private bus, profile and stand-in service;
    extra_env entries override (None removes a variable)."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "LANG": "C.UTF-8",
        "DISPLAY": display,
        "DBUS_SESSION_BUS_ADDRESS": bus,
        **profile.env(),
        "NURISOL_SITE": service.site,
        "NURISOL_TRUST_CERT": service.cert,
        # The private bus has no desktop services: keep GTK from looking for them (with no
        # accessibility bus there GTK 4.8 warns at every start; test_accessibility.py starts
        # one and the app with accessibility on), and keep any GSettings inside the profile
        # so they survive restarts.
        "GDK_BACKEND": "x11",
        "GTK_A11Y": "none",
        "GSETTINGS_BACKEND": "keyfile",
    }
    if wayland:
        del env["DISPLAY"]
        env.update(WAYLAND_DISPLAY=wayland, GDK_BACKEND="wayland")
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


class AppLauncher:
    """Starts runs of the app against one bus, profile and service, on an X display or, with
    wayland, on Wayland alone; remembers them, to stop them and to look for GLib criticals."""

    def __init__(self, binary, display, bus, profile, service, wayland=None):
        self.binary = binary
        self.display = display
        self.wayland = wayland
        self.bus = bus
        self.profile = profile
        self.service = service
        self.runs = []

    def env(self, scale=0.25, extra_env=None):
        return app_env(self.display, self.bus, self.profile, self.service, scale, extra_env,
                       self.wayland)

    def start(self, args=(), scale=0.25, extra_env=None, log=None):
        """Starts the app; extra_env entries override (None removes a variable); with log,
        its output goes to that file."""
        run = AppRun([str(self.binary), *args], self.env(scale, extra_env), self.profile.home,
                     log)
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
        return [line for run in self.runs if run._err for line in run.stderr_lines()
                if re.search(r"-CRITICAL \*\*", line)]


# --- the app's actions (menu commands) over D-Bus -----------------------------

def _app_actions(bus_address):
    import dbus
    import dbus.bus
    connection = dbus.bus.BusConnection(bus_address)
    owner = connection.get_name_owner("kr.nurisol.Desktop")
    return connection, dbus.Interface(connection.get_object(owner, "/kr/nurisol/Desktop"),
                                      "org.gtk.Actions")


def activate_action(bus, name, *parameters):
    """Runs one of the app's actions (a menu command) over org.gtk.Actions."""
    import dbus
    connection, actions = _app_actions(bus)
    try:
        actions.Activate(name, dbus.Array(parameters, signature="v"),
                         dbus.Dictionary({}, signature="sv"))
    finally:
        connection.close()


def action_state(bus, name):
    """The state of a stateful action (a check mark), as a Python value."""
    connection, actions = _app_actions(bus)
    try:
        enabled, parameter, state = actions.Describe(name)
        return bool(state[0]) if state else None
    finally:
        connection.close()
