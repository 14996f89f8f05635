"""The app on Wayland alone: under a headless weston (weston_desk.py) with GDK_BACKEND=wayland
and no X display. Its window maps and shows the page; a second launch and a notification click
bring the window back with the activation token they were given; the keys work as on X11
(key_checks.py), typed on the compositor's keyboard."""

import itertools
import subprocess
from pathlib import Path

import pytest

from helpers import SCALE, answers, wait_until
from key_checks import (check_find_in_page_counts_and_steps_through_matches,
                        check_the_page_gets_keys_first_and_can_keep_them)
from weston_desk import Activation, WaylandScreen

TITLE = "누리솔"
MARKER = "#ff00aa"  # a colour nothing else on the screen has
MARKER_CSS_SIZE = (120, 80)


def environment_of(pid):
    raw = Path(f"/proc/{pid}/environ").read_bytes()
    return dict(item.split("=", 1) for item in raw.decode(errors="replace").split("\0") if item)


def main_window(weston, run):
    """The app's main window as the compositor has it mapped, once it is; None before."""
    found = [w for w in weston.windows(TITLE) if w.pid == run.pid]
    return found[0] if len(found) == 1 else None


def presented(weston, run):
    """The main window once it is mapped and the compositor gave it the keyboard."""
    window = main_window(weston, run)
    return window if window and window.activated and window.focused else None


def start_on_wayland(wayland_app, weston, service, **extra_env):
    """The app logged in on Wayland, its window presented; asserts first that it runs on
    Wayland alone: no X display in its environment, and its window is a surface this weston
    (which runs no X server) mapped for the app's own process."""
    service.config(autologin=True, remote=True)
    run = wayland_app.start(scale=SCALE, extra_env=extra_env)
    window = wait_until(lambda: presented(weston, run), timeout=30, what="the window on Wayland")
    env = environment_of(run.pid)
    assert "DISPLAY" not in env and env["GDK_BACKEND"] == "wayland", env
    assert (window.app_id, window.width, window.height) == ("kr.nurisol.Desktop", 460, 780)
    assert service.js("location.pathname") == "/talk/"
    return run


def hide_with_ctrl_w(weston, run):
    WaylandScreen(weston).key("ctrl+w")
    wait_until(lambda: main_window(weston, run) is None, what="Ctrl+W to hide the window")


def pixels(image, *args):
    """ImageMagick's answer about image (convert IMAGE ARGS... info:)."""
    return subprocess.run(["convert", str(image), *args, "info:"], capture_output=True,
                          text=True, check=True).stdout.strip()


def marker_pixels(image):
    """How many pixels of the image are the marker's colour."""
    return int(float(pixels(image, "-fill", "black", "+opaque", MARKER, "-fill", "white",
                            "-opaque", MARKER, "-format", "%[fx:mean*w*h]")))


def test_the_window_maps_and_shows_the_page(wayland_app, weston, service, tmp_path):
    run = start_on_wayland(wayland_app, weston, service)
    window = main_window(weston, run)

    def window_shot(name):
        screen = weston.screenshot(tmp_path / f"{name}-screen.png")
        crop = tmp_path / f"{name}-window.png"
        subprocess.run(["convert", str(screen), "-crop",
                        f"{window.width}x{window.height}+{window.x}+{window.y}", "+repage",
                        str(crop)], check=True)
        return crop

    # The page as drawn: menu bar, header, rooms and text in many colours, none of them the
    # marker's yet.
    before = window_shot("before")
    assert pixels(before, "-format", "%wx%h") == f"{window.width}x{window.height}"
    assert int(pixels(before, "-format", "%k")) > 50
    assert marker_pixels(before) == 0

    # A block the page draws now shows up in the window, whole and at its size.
    width, height = MARKER_CSS_SIZE
    service.js(f"var m = document.createElement('div'); m.style.cssText = 'position: fixed; "
               f"left: 20px; top: 20px; width: {width}px; height: {height}px; "
               f"background: {MARKER}; z-index: 99999'; document.body.appendChild(m); 1")
    shots = itertools.count()

    def marker_shown():
        shot = window_shot(f"after-{next(shots)}")
        return shot if marker_pixels(shot) else None
    after = wait_until(marker_shown, what="the marker in the window")
    assert marker_pixels(after) == width * height


