"""Fixtures for 누리솔 Desktop's end-to-end tests, made of the harness the benchmarks share
(tests/harness).

Every test gets its own D-Bus session bus, profile and stand-in service; one
Xvfb serves the whole session. Run with Debian's interpreter, which has the
D-Bus bindings:

    /usr/bin/python3 -m pytest tests/e2e

The app is <repo>/build/누리솔.app/nurisol unless NURISOL_APP names another.
"""

import contextlib
import subprocess
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))  # the harness

from harness import HarnessError  # noqa: E402
from harness.app import AppLauncher, Profile, app_binary  # noqa: E402
from harness.default_handler import DefaultHandler  # noqa: E402
from harness.desktop import Screen, SessionBus, main_window_visible  # noqa: E402
from harness.file_manager import FileManager  # noqa: E402
from harness.launcher_entry import LauncherEntry  # noqa: E402
from harness.notifications import NotificationServer  # noqa: E402
from harness.processes import tail  # noqa: E402
from harness.service import Standin  # noqa: E402
from harness.tray import SniWatcher  # noqa: E402


@contextlib.contextmanager
def starting():
    """What cannot start fails the test with the harness's reason, without a traceback."""
    try:
        yield
    except HarnessError as e:
        pytest.fail(str(e), pytrace=False)


@contextlib.contextmanager
def started(make):
    """make()'s recorder or service for the test, stopped after it."""
    with starting():
        thing = make()
    try:
        yield thing
    finally:
        thing.stop()


@contextlib.contextmanager
def started_later(make):
    """start(), for the test to bring up make()'s recorder when it chooses; returns it. Every
    one started is stopped after the test."""
    things = []

    def start():
        with starting():
            things.append(make())
        return things[-1]
    try:
        yield start
    finally:
        for thing in things:
            thing.stop()


# --- X server and D-Bus -------------------------------------------------------

@pytest.fixture(scope="session")
def xvfb(tmp_path_factory):
    """The display (":N") of an Xvfb with a window manager, shared by the whole session."""
    with started(lambda: Screen(tmp_path_factory.mktemp("xvfb"))) as screen:
        yield screen.display


@pytest.fixture
def bus():
    """Address of a private session bus for this test alone, with no service directories:
    only what a fixture puts there exists."""
    with started(SessionBus) as session_bus:
        yield session_bus.address


# --- recorders of the desktop's services --------------------------------------

@pytest.fixture
def notifications(bus):
    """A recording notification server on `bus` (harness/notifications.py)."""
    with started(lambda: NotificationServer(bus)) as server:
        yield server


@pytest.fixture
def notification_server(bus):
    """start() brings up the recording notification server later in a test; returns it."""
    with started_later(lambda: NotificationServer(bus)) as start:
        yield start


@pytest.fixture
def launcher(bus):
    """Records the launcher badge: Update signals of com.canonical.Unity.LauncherEntry on `bus`."""
    with started(lambda: LauncherEntry(bus)) as recorder:
        yield recorder


@pytest.fixture
def tray_watcher(bus):
    """start() brings up a StatusNotifierWatcher stand-in on `bus` (harness/tray.py) and
    returns it; a test may start one after the app, or stop one and start another."""
    with started_later(lambda: SniWatcher(bus)) as start:
        yield start


@pytest.fixture
def file_manager(bus):
    """org.freedesktop.FileManager1 on `bus`; .calls() lists the uris of each ShowItems."""
    with started(lambda: FileManager(bus)) as manager:
        yield manager


@pytest.fixture
def default_handler(profile):
    return DefaultHandler(profile)


# --- profile and stand-in service ---------------------------------------------

@pytest.fixture
def profile(tmp_path):
    p = Profile(tmp_path / "profile")
    yield p
    p.remove()


@pytest.fixture(scope="session")
def standin_state(tmp_path_factory):
    """Shared state dir, so openssl makes the certificate once per session."""
    return tmp_path_factory.mktemp("standin")


@pytest.fixture
def service(standin_state, tmp_path):
    with starting():
        s = Standin(standin_state, tmp_path / "standin.log")
    yield s
    if s.proc.poll() is None:  # a test may have stopped it on purpose
        code = s.stop()
        assert code == 0, f"stand-in exited with {code} on SIGTERM:\n{tail(s.stderr())}"


# --- the app ------------------------------------------------------------------

@contextlib.contextmanager
def launched(display, bus, profile, service, wayland=None):
    """An AppLauncher; its runs are stopped after the test, which fails on a GLib CRITICAL:
    a bug in the app even when everything else worked."""
    with starting():
        launcher = AppLauncher(app_binary(), display, bus, profile, service, wayland)
    yield launcher
    launcher.close()
    assert not launcher.criticals(), "\n".join(launcher.criticals())


@pytest.fixture
def app(xvfb, bus, profile, service):
    with launched(xvfb, bus, profile, service) as launcher:
        yield launcher


@pytest.fixture
def small_screen_app(bus, profile, service, tmp_path):
    """Like `app`, on a 1280x720 screen of its own (with a window manager)."""
    with started(lambda: Screen(tmp_path, "1280x720")) as screen:
        with launched(screen.display, bus, profile, service) as launcher:
            yield launcher


@pytest.fixture
def page(app, service, xvfb):
    """The app running, logged in, its page taking scripts from the test."""
    from helpers import SCALE, wait_until
    service.config(autologin=True, remote=True)
    run = app.start(scale=SCALE)
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    assert service.js("location.pathname") == "/talk/"
    return run


@pytest.fixture
def screenshot(xvfb, tmp_path):
    """screenshot(path=None) grabs the whole Xvfb screen as PNG; returns the path."""
    def grab(path=None):
        path = Path(path or tmp_path / f"screen-{time.monotonic_ns()}.png")
        subprocess.run(["import", "-window", "root", "-display", xvfb, str(path)],
                       check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        return path
    return grab


# --- Wayland ------------------------------------------------------------------

@pytest.fixture
def weston(profile, tmp_path):
    """A headless weston for this test, on a socket in the profile's runtime folder (see
    weston_desk.py)."""
    from weston_desk import Weston, desk_module
    try:
        compositor = Weston(desk_module(), profile.runtime_dir, tmp_path)
    except (FileNotFoundError, RuntimeError, HarnessError) as e:
        pytest.fail(str(e), pytrace=False)
    yield compositor
    compositor.stop()


@pytest.fixture
def wayland_app(weston, bus, profile, service):
    """Like `app`, on the weston of `weston` with no X display at all."""
    with launched(None, bus, profile, service, wayland=weston.SOCKET) as launcher:
        yield launcher
