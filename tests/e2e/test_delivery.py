"""Background delivery with the real app: messages, calls, read marks, clicks and the badge,
against the stand-in's long poll and a recording notification server."""

import time

import pytest

from helpers import (SCALE, answers, close_main_window, main_window_visible, page_addresses,
                     wait_until)

@pytest.fixture
def running(app, service, notifications, launcher, xvfb):
    """The app logged in, past its first answer, window in front."""
    service.config(autologin=True, poll_hold=2)
    run = app.start(scale=SCALE)
    wait_until(lambda: answers(service), what="the first answered poll")
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    return run


def delivered_after(service, message_id):
    """Waits until an answer carrying message_id went out, plus a moment for the app."""
    wait_until(lambda: any(message_id in e["msg_ids"] for e in answers(service)),
               what=f"message {message_id} to be answered")
    time.sleep(0.5)


def test_messages_notify_only_while_the_window_is_away(running, service, notifications,
                                                       launcher, xvfb):
    # History from before the first answer is not replayed, and the window in front hides news.
    first = service.message(room="family", name="엄마", text="보이니?")
    delivered_after(service, first)
    assert notifications.calls("Notify") == []

    close_main_window(xvfb)
    loud = service.message(room="family", name="엄마", text="밥 먹었니?", ding=True)
    quiet = service.message(room="work", name="팀장", text="")
    shown = wait_until(lambda: len(notifications.notified()) == 2 and notifications.notified())
    assert [(n["summary"], n["body"]) for n in shown] == [("엄마", "밥 먹었니?"), ("팀장", "📎 파일")]
    assert shown[0]["app_name"] == "누리솔"
    assert shown[0]["hints"]["desktop-entry"] == "kr.nurisol.Desktop"
    assert shown[0]["icon"] == "kr.nurisol.Desktop"
    assert shown[0]["hints"]["image-path"].startswith("file:///")
    assert shown[0]["hints"]["image-path"].endswith("/kr.nurisol.Desktop.svg")
    assert shown[0]["hints"]["urgency"] == 1
    assert shown[0]["hints"]["sound-name"] == "message-new-instant"
    assert shown[1]["hints"]["suppress-sound"] is True
    assert ("default", "열기") in shown[0]["actions"]
    launcher.wait_for(lambda u: u[1].get("count") == 2 and u[1].get("count-visible"))

    # Read elsewhere: that room's notification goes, the badge follows.
    service.read("work", quiet)
    close = notifications.wait_for_call("CloseNotification")
    assert close.args == [shown[1]["id"]]
    launcher.wait_for(lambda u: u[1].get("count") == 1)

    # A click opens the room and brings the window back, which clears the badge.
    notifications.invoke_action(shown[0]["id"])
    wait_until(lambda: service.site + "/talk/#family" in page_addresses(service),
               what="the page to open the room")
    wait_until(lambda: main_window_visible(xvfb), what="the window to come back")
    launcher.wait_for(lambda u: u[1].get("count-visible") is False)
    assert [n["summary"] for n in notifications.notified()] == ["엄마", "팀장"]  # none doubled
    assert loud < quiet


def test_a_call_alerts_once_and_is_withdrawn(running, service, notifications, launcher, xvfb):
    close_main_window(xvfb)
    call = service.call(kind="video", cname="엄마", room="family", with_message=True)
    shown = wait_until(lambda: notifications.notified(), what="the call notification")
    assert len(shown) == 1
    assert shown[0]["summary"] == "엄마"
    assert shown[0]["body"] == "📹 페이스톡이 왔어요 — 누르면 받아요"
    assert shown[0]["hints"]["urgency"] == 2
    assert shown[0]["hints"]["sound-name"] == "phone-incoming-call"
    launcher.wait_for(lambda u: u[1].get("urgent") is True)

    notifications.invoke_action(shown[0]["id"])
    wanted = f"{service.site}/talk/?call={call['id']}&acc=1#family"
    wait_until(lambda: wanted in page_addresses(service), what="the page to take the call")
    launcher.wait_for(lambda u: u[1].get("urgent") is False)  # answered by activating

    # Withdrawn 55 s (scaled) later; the call's own chat message never showed separately.
    close = notifications.wait_for_call("CloseNotification", timeout=15)
    assert close.args == [shown[0]["id"]]
    delivered_after(service, call["msg"])
    assert len(notifications.notified()) == 1


