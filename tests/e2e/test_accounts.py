"""Two accounts in one app: each signs in to the stand-in with a session of its own, polls with
its own cookie only, is notified under its name, has its read marks and clicks kept apart, and
goes with its files when removed; a profile with one account keeps its login and watermark when
a second comes."""

import subprocess
from urllib.parse import unquote

from harness.app import activate_action
from helpers import SCALE, wait_until

FIRST, WORK = "나", "회사"


def polls(service, user=None):
    return [r for r in service.state()["requests"]
            if r["path"] == "/talk/api.php" and "a=wait" in r["query"]
            and (user is None or r.get("user") == user)]


def window_titled(xvfb, title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           env={"DISPLAY": xvfb}, capture_output=True, text=True)
    return bool(found.stdout.split())


def close_window(xvfb, title):
    subprocess.run(["wmctrl", "-c", title], env={"DISPLAY": xvfb}, check=True)
    wait_until(lambda: not window_titled(xvfb, title), what=f"{title} to hide")


def addresses_of(service, user):
    return [unquote(r["query"].split("href=", 1)[1]) for r in service.state()["requests"]
            if "a=where" in r.get("query", "") and r.get("user") == user]


def start_signed_in(app, service):
    service.add_user(FIRST)
    service.config(autologin=True, poll_hold=2)
    service.autologin_as(FIRST)
    run = app.start(scale=SCALE, extra_env={"NURISOL_TEST_HOOKS": 1})
    # Messages from before the first answer are history, never notified.
    wait_until(lambda: answered(service, FIRST), what="the first account's answer", alive=run.proc)
    return run


def answered(service, user):
    return [e for e in service.state()["events"]
            if e["kind"] == "answer" and e["status"] == 200 and e.get("user") == user]


def add_work_account(app, service, bus, run):
    service.add_user(WORK)
    service.autologin_as(WORK)
    activate_action(bus, "account-add", WORK)
    wait_until(lambda: answered(service, WORK), what="the second account's answer",
               alive=run.proc)


def notified(notifications, body):
    return wait_until(lambda: next((n for n in notifications.notified() if n["body"] == body),
                                   None), what=f"the notification {body!r}")


def test_two_accounts_deliver_apart_and_the_removed_one_takes_its_files(
        app, service, notifications, launcher, bus, profile, xvfb):
    run = start_signed_in(app, service)
    add_work_account(app, service, bus, run)
    wait_until(lambda: window_titled(xvfb, f"누리솔 — {WORK}"), what="the title with the account")

    # Each poll carries one session cookie, and each account's its own.
    wait_until(lambda: len(polls(service, FIRST)) >= 2 and len(polls(service, WORK)) >= 2,
               what="polls of both")
    sessions = {user: {r["session"] for r in polls(service, user)} for user in (FIRST, WORK)}
    assert all(len(s) == 1 for s in sessions.values()), sessions
    assert sessions[FIRST] != sessions[WORK]
    for r in polls(service):
        assert r["session_cookies"] == 1, r

    close_window(xvfb, f"누리솔 — {WORK}")
    home = service.message(user=FIRST, room="family", name="엄마", text="집 소식")
    work = service.message(user=WORK, room="family", name="팀장", text="회사 소식")
    later = service.message(user=WORK, room="club", name="총무", text="회사 둘")
    mine, theirs = notified(notifications, "집 소식"), notified(notifications, "회사 소식")
    notified(notifications, "회사 둘")
    assert mine["summary"] == "계정 1 · 엄마" and theirs["summary"] == f"{WORK} · 팀장"
    launcher.wait_for(lambda u: u[1].get("count") == 3)  # the badge is the sum

    # A read mark of the first account's room withdraws its notification only; same room key.
    service.read("family", home, user=FIRST)
    close = notifications.wait_for_call("CloseNotification")
    assert close.args == [mine["id"]]
    launcher.wait_for(lambda u: u[1].get("count") == 2)

    # One account's server errors back it off alone: the other's news still comes.
    service.faults("500", "500", "500", "500", user=WORK)
    service.message(user=FIRST, room="club", name="친구", text="그새 온 소식")
    notified(notifications, "그새 온 소식")
    wait_until(lambda: not service.state()["users"][WORK]["pending"], what="the faults served")
    faults = [e for e in service.state()["events"] if e["kind"] == "fault"]
    assert len(faults) == 4 and {e["user"] for e in faults} == {WORK}, faults

    # A click on the second account's notification shows that account at the room.
    notifications.invoke_action(theirs["id"])
    wait_until(lambda: window_titled(xvfb, f"누리솔 — {WORK}"), what="the window with 회사")
    wait_until(lambda: service.site + "/talk/#family" in addresses_of(service, WORK),
               what="the second account's page at the room")
    assert work < later

    # Removed: asked first, then its notification, polls and folders go.
    data = profile.data_home / "nurisol" / "accounts" / "2"
    cache = profile.cache_home / "nurisol" / "accounts" / "2"
    assert data.is_dir() and (data / "cookies.sqlite").exists()  # the positive control
    seen = len(run.stderr_lines())
    activate_action(bus, "account-remove", WORK)
    run.wait_for_stderr("choice 이 계정 빼기", start=seen)
    subprocess.run(["xdotool", "key", "Return"], env={"DISPLAY": xvfb}, check=True)
    wait_until(lambda: window_titled(xvfb, "누리솔"), what="the title without accounts")
    wait_until(lambda: not data.exists() and not cache.exists(), what="its folders to go")
    left = [c.args for c in notifications.calls("CloseNotification")]
    last_notice = notified(notifications, "회사 둘")
    assert [last_notice["id"]] in left
    polled = len(polls(service, WORK))
    service.message(user=FIRST, room="family", name="엄마", text="아직 있어요")
    close_window(xvfb, "누리솔")
    service.message(user=FIRST, room="family", name="엄마", text="여기 있어요")
    notified(notifications, "여기 있어요")  # the first account goes on
    assert len(polls(service, WORK)) <= polled + 1  # at most the poll under way
    assert run.proc.poll() is None


