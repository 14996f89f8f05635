"""Quiet when the user asks: the desktop's do-not-disturb (GNOME's setting in a private
GSettings backend, the notification server's Inhibited property) makes messages and calls go
out without sound; the app's own mute ("알림 끄기") keeps messages off the screen while the
badge counts them, rings calls silently, ends by itself, outlives a restart, and answers the
menu, the tray and other programs."""

import subprocess

from harness.app import activate_action
from helpers import SCALE, answers, close_main_window, main_window_visible, wait_until

MUTE_MENU = "알림 끄기"
UNMUTE = "알림 켜기"


def start_hidden(app, service, xvfb, **env):
    """The app logged in, its window closed, so that news is notified."""
    service.config(autologin=True, poll_hold=2)
    run = app.start(scale=SCALE, extra_env={"NURISOL_TEST_HOOKS": 1, **env})
    wait_until(lambda: answers(service), what="the first answered poll")
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    close_main_window(xvfb)
    return run


def desktop_quiet(run, state, start=0):
    """Waits for the app to say it saw the desktop go quiet ("on") or loud ("off")."""
    wait_until(lambda: f"desktop-quiet {state}" in run.stderr_lines()[start:],
               what=f"desktop-quiet {state}", alive=run.proc)
    return len(run.stderr_lines())


def notified_with(notifications, body):
    shown = wait_until(lambda: [n for n in notifications.notified() if n["body"] == body],
                       what=f"the notification {body!r}")
    assert len(shown) == 1, shown
    return shown[0]


def muted_line(item):
    """The tooltip's line that says notifications are off, or None."""
    return next((line for line in item.tooltip()[1].split("\n") if line.startswith("알림 꺼짐")),
                None)


def loud(notice):
    return "sound-name" in notice["hints"] and not notice["hints"].get("suppress-sound")


def set_show_banners(app, value):
    env = app.env(SCALE)
    subprocess.run(["gsettings", "set", "org.gnome.desktop.notifications", "show-banners",
                    "true" if value else "false"], env=env, check=True)


def test_gnomes_do_not_disturb_silences_messages_and_calls(app, service, notifications, xvfb):
    set_show_banners(app, False)
    run = start_hidden(app, service, xvfb)
    seen = desktop_quiet(run, "on")

    service.message(room="family", name="엄마", text="조용히 1", ding=True)
    message = notified_with(notifications, "조용히 1")
    assert not loud(message) and message["hints"]["suppress-sound"] is True
    service.call(kind="voice", cname="엄마", room="family")
    call = wait_until(lambda: [n for n in notifications.notified()
                               if n["body"].startswith("📞")], what="the call")[0]
    assert call["hints"]["urgency"] == 1, "a quiet desktop gets no critical call"
    assert not loud(call)

    # The setting followed while the app runs: loud again. The positive control of the above.
    set_show_banners(app, True)
    desktop_quiet(run, "off", seen)
    service.message(room="family", name="엄마", text="다시 크게", ding=True)
    assert loud(notified_with(notifications, "다시 크게"))


def test_a_notification_server_that_holds_back_is_followed_while_running(
        app, service, notifications, xvfb):
    run = start_hidden(app, service, xvfb)
    service.message(room="family", name="엄마", text="들려요", ding=True)
    assert loud(notified_with(notifications, "들려요"))

    seen = len(run.stderr_lines())
    notifications.set_inhibited(True)
    desktop_quiet(run, "on", seen)
    service.message(room="family", name="엄마", text="안 들려요", ding=True)
    assert not loud(notified_with(notifications, "안 들려요"))
    service.call(kind="video", cname="엄마", room="family")
    call = wait_until(lambda: [n for n in notifications.notified()
                               if n["body"].startswith("📹")], what="the call")[0]
    assert call["hints"]["urgency"] == 1 and not loud(call)


def test_the_apps_mute_hides_messages_counts_them_rings_calls_silently_and_ends(
        app, service, notifications, launcher, tray_watcher, bus, xvfb):
    watcher = tray_watcher()
    start_hidden(app, service, xvfb)
    item = watcher.wait_for_item()
    assert MUTE_MENU in [label for label, _ in item.labels()]
    assert item.labels(submenu=MUTE_MENU) == [
        ("1시간", True), ("8시간", True), ("내일 아침까지", True), ("다시 켤 때까지", True)]

    # From the tray's menu: an hour (time-scaled), said in the tooltip and the menus.
    item.click("1시간")
    wait_until(lambda: (muted_line(item) or "").startswith("알림 꺼짐 · "),
               what="the muted tooltip")
    assert muted_line(item).endswith("까지")
    assert item.overlay_icon() == "notifications-disabled-symbolic"
    labels = [label for label, _ in item.labels()]
    assert UNMUTE in labels and MUTE_MENU not in labels

    # Muted: the message counts on the badge but shows nothing; a call rings, silently.
    service.message(room="family", name="엄마", text="안 보여요", ding=True)
    launcher.wait_for(lambda u: u[1].get("count") == 1 and u[1].get("count-visible"))
    service.call(kind="voice", cname="엄마", room="family")
    call = wait_until(lambda: [n for n in notifications.notified()
                               if n["body"].startswith("📞")], what="the call")[0]
    assert call["hints"]["urgency"] == 2 and not loud(call)
    assert not [n for n in notifications.notified() if n["body"] == "안 보여요"]

    # A mute of one (scaled) minute set by another program ends by itself; the muted message
    # is not shown late, the next one is.
    activate_action(bus, "mute", 1)
    wait_until(lambda: muted_line(item) is None, timeout=60, what="the mute to end by itself")
    assert item.overlay_icon() == ""
    service.message(room="family", name="엄마", text="다시 보여요")
    notified_with(notifications, "다시 보여요")
    assert not [n for n in notifications.notified() if n["body"] == "안 보여요"]


def test_a_mute_outlives_a_restart_until_turned_back_on(
        app, service, notifications, launcher, tray_watcher, bus, xvfb):
    watcher = tray_watcher()
    first = start_hidden(app, service, xvfb)
    item = watcher.wait_for_item()
    item.click("다시 켤 때까지")
    wait_until(lambda: muted_line(item) == "알림 꺼짐", what="muted until turned back on")
    activate_action(bus, "quit")
    assert first.wait(30) == 0

    registered = len(watcher.registrations())
    start_hidden(app, service, xvfb)
    item = watcher.wait_for_item(after=registered)
    wait_until(lambda: muted_line(item) == "알림 꺼짐", what="the mute after the restart")
    service.message(room="family", name="엄마", text="재시작 뒤에도 조용")
    launcher.wait_for(lambda u: u[1].get("count") == 1 and u[1].get("count-visible"))

    # Off again over D-Bus (-1), as `gapplication action kr.nurisol.Desktop mute -1` does.
    activate_action(bus, "mute", -1)
    wait_until(lambda: muted_line(item) is None, what="notifications on again")
    service.message(room="family", name="엄마", text="이제 보여요")
    notified_with(notifications, "이제 보여요")
    assert not [n for n in notifications.notified() if n["body"] == "재시작 뒤에도 조용"]