def test_failures_back_off_and_every_message_arrives_once(running, service, notifications, xvfb):
    close_main_window(xvfb)
    service.faults("down", "500", "array", "truncated", "401", "empty")
    before = service.message(room="family", text="하나")
    wait_until(lambda: not service.state()["pending"], what="the faults to be used up")
    after = service.message(room="family", text="둘")
    wait_until(lambda: len(notifications.notified()) >= 2, what="both messages")
    time.sleep(1)
    assert [n["body"] for n in notifications.notified()] == ["하나", "둘"]
    assert running.proc.poll() is None
    assert before < after


# Large enough that the loop's pauses stand well apart from an HTTP client's resend at once.
BACKOFF_SCALE = 0.25


def poll_times(service):
    return [r["t"] for r in service.state()["requests"]
            if r["path"] == "/talk/api.php" and "a=wait" in r["query"]]


def drop_times(service):
    return [e["t"] for e in service.state()["events"]
            if e["kind"] == "fault" and e["fault"] == "down"]


def test_polls_whose_connection_drops_back_off(app, service):
    # A second launch, logged in already, polls at once and checks for updates while that poll
    # is held, on a second connection: it keeps two connections to the service alive. After a
    # good answer the server hangs up on four polls in a row without a word. The HTTP client
    # may send a poll again at once when a kept-alive connection was closed under it (servers
    # close idle ones), but once only, never twice in a row; every failure it reports pauses
    # the loop, longer each time: 3 s, then 6 s (scaled).
    service.config(autologin=True, poll_hold=30)
    first = app.start(scale=BACKOFF_SCALE)
    wait_until(lambda: poll_times(service), timeout=30, what="the first poll")
    first.terminate()
    service.reset()
    app.start(scale=BACKOFF_SCALE)
    wait_until(lambda: any(r["path"] == "/talk/app/nurisol-linux.json"
                           for r in service.state()["requests"]), what="the update check")
    service.message(room="family", text="좋은 답")
    answered = wait_until(lambda: answers(service) and answers(service)[-1]["t"],
                          what="a good answer")
    wait_until(lambda: poll_times(service)[-1] > answered, what="the next poll, held")
    service.faults("down", "down", "down", "down")
    drops = wait_until(lambda: len(drop_times(service)) == 4 and drop_times(service),
                       what="four polls dropped")
    wait_until(lambda: poll_times(service)[-1] > drops[-1], what="a poll after the last drop")
    polls = poll_times(service)
    gaps = [round(min(t for t in polls if t > drop) - drop, 3) for drop in drops]
    at_once = [gap < 3 * BACKOFF_SCALE for gap in gaps]
    assert not any(a and b for a, b in zip(at_once, at_once[1:])), gaps
    pauses = [gap for gap in gaps if gap >= 3 * BACKOFF_SCALE]
    assert len(pauses) >= 2, gaps
    assert all(pause >= 3 * n * BACKOFF_SCALE for n, pause in enumerate(pauses, 1)), gaps


def test_an_edited_message_updates_its_notification_in_place(running, service, notifications,
                                                            launcher, xvfb):
    close_main_window(xvfb)
    first = service.message(room="family", name="엄마", text="밥 먹었니?", ding=True)
    shown = wait_until(lambda: notifications.notified(), what="the message")
    launcher.wait_for(lambda u: u[1].get("count") == 1)
    # The service sends the message again with its new text, twice.
    edited = {"id": first, "room": "family", "name": "엄마", "text": "밥은 먹었니?", "ding": 1}
    service.answer({"msgs": [edited]})
    service.answer({"msgs": [edited]})
    wait_until(lambda: not service.state()["pending"], what="the edits to be used")
    wait_until(lambda: len(notifications.notified()) == 2, what="the edit")
    time.sleep(0.5)
    again = notifications.notified()
    assert len(again) == 2, again  # the same text a second time changes nothing
    assert again[1]["replaces_id"] == shown[0]["id"]
    assert (again[1]["summary"], again[1]["body"]) == ("엄마", "밥은 먹었니?")
    assert again[1]["hints"]["suppress-sound"] is True
    assert max(u[1].get("count", 0) for u in launcher.updates()) == 1


