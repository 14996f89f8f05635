"""The desktop the app runs on: an Xvfb screen with a window manager, a private session bus,
and the app's main window on that screen as a user sees it."""

import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from harness import HarnessError, wait_until
from harness.processes import read_fd_line, stop, tail

WINDOW_TITLE = "누리솔"


class Screen:
    """An Xvfb of that size and, unless window_manager is False, openbox on it: focus,
    activation, closing and minimising then work as on a desktop."""

    def __init__(self, workdir, size="1280x1024", window_manager=True):
        self.xvfb, self.display = _start_xvfb(Path(workdir), size)
        self.wm = None
        if window_manager:
            home = Path(workdir) / "wm"
            home.mkdir(exist_ok=True)
            try:
                self.wm = _start_window_manager(self.display, home)
            except HarnessError:
                stop(self.xvfb)
                raise

    @property
    def pids(self):
        return {p.pid for p in (self.xvfb, self.wm) if p is not None}

    def stop(self):
        if self.wm is not None:
            stop(self.wm)
        stop(self.xvfb)


def _start_xvfb(workdir, size):
    log = workdir / "xvfb.log"
    read_end, write_end = os.pipe()
    with open(log, "wb") as err:
        # -noreset: the server would otherwise reset whenever the last client (an app run)
        # disconnects, racing the next run's connection.
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=err, start_new_session=True)
    os.close(write_end)
    try:
        return proc, ":" + read_fd_line(read_end, 30, "Xvfb")
    except HarnessError as e:
        stop(proc)
        raise HarnessError(f"Xvfb did not start: {e}\n"
                           f"{tail(log.read_text(errors='replace'))}") from None
    finally:
        os.close(read_end)


def _start_window_manager(display, home):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display, "HOME": str(home)}
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        if subprocess.run(["wmctrl", "-m"], env=env, capture_output=True).returncode == 0:
            return wm
        time.sleep(0.1)
    stop(wm)
    raise HarnessError("the window manager did not start")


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


class SessionBus:
    """A private session bus with no service directories: nothing on the machine (a real
    notification daemon, portals, a11y) can be activated onto it; only what a test or a
    benchmark puts there exists.

    Its socket lives in folder, which needs a short path (socket paths are limited to ~108
    bytes); without one it gets a temporary folder of its own, removed by stop()."""

    def __init__(self, folder=None):
        self._own_folder = folder is None
        self.folder = Path(tempfile.mkdtemp(prefix="nurisol-bus-") if folder is None else folder)
        self.folder.mkdir(exist_ok=True)
        conf = self.folder / "session.conf"
        conf.write_text(BUS_CONFIG.format(dir=self.folder))
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["dbus-daemon", f"--config-file={conf}", "--nofork", f"--print-address={write_end}"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        try:
            self.address = read_fd_line(read_end, 30, "dbus-daemon")
        except HarnessError:
            self.stop()
            raise
        finally:
            os.close(read_end)

    def stop(self):
        stop(self.proc)
        if self._own_folder:
            shutil.rmtree(self.folder, ignore_errors=True)


# --- the app's main window ----------------------------------------------------

def main_window_visible(display):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                           env={"DISPLAY": display}, capture_output=True, text=True)
    return bool(found.stdout.split())


def close_main_window(display, alive=None):
    """Closes the main window as a user does (the window manager's close), which hides it,
    and waits until it is gone from the screen."""
    subprocess.run(["wmctrl", "-c", WINDOW_TITLE], env={"DISPLAY": display}, check=True)
    wait_until(lambda: not main_window_visible(display), what="the window to hide", alive=alive)
