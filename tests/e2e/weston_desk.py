"""A headless Wayland desktop for the end-to-end tests: weston's headless backend with the
pixman renderer (so screenshots have pixels), its desktop shell, and the test desk module
(weston/test_desk.c) for what the headless backend lacks: a keyboard the tests type on and
xdg-activation, whose tokens the tests hand out and read back.

weston 10 (Debian 12) and 14 (Debian 13) name the backend and renderer options differently;
its own --help says which spelling it takes.
"""

import collections
import os
import socket
import subprocess
import tempfile
import time
from pathlib import Path

Window = collections.namedtuple("Window", "activated focused width height x y pid app_id title")
Activation = collections.namedtuple("Activation", "token issuer title")

# Linux input event codes (linux/input-event-codes.h) of the keys the tests press; with the
# compositor's default "us" layout.
_LETTERS = {ch: code for code, ch in enumerate("qwertyuiop", 16)}
_LETTERS.update({ch: code for code, ch in enumerate("asdfghjkl", 30)})
_LETTERS.update({ch: code for code, ch in enumerate("zxcvbnm", 44)})
KEY_CODES = {
    **_LETTERS,
    **{str(n): 1 + n for n in range(1, 10)}, "0": 11,
    "minus": 12, "equal": 13, "Return": 28, "Escape": 1, "BackSpace": 14, "Tab": 15,
    "space": 57,
    "ctrl": 29, "shift": 42, "alt": 56,
}
# Keys typed with shift on that layout, as xdotool would type them.
SHIFTED = {"plus": "equal"}


def _weston_options():
    """(backend option, renderer option) in the spelling this weston takes."""
    text = subprocess.run(["weston", "--help"], capture_output=True, text=True).stdout
    backend = ("--backend=headless-backend.so" if "headless-backend.so" in text
               else "--backend=headless")
    renderer = "--renderer=pixman" if "--renderer=" in text else "--use-pixman"
    return backend, renderer


def desk_module():
    """The test desk module for weston, built beside the app (tests/CMakeLists.txt)."""
    from harness.app import app_binary
    return Path(os.environ.get("NURISOL_WESTON_DESK") or
                app_binary().parent.parent / "tests" / "weston-test-desk.so")


class Weston:
    """weston on a socket in runtime_dir (the session's XDG_RUNTIME_DIR: WebKit's sandbox lets
    its helpers reach the display only there)."""

    SOCKET = "wayland-test"

    def __init__(self, module, runtime_dir, workdir, size=(1280, 1024)):
        if not Path(module).is_file():
            raise FileNotFoundError(f"the test desk module is not built: {module} (tools/setup "
                                    "installs libweston's headers; then build again)")
        self.runtime_dir = Path(runtime_dir)
        self.workdir = Path(workdir)
        self.control = self.runtime_dir / "test-desk"
        self.log = self.workdir / "weston.log"
        backend, renderer = _weston_options()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "XDG_RUNTIME_DIR": str(self.runtime_dir), "HOME": str(self.workdir),
                    "NURISOL_DESK_SOCKET": str(self.control)}
        # --debug: the screenshot protocol is offered only then. --idle-time=0: the shell would
        # lock the screen after five idle minutes, and a locked shell focuses no new window.
        self.proc = subprocess.Popen(
            ["weston", backend, renderer, f"--socket={self.SOCKET}", f"--width={size[0]}",
             f"--height={size[1]}", "--no-config", "--debug", "--idle-time=0",
             f"--modules={module}", f"--log={self.log}"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + 30
        while not (self.control.exists() and (self.runtime_dir / self.SOCKET).exists()):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"weston did not start:\n{self.log_tail()}")
            time.sleep(0.05)

    def log_tail(self, lines=30):
        text = self.log.read_text(errors="replace") if self.log.exists() else ""
        return "\n".join(text.splitlines()[-lines:])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def command(self, line):
        """One command to the test desk module; its reply."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(str(self.control))
            s.sendall(line.encode() + b"\n")
            s.shutdown(socket.SHUT_WR)
            reply = b""
            while chunk := s.recv(65536):
                reply += chunk
        return reply.decode("utf-8", errors="replace")

    # --- keyboard ---------------------------------------------------------------------

    def _press(self, name, pressed):
        assert self.command(f"key {KEY_CODES[name]} {int(pressed)}") == "ok\n"

    def key(self, *combos):
        """Types each combo ("z", "ctrl+f", "shift+Return", "ctrl+plus") on the desk's keyboard:
        modifiers down, the key down and up, modifiers up."""
        for combo in combos:
            *modifiers, name = combo.split("+")
            if name in SHIFTED:
                modifiers, name = [*modifiers, "shift"], SHIFTED[name]
            for modifier in modifiers:
                self._press(modifier, True)
            self._press(name, True)
            self._press(name, False)
            for modifier in reversed(modifiers):
                self._press(modifier, False)

    # --- windows and activation -------------------------------------------------------

    def token(self):
        """A new activation token, as a launcher or notification server would get one."""
        return self.command("token").strip()

    def windows(self, title=None):
        """The mapped windows (with that title), as the compositor sees them."""
        found = []
        for line in self.command("windows").splitlines():
            activated, focused, frame, pid, app_id, title_ = line.split("\t")
            size, position = frame.split("@")
            width, height = map(int, size.split("x"))
            x, y = position.split(",")
            window = Window(activated == "1", focused == "1", width, height, int(x), int(y),
                            int(pid), app_id, title_)
            if title is None or window.title == title:
                found.append(window)
        return found

    def activations(self):
        """Every activate request so far, oldest first."""
        return [Activation(*line.split("\t")) for line in self.command("activations").splitlines()]

    # --- screen -----------------------------------------------------------------------

    def screenshot(self, path):
        """The whole output as PNG at path, taken by weston-screenshooter."""
        with tempfile.TemporaryDirectory(dir=self.workdir) as shots:
            run = subprocess.run(["weston-screenshooter"],
                                 env={**self.env, "WAYLAND_DISPLAY": self.SOCKET}, cwd=shots,
                                 capture_output=True, text=True, timeout=30)
            taken = list(Path(shots).glob("*.png"))
            if run.returncode != 0 or len(taken) != 1:
                raise AssertionError(f"weston-screenshooter: {run.returncode} {taken} "
                                     f"{run.stderr}\n{self.log_tail()}")
            taken[0].rename(path)
        return Path(path)


class WaylandScreen:
    """What the tests of keys need of a screen, on the desk: keys go to the window the
    compositor focused, which is every window it maps."""

    def __init__(self, weston, title="누리솔"):
        self.weston = weston
        self.title = title

    def key(self, *combos):
        self.weston.key(*combos)

    def main_window_visible(self):
        return bool(self.weston.windows(self.title))

    def focus_main_window(self):
        deadline = time.monotonic() + 15
        while not any(w.focused and w.activated for w in self.weston.windows(self.title)):
            if time.monotonic() > deadline:
                raise AssertionError(f"the compositor never focused {self.title}: "
                                     f"{self.weston.windows()}")
            time.sleep(0.05)