def test_ill_typed_answers_are_survived(running, service, notifications, xvfb):
    close_main_window(xvfb)
    last = service.state()["seq"]
    service.answer({"max": "x", "msgs": [{"id": last + 1, "name": 5}, 3], "rd": [1]})
    service.answer({"msgs": [{"id": 7, "room": ["x"], "ding": "1"}],
                    "calls": "none", "rd": {"family": "all"}})
    shown = wait_until(lambda: notifications.notified(), what="the well-formed part")
    assert [(n["summary"], n["body"]) for n in shown] == [("", "📎 파일")]
    assert shown[0]["hints"]["suppress-sound"] is True
    nxt = service.message(room="family", text="정상")
    wait_until(lambda: len(notifications.notified()) == 2, what="the next message")
    assert running.proc.poll() is None
    assert nxt > last


def test_the_session_cookie_never_follows_a_redirect(running, service, notifications, xvfb):
    # The poll is sent off to plain HTTP on another host and port: the app must not go there,
    # and asks the service again after its usual back-off.
    close_main_window(xvfb)
    service.faults("redirect")
    wait_until(lambda: not service.state()["pending"], what="the redirect to be used")
    service.message(room="family", text="돌아왔어요")
    wait_until(lambda: notifications.notified(), what="the next message")
    assert [n["body"] for n in notifications.notified()] == ["돌아왔어요"]
    assert service.state()["elsewhere"]["requests"] == []
    assert running.proc.poll() is None


def test_a_redirect_within_the_service_is_followed_with_the_cookie(running, service,
                                                                  notifications, xvfb):
    close_main_window(xvfb)
    service.faults("redirect_same")
    wait_until(lambda: not service.state()["pending"], what="the redirect to be used")
    service.message(room="family", text="다시 왔어요")
    wait_until(lambda: notifications.notified(), what="the message after the redirect")
    assert [n["body"] for n in notifications.notified()] == ["다시 왔어요"]
    polls = [r for r in service.state()["requests"] if r["path"] == "/talk/api.php"]
    redirected = [r for r in polls if "hop=1" in r["query"]]
    assert redirected, "the redirect was not followed"
    # Only a followed redirect asks with "hop=1"; a pass that failed on the 302 would ask anew.
    assert all(r["cookie"] is True for r in redirected), redirected  # with the session


def test_a_message_answered_again_at_once_is_notified_once(running, service, notifications,
                                                           launcher, xvfb):
    # A faulty server answers every poll at once with the same message and no "max".
    close_main_window(xvfb)
    repeated = service.state()["seq"] + 1000
    record = {"id": repeated, "room": "family", "name": "엄마", "text": "또 왔니?"}
    for _ in range(8):
        service.answer({"msgs": [record]})
    wait_until(lambda: not service.state()["pending"], timeout=20,
               what="the repeated answers to be used")
    time.sleep(0.5)
    assert [n["body"] for n in notifications.notified()] == ["또 왔니?"]
    assert len(notifications.calls("Notify")) == 1
    launcher.wait_for(lambda u: u[1].get("count") == 1)
    assert max(u[1].get("count", 0) for u in launcher.updates()) == 1

    # Each quick answer waited out the rest of its (scaled) second before the next poll. The
    # first was taken by a poll the server had held, which may have taken the whole second.
    sent = [e["t"] for e in service.state()["events"]
            if e["kind"] == "fault" and e["fault"] == "answer"]
    assert len(sent) == 8
    gaps = [b - a for a, b in zip(sent[1:], sent[2:])]
    assert min(gaps) >= 0.6 * SCALE, gaps

    # Delivery goes on: the next message is news, and counts.
    service.message(room="work", name="팀장", text="다음")
    launcher.wait_for(lambda u: u[1].get("count") == 2)
    # The badge may be drawn before the server has the notification.
    wait_until(lambda: len(notifications.notified()) >= 2, timeout=10,
               what="the next message's notification")
    assert [n["body"] for n in notifications.notified()] == ["또 왔니?", "다음"]
