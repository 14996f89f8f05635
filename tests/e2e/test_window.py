"""The main window's lifecycle: closing only hides it, the app lives on, a second launch
brings the same page back, and looking at it clears the badge."""

import subprocess
import time

import pytest

from helpers import (SCALE, MenuBarWatch, action_state, activate_action, answers,
                     close_main_window, main_window_visible, wait_until, windows_titled)


def page_loads(service):
    return sum(1 for r in service.state()["requests"] if r["path"] == "/talk/")


def test_ctrl_w_hides_and_a_second_launch_shows_the_same_page(app, service, notifications,
                                                               launcher, xvfb):
    service.config(autologin=True, poll_hold=2)
    run = app.start(scale=SCALE)
    wait_until(lambda: answers(service), what="the first answered poll")
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    loads = page_loads(service)

    # Real key events (XTEST) to the focused window; events sent to a window are ignored.
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^누리솔$", "windowactivate",
                    "--sync"], env={"DISPLAY": xvfb}, check=True)
    subprocess.run(["xdotool", "key", "ctrl+w"], env={"DISPLAY": xvfb}, check=True)
    wait_until(lambda: not main_window_visible(xvfb), what="Ctrl+W to hide the window")
    assert run.proc.poll() is None

    service.message(room="family", name="엄마", text="어디니?")
    launcher.wait_for(lambda u: u[1].get("count") == 1)

    second = app.start(scale=SCALE)
    assert second.wait(30) == 0, second.stderr()
    wait_until(lambda: main_window_visible(xvfb), what="the window to come back")
    launcher.wait_for(lambda u: u[1].get("count-visible") is False)  # seen: badge cleared
    time.sleep(0.5)
    assert page_loads(service) == loads, "the page was shown as it was, not reloaded"
    assert run.proc.poll() is None


def test_delivery_goes_on_without_a_notification_server_and_uses_one_that_starts(
        app, service, notification_server, launcher, xvfb):
    service.config(autologin=True, poll_hold=2)
    run = app.start(scale=SCALE)
    wait_until(lambda: answers(service), what="the first answered poll")
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    close_main_window(xvfb)

    service.message(room="family", text="아무도 못 봐요")
    launcher.wait_for(lambda u: u[1].get("count") == 1)  # nothing blocked the poll thread

    server = notification_server()
    service.message(room="family", text="이제 보여요")
    shown = wait_until(lambda: len(server.notified()) == 2 and server.notified(),
                       what="both notifications on the new server")
    assert [n["body"] for n in shown] == ["아무도 못 봐요", "이제 보여요"]  # the first waited
    launcher.wait_for(lambda u: u[1].get("count") == 2)
    assert run.proc.poll() is None


def test_window_size_is_restored_after_a_restart(app, service, xvfb, profile):
    run = app.start(scale=SCALE)
    wait_until(lambda: windows_titled(xvfb, "누리솔") == [(460, 780)], what="the first window")
    resize = ["wmctrl", "-r", "누리솔", "-e", "0,20,20,700,900"]
    wait_until(lambda: subprocess.run(resize, env={"DISPLAY": xvfb}).returncode == 0,
               what="the window manager to take the window")
    wait_until(lambda: windows_titled(xvfb, "누리솔") == [(700, 900)], what="the resize")
    # The size is saved once resizing settles.
    settings = profile.config_home / "nurisol" / "defaults.ini"
    wait_until(lambda: settings.exists() and "700x900" in settings.read_text(),
               what="the size to be saved")
    run.terminate()

    app.start(scale=SCALE)
    wait_until(lambda: windows_titled(xvfb, "누리솔") == [(700, 900)], what="the saved size")



def test_menu_changes_replace_only_what_changed(app, service, bus, profile, xvfb):
    service.config(autologin=True, remote=True)
    app.start(scale=SCALE)
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    assert service.js("location.pathname") == "/talk/"
    watch = MenuBarWatch(bus)
    try:
        before = watch.groups()
        assert [label for label, _ in before] == ["누리솔", "편집", "보기", "창"]

        # Page menus go in between; the fixed menus around them stay as they are.
        post = "webkit.messageHandlers.native.postMessage(%s); true"
        service.js(post % "{op: 'menu', defs: [{t: '대화', items: [{t: '새 대화', id: 'n'}]}]}")
        wait_until(lambda: len(watch.groups()) == 5, what="the page menu")
        after = watch.groups()
        assert [label for label, _ in after] == ["누리솔", "편집", "대화", "보기", "창"]
        assert after[:2] + after[3:] == before
        service.js(post % "{op: 'menu', defs: [{t: '대화', items: [{t: '새 대화', id: 'm'}]}]}")
        wait_until(lambda: watch.groups()[2] != after[2], what="the page menu replaced")
        assert watch.groups()[:2] + watch.groups()[3:] == before
        service.js(post % "{op: 'menu', defs: []}")
        wait_until(lambda: watch.groups() == before, what="the page menu to go")

        # A check mark is the state of its action: no menu is rebuilt for it (a rebuilt bar
        # would number its submenus afresh).
        autostart = profile.config_home / "autostart" / "kr.nurisol.Desktop.desktop"
        for on in (True, False, True):
            activate_action(bus, "toggle-login")
            wait_until(lambda: action_state(bus, "toggle-login") is on, what=f"the mark {on}")
            assert autostart.exists() is on
            assert watch.groups() == before
    finally:
        watch.close()
    # Any GLib CRITICAL on the way fails the test in the app fixture.


def frame_on_screen(display, title):
    """(left, top, right, bottom) of the visible window with that title, window manager's
    frame included, in screen coordinates; None while there is none."""
    env = {"DISPLAY": display}
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=env,
                         capture_output=True, text=True).stdout.split()
    if len(ids) != 1:
        return None
    info = subprocess.run(["xwininfo", "-id", ids[0]], env=env, capture_output=True,
                          text=True).stdout
    field = {k.strip(): v.strip() for k, _, v in
             (line.partition(":") for line in info.splitlines()) if v}
    x, y = int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"])
    w, h = int(field["Width"]), int(field["Height"])
    extents = subprocess.run(["xprop", "-id", ids[0], "_NET_FRAME_EXTENTS"], env=env,
                             capture_output=True, text=True).stdout
    if "=" not in extents:
        return None  # not framed yet
    left, right, top, bottom = (int(n) for n in extents.split("=")[1].split(","))
    return x - left, y - top, x + w + right, y + h + bottom


@pytest.mark.parametrize("saved", [None, "1100x1000", "600x500"])
def test_the_window_fits_a_small_screen(small_screen_app, profile, saved):
    """A first window, or one saved on a larger screen, is wholly on a 1280x720 screen; a
    saved size that fits is kept."""
    if saved:
        settings = profile.config_home / "nurisol" / "defaults.ini"
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text(f"[nurisol]\nnurisol-main={saved}\n")
    small_screen_app.start(scale=SCALE)
    display = small_screen_app.display
    left, top, right, bottom = wait_until(lambda: frame_on_screen(display, "누리솔"),
                                          what="the framed window")
    assert 0 <= left and 0 <= top and right <= 1280 and bottom <= 720, (left, top, right, bottom)
    sizes = windows_titled(display, "누리솔")
    if saved == "600x500":
        assert sizes == [(600, 500)]
    else:
        (width, height), = sizes
        assert height >= 600, "uses the room there is"
