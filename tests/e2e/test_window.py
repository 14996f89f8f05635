"""The main window's lifecycle: closing only hides it, the app lives on, a second launch
brings the same page back, and looking at it clears the badge."""

import subprocess
import time

from helpers import (SCALE, answers, close_main_window, main_window_visible, wait_until,
                     windows_titled)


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


def test_window_size_is_restored_after_a_restart(app, service, xvfb):
    run = app.start(scale=SCALE)
    wait_until(lambda: windows_titled(xvfb, "누리솔") == [(460, 780)], what="the first window")
    resize = ["wmctrl", "-r", "누리솔", "-e", "0,20,20,700,900"]
    wait_until(lambda: subprocess.run(resize, env={"DISPLAY": xvfb}).returncode == 0,
               what="the window manager to take the window")
    wait_until(lambda: windows_titled(xvfb, "누리솔") == [(700, 900)], what="the resize")
    time.sleep(1)  # the size is saved once resizing settles
    run.terminate()

    app.start(scale=SCALE)
    wait_until(lambda: windows_titled(xvfb, "누리솔") == [(700, 900)], what="the saved size")