def test_a_profile_of_one_account_keeps_its_login_and_watermark(
        app, service, notifications, bus, profile, xvfb):
    run = start_signed_in(app, service)
    close_window(xvfb, "누리솔")
    old = service.message(user=FIRST, room="family", name="엄마", text="예전 소식")
    notified(notifications, "예전 소식")
    session = polls(service, FIRST)[-1]["session"]
    settings = profile.config_home / "nurisol" / "defaults.ini"
    wait_until(lambda: f"last={old}" in settings.read_text(), what="the watermark")
    assert "accounts" not in settings.read_text()  # nothing of accounts until there are two
    activate_action(bus, "quit")
    run.wait(timeout=30)

    start = len(service.state()["requests"])
    run = app.start(scale=SCALE, extra_env={"NURISOL_TEST_HOOKS": 1})
    wait_until(lambda: len(polls(service, FIRST)) > 0 and
               polls(service, FIRST)[-1] in service.state()["requests"][start:],
               what="the first account polling again", alive=run.proc)
    add_work_account(app, service, bus, run)
    again = [r for r in service.state()["requests"][start:] if r in polls(service, FIRST)]
    assert {r["session"] for r in again} == {session}, "the first account kept its login"
    assert int(again[0]["query"].split("after=")[1].split("&")[0]) >= old, again[0]
    close_window(xvfb, f"누리솔 — {WORK}")
    service.message(user=FIRST, room="family", name="엄마", text="새 소식")
    notified(notifications, "새 소식")  # the positive control: the first account delivers
    assert [n["body"] for n in notifications.notified()].count("예전 소식") == 1


def test_account_on_the_command_line_and_in_the_self_test(app, service, bus, xvfb):
    run = start_signed_in(app, service)
    add_work_account(app, service, bus, run)
    # Running already: a second launch brings the named account to the front and ends.
    second = app.start(["--account", "계정 1"], scale=SCALE)
    assert second.wait(30) == 0, second.stderr()
    wait_until(lambda: window_titled(xvfb, "누리솔 — 계정 1"), what="the first account shown")
    activate_action(bus, "quit")
    run.wait(timeout=30)

    run = app.start(["--account", WORK], scale=SCALE)
    wait_until(lambda: window_titled(xvfb, f"누리솔 — {WORK}"), what="the named account at launch",
               alive=run.proc)
    activate_action(bus, "quit")
    run.wait(timeout=30)

    # One line for each account's session; the second account was signed in, its cookie kept.
    code, lines, stderr = app.run_selftest()
    assert code == 0, stderr
    assert f"SELFTEST cookie {WORK}: 있음" in lines and "SELFTEST cookie 계정 1: 있음" in lines, lines
