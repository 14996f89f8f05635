"""The app and the notification server over the app's life: posts that wait for a server,
the server's activation token on a click, and withdrawal of everything still shown at quit."""

import subprocess
import time

from helpers import (SCALE, activate_action, answers, close_main_window, main_window_visible,
                     wait_until)


def start_hidden(app, service, xvfb):
    """The app logged in, past its first answer, its window closed."""
    service.config(autologin=True, poll_hold=2)
    run = app.start(scale=SCALE)
    wait_until(lambda: answers(service), what="the first answered poll")
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    close_main_window(xvfb)
    return run


def startup_id(display):
    """_NET_STARTUP_ID of the visible main window: the token it was activated with."""
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^누리솔$"],
                            env={"DISPLAY": display}, capture_output=True, text=True,
                            check=True).stdout.split()[0]
    prop = subprocess.run(["xprop", "-display", display, "-id", window, "_NET_STARTUP_ID"],
                          capture_output=True, text=True, check=True).stdout
    return prop.split(" = ", 1)[1].strip().strip('"') if " = " in prop else None


def test_posts_wait_for_a_server_unless_withdrawn_meanwhile(app, service, notification_server,
                                                            launcher, xvfb):
    run = start_hidden(app, service, xvfb)
    service.call(kind="voice", cname="엄마", room="family")
    launcher.wait_for(lambda u: u.props.get("urgent") is True)  # the call rang, unseen
    time.sleep(60 * SCALE)  # past the call's 55 s: it was withdrawn before any server came

    service.message(room="family", name="엄마", text="밥 먹었니?")
    read_elsewhere = service.message(room="work", name="팀장", text="회의 5분 전")
    both = launcher.wait_for(lambda u: u.props.get("count") == 2)
    service.read("work", read_elsewhere)
    # The waiting message still counts; the one read elsewhere no longer does.
    launcher.wait_for(lambda u: u.props.get("count") == 1, after=both)

    server = notification_server()
    wait_until(lambda: server.notified(), what="the waiting message to be posted")
    time.sleep(1)  # anything else that were to come late would be here by now
    assert [(n["summary"], n["body"]) for n in server.notified()] == [("엄마", "밥 먹었니?")]
    assert server.calls("CloseNotification") == []

    service.message(room="family", name="엄마", text="자니?")
    wait_until(lambda: len(server.notified()) == 2, what="a post straight to the server")
    assert server.notified()[1]["body"] == "자니?"
    assert run.proc.poll() is None


def test_a_click_activates_the_window_with_the_servers_token(app, service, notifications, xvfb):
    start_hidden(app, service, xvfb)
    service.message(room="family", name="엄마", text="전화 좀 해")
    nid = wait_until(lambda: notifications.notified(), what="the notification")[0]["id"]

    # As servers send them: the token first, then the action it belongs to.
    notifications.emit_signal("ActivationToken", "us", [nid, "nurisol-test-token"])
    notifications.invoke_action(nid)
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    assert startup_id(xvfb) == "nurisol-test-token"


def test_quitting_withdraws_every_notification_still_shown(app, bus, service, notifications,
                                                           launcher, xvfb):
    run = start_hidden(app, service, xvfb)
    for text in ("하나", "둘", "셋"):
        service.message(room="family", name="엄마", text=text)
    shown = wait_until(lambda: len(notifications.notified()) == 3 and notifications.notified(),
                       what="three notifications")
    notifications.close(shown[1]["id"])  # the user dismissed one
    time.sleep(0.5)

    activate_action(bus, "quit")
    assert run.wait(15) == 0
    closed = sorted(c.args[0] for c in notifications.calls("CloseNotification"))
    assert closed == [shown[0]["id"], shown[2]["id"]]