@pytest.mark.parametrize("launch, token_given", [("first", True), ("second", True),
                                                 ("second", False)],
                         ids=["first-launch", "second-launch", "second-launch-without-token"])
def test_a_launch_presents_the_window_with_the_launchers_token(wayland_app, weston, service,
                                                               launch, token_given):
    # As a desktop starts an app: XDG_ACTIVATION_TOKEN in the launcher's environment.
    token = weston.token() if token_given else None
    if launch == "first":
        run = start_on_wayland(wayland_app, weston, service, XDG_ACTIVATION_TOKEN=token)
        before = 0
    else:  # handed over to the app already running, its window closed
        run = start_on_wayland(wayland_app, weston, service)
        hide_with_ctrl_w(weston, run)
        before = len(weston.activations())
        second = wayland_app.start(scale=SCALE, extra_env={"XDG_ACTIVATION_TOKEN": token})
        assert second.wait(30) == 0, second.stderr()
        wait_until(lambda: presented(weston, run), what="the window back")
    activations = wait_until(lambda: weston.activations()[before:], what="its activation")
    if token_given:
        assert activations == [Activation(token, "test", TITLE)]
    else:  # the control: given none, the toolkit asks the compositor for a token of its own
        assert [(a.issuer, a.title) for a in activations] == [("client", TITLE)]
    assert run.proc.poll() is None


def test_a_notification_click_raises_the_window_with_the_servers_token(
        wayland_app, weston, service, notifications):
    service.config(poll_hold=2)
    run = start_on_wayland(wayland_app, weston, service)
    wait_until(lambda: answers(service), what="the first answered poll")
    hide_with_ctrl_w(weston, run)
    service.message(room="family", name="엄마", text="전화 좀 해")
    nid = wait_until(lambda: notifications.notified(), what="the notification")[0]["id"]
    before = len(weston.activations())

    # As servers send them: the token first, then the action it belongs to.
    token = weston.token()
    notifications.emit_signal("ActivationToken", "us", [nid, token])
    notifications.invoke_action(nid)
    wait_until(lambda: presented(weston, run), what="the window")
    assert wait_until(lambda: weston.activations()[before:], what="its activation") == \
        [Activation(token, "test", TITLE)]


@pytest.mark.parametrize("saved", ["600x500", "1100x1000"])
def test_a_saved_size_is_kept_where_it_fits_the_screen(wayland_app, weston, service, profile,
                                                       saved):
    """On Wayland the app knows the monitor's size but not its panels: a saved size that does
    not fit the 1280x1024 screen is shrunk so that it does."""
    settings = profile.config_home / "nurisol" / "defaults.ini"
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text(f"[nurisol]\nnurisol-main={saved}\n")
    run = wayland_app.start(scale=SCALE)
    window = wait_until(lambda: presented(weston, run), timeout=30, what="the window")
    if saved == "600x500":
        assert (window.width, window.height) == (600, 500)
    else:
        assert window.width == 1100 and 600 <= window.height < 1024 - 32, window  # 32: the panel


@pytest.fixture
def wayland_page(wayland_app, weston, service):
    """The app on Wayland with test hooks, logged in, its page taking scripts from the test."""
    return start_on_wayland(wayland_app, weston, service, NURISOL_TEST_HOOKS=1)


def test_the_page_gets_keys_first_and_can_keep_them(wayland_page, weston, service, profile, bus):
    check_the_page_gets_keys_first_and_can_keep_them(WaylandScreen(weston), service, profile, bus)


def test_find_in_page_counts_and_steps_through_matches(wayland_page, weston, service):
    check_find_in_page_counts_and_steps_through_matches(WaylandScreen(weston), wayland_page,
                                                        service)
