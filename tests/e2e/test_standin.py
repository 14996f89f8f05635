"""The stand-in service itself: the app's end-to-end tests are only as good as it is."""

import http.client
import http.cookies
import json
import os
import subprocess
import threading
import time
from html.parser import HTMLParser
from urllib.parse import urlsplit

import gi
import pytest

gi.require_version("JavaScriptCore", "6.0")
from gi.repository import JavaScriptCore  # noqa: E402


class PageParser(HTMLParser):
    """Collects what tests look for in a page: .room items, inline scripts, the title."""

    def __init__(self, text):
        super().__init__()
        self.rooms, self.scripts, self.title = [], [], ""
        self._in = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "room" in (attrs.get("class") or "").split():
            self.rooms.append([attrs.get("data-room"), ""])
            self._in = "room"
        elif tag == "script" and "src" not in attrs:
            self.scripts.append("")
            self._in = "script"
        elif tag == "title":
            self._in = "title"

    def handle_endtag(self, tag):
        self._in = None

    def handle_data(self, data):
        if self._in == "room":
            self.rooms[-1][1] += data
        elif self._in == "script":
            self.scripts[-1] += data
        elif self._in == "title":
            self.title += data


def session_morsel(reply):
    jar = http.cookies.SimpleCookie()
    for header in reply.headers.get_all("Set-Cookie") or ():
        jar.load(header)
    return jar.get("nsess")


def talk(service, cookie=None):
    reply = service.request("GET", "/talk/", headers={"Cookie": cookie} if cookie else None)
    assert reply.status == 200
    assert reply.headers.get_content_charset() == "utf-8"
    return reply, PageParser(reply.text)


def test_login_gives_a_persistent_session_that_logout_ends(service):
    _, page = talk(service)
    assert page.title == "누리솔"
    assert page.rooms == []

    login = service.request("POST", "/login", "id=hong",
                            {"Content-Type": "application/x-www-form-urlencoded"})
    assert (login.status, login.headers["Location"]) == (303, "/talk/")
    morsel = session_morsel(login)
    assert morsel and morsel.value
    # Session-only cookies are dropped by the app's cookie store: it must carry an expiry.
    assert int(morsel["max-age"]) >= 7 * 24 * 3600
    assert morsel["secure"] and morsel["httponly"] and morsel["path"] == "/"
    cookie = f"nsess={morsel.value}"

    reply, page = talk(service, cookie)
    assert page.rooms == [["family", "가족"], ["work", "회사 동료"], ["club", "동호회"]]
    assert "홍길동님, 반가워요" in reply.text
    assert service.state()["sessions"] == 1

    logout = service.request("GET", "/logout", headers={"Cookie": cookie})
    assert logout.status == 303
    assert int(session_morsel(logout)["max-age"]) == 0
    _, page = talk(service, cookie)  # a client that kept the old cookie is still out
    assert page.rooms == []

    seen = [(r["method"], r["path"], r["cookie"]) for r in service.state()["requests"]]
    assert seen == [("GET", "/talk/", False), ("POST", "/login", False),
                    ("GET", "/talk/", True), ("GET", "/logout", True),
                    ("GET", "/talk/", False)]


def test_autologin_logs_in_on_first_page_load(service):
    service.config(autologin=True)
    reply, page = talk(service)
    assert len(page.rooms) == 3
    morsel = session_morsel(reply)
    _, page = talk(service, f"nsess={morsel.value}")
    assert len(page.rooms) == 3
    assert service.state()["sessions"] == 1  # the cookie was honoured, not a second autologin


@pytest.mark.parametrize("body", [
    "not json",
    b"\xff\xfe",
    "[1, 2]",
    '{"page_errors": "2"}',
    '{"page_errors": true}',
    '{"page_errors": -1}',
    '{"autologin": 1}',
    '{"no_such_key": true}',
    '{"autologin": true, "page_errors": "x"}',  # nothing of a bad request applies
    '{"poll_hold": true}',
    '{"poll_hold": -0.5}',
    '{"ring_seconds": NaN}',  # json.loads takes it; the range check must not
    '{"slow_seconds": 601}',
])
def test_control_rejects_bad_config(service, body):
    before = service.state()["config"]
    reply = service.request("POST", "/_control/config", body)
    assert reply.status == 400
    assert reply.json()["error"]
    assert service.state()["config"] == before


def test_page_errors_are_separate_uncaught_errors(service):
    assert service.config(page_errors=2)["page_errors"] == 2
    _, page = talk(service)
    # Each inline script runs on its own: each must throw, and with its own message.
    messages = []
    for script in page.scripts:
        context = JavaScriptCore.Context()
        context.evaluate(script, -1)
        exception = context.get_exception()
        assert exception is not None, script
        messages.append(exception.get_message())
    assert messages == ["테스트 오류 1", "테스트 오류 2"]


def test_bench_beacon_is_recorded_and_reset_clears_logs(service):
    service.config(bench_beacon=True)
    _, page = talk(service)
    assert any("/_bench/loaded" in s for s in page.scripts)
    reply = service.request("POST", "/_bench/loaded", headers={"User-Agent": "probe/1"})
    assert reply.status == 204
    (event,) = service.state()["events"]
    assert (event["kind"], event["ua"]) == ("loaded", "probe/1")
    assert isinstance(event["t"], float)

    service.reset()
    state = service.state()
    assert state["events"] == [] and state["requests"] == []
    assert state["config"]["bench_beacon"] is True  # reset leaves the config alone


def test_typing_probe_is_on_the_page_only_when_asked_and_records_keys(service):
    _, page = talk(service)
    assert not any("/_bench/keys" in s for s in page.scripts)
    service.config(typing_probe=True)
    _, page = talk(service)
    assert any("/_bench/keys" in s for s in page.scripts)
    service.reset()
    reply = service.request("POST", "/_bench/keys", json.dumps({"t": [1.5, 2.5],
                                                                "focused": True}))
    assert reply.status == 204
    (event,) = service.state()["events"]
    assert (event["kind"], event["times"], event["focused"]) == ("keys", [1.5, 2.5], True)
    for body in ["{}", "[1]", "not json"]:
        assert service.request("POST", "/_bench/keys", body).status == 400, body
    assert len(service.state()["events"]) == 1


# --- the long poll ------------------------------------------------------------

def held_poll(service, *args, **kw):
    """Starts service.poll(*args) on a thread once nothing else is polling;
    returns a function that waits for its Reply."""
    waits = lambda st: [r for r in st["requests"] if r["query"].startswith("a=wait")]
    seen = len(waits(service.state()))
    result = {}
    thread = threading.Thread(target=lambda: result.update(reply=service.poll(*args, **kw)))
    thread.start()
    service.wait_for(lambda st: len(waits(st)) > seen)
    time.sleep(0.1)  # from logged to waiting on the condition

    def finish():
        thread.join(15)
        return result["reply"]
    return finish


def test_long_poll_answers_news_at_once_and_holds_otherwise(service):
    cookie = service.login()
    service.config(poll_hold=5)
    first = service.message(room="family", name="엄마", text="밥 먹었니?", ding=1)
    quiet = service.message(room="work", text="회의 10시", ding=0)
    assert (first, quiet) == (1001, 1002)

    started = time.monotonic()
    reply = service.poll(1000, cookie=cookie)
    assert time.monotonic() - started < 2, "held although there was news"
    assert reply.status == 200
    assert reply.json() == {"max": 1002, "calls": [], "rd": {}, "msgs": [
        {"id": 1001, "room": "family", "name": "엄마", "text": "밥 먹었니?", "ding": 1},
        {"id": 1002, "room": "work", "name": "엄마", "text": "회의 10시"}]}
    assert [m["id"] for m in service.poll(1001, cookie=cookie).json()["msgs"]] == [1002]

    # Held, then woken by news.
    finish = held_poll(service, 1002, cookie=cookie)
    posted = time.monotonic()
    later = service.message(text="늦게 온 메시지")
    reply = finish()
    assert time.monotonic() - posted < 2, "a held poll slept through news"
    assert [m["id"] for m in reply.json()["msgs"]] == [later]
    answer = [e for e in service.state()["events"] if e["kind"] == "answer"][-1]
    assert (answer["msg_ids"], answer["call_ids"], answer["status"]) == ([later], [], 200)
    assert posted - 1 < answer["t"] - time.time() + time.monotonic() < posted + 2

    # Nothing new: held for poll_hold, then an empty answer that still carries max.
    service.config(poll_hold=0.5)
    started = time.monotonic()
    reply = service.poll(later, 99, cookie=cookie)
    assert 0.45 <= time.monotonic() - started < 3
    assert reply.json() == {"max": later, "msgs": [], "calls": [], "rd": {}}


def test_poll_without_a_session_is_refused_at_once(service):
    service.config(poll_hold=5)
    cookie = service.login()
    for bad in (None, "nsess=0123456789abcdef0123456789abcdef"):
        started = time.monotonic()
        reply = service.poll(1000, cookie=bad)
        assert time.monotonic() - started < 2
        assert (reply.status, reply.json()) == (401, {"error": "login"})
        assert reply.headers.get_content_type() == "application/json"

    # Logging out ends a poll already held on that session.
    finish = held_poll(service, 1000, cookie=cookie)
    service.request("GET", "/logout", headers={"Cookie": cookie})
    assert finish().status == 401
    assert [e["status"] for e in service.state()["events"]] == [401, 401, 401]


def test_read_marks_share_the_message_sequence(service):
    cookie = service.login()
    service.config(poll_hold=0)
    m1 = service.message(room="family")
    mark = service.read("family", m1)
    m2 = service.message(room="family")
    assert (m1, mark, m2) == (1001, 1002, 1003)

    def news(after):
        body = service.poll(after, cookie=cookie).json()
        return [m["id"] for m in body["msgs"]], body["rd"], body["max"]

    assert news(1001) == ([1003], {"family": 1001}, 1003)
    assert news(1002) == ([1003], {}, 1003)  # the mark is event 1002, not message 1001
    assert service.read("family", m2) == 1004
    assert news(1000) == ([1001, 1003], {"family": 1003}, 1004)  # a room keeps its latest mark
    assert news(1004) == ([], {}, 1004)

    # The page marks a room read up to its newest message, taking the next event number.
    m3 = service.message(room="work")
    reply = service.request("POST", "/talk/api.php?a=read&room=work", headers={"Cookie": cookie})
    assert reply.json() == {"upto": m3}
    assert news(m3) == ([], {"work": m3}, m3 + 1)
    service.request("POST", "/talk/api.php?a=read&room=work", headers={"Cookie": cookie})
    assert service.state()["seq"] == m3 + 1  # nothing new to mark: no event
    assert service.request("POST", "/talk/api.php?a=read&room=work").status == 401


def test_calls_ring_for_ring_seconds_with_their_message(service):
    cookie = service.login()
    service.config(poll_hold=0)
    call = service.call(kind="video", cname="엄마", room="family", with_message=True)
    assert call == {"id": 1, "msg": 1001}
    assert service.call(kind="voice", cname="아빠") == {"id": 2, "msg": 0}

    body = service.poll(1000, 0, cookie).json()
    assert body["msgs"] == [{"id": 1001, "room": "family", "name": "엄마", "text": "📹 페이스톡"}]
    assert body["calls"] == [
        {"id": 1, "kind": "video", "cname": "엄마", "room": "family", "msg": 1001},
        {"id": 2, "kind": "voice", "cname": "아빠", "room": "family", "msg": 0}]
    assert [c["id"] for c in service.poll(1001, 1, cookie).json()["calls"]] == [2]

    service.config(ring_seconds=0)  # every call has now rung out
    assert service.poll(1000, 0, cookie).json()["calls"] == []
    assert [c["ringing"] for c in service.state()["calls"]] == [False, False]


# --- faults and verbatim answers ----------------------------------------------

def test_queued_faults_answer_polls_in_order(service):
    cookie = service.login()
    service.config(poll_hold=0)
    service.message(text="결함 속의 메시지")
    assert service.faults("500", "array", "truncated", "401") == ["500", "array", "truncated", "401"]
    service.answer({"max": "많이", "msgs": None})
    assert service.faults("down", "empty") == ["500", "array", "truncated", "401", "answer",
                                               "down", "empty"]

    reply = service.poll(1000, cookie=cookie)
    assert (reply.status, reply.json()) == (500, {"error": "boom"})
    reply = service.poll(1000, cookie=cookie)
    assert (reply.status, reply.json()) == (200, [])
    reply = service.poll(1000, cookie=cookie)
    assert reply.status == 200 and reply.body.startswith(b'{"max": 1001')
    assert int(reply.headers["Content-Length"]) == len(reply.body)
    with pytest.raises(json.JSONDecodeError):
        json.loads(reply.text)  # decodes as UTF-8: cut between characters
    reply = service.poll(1000, cookie=cookie)
    assert (reply.status, reply.json()) == (401, {"error": "login"})
    reply = service.poll(1000, cookie=cookie)
    assert (reply.status, reply.json()) == (200, {"max": "많이", "msgs": None})
    with pytest.raises((http.client.RemoteDisconnected, ConnectionError)):
        service.poll(1000, cookie=cookie)
    reply = service.poll(1000, cookie=cookie)
    assert (reply.status, reply.body) == (200, b"")
    assert service.poll(1000, cookie=cookie).json()["max"] == 1001  # the queue is used up

    events = [(e["kind"], e.get("fault"), e["status"]) for e in service.state()["events"]]
    assert events == [("fault", "500", 500), ("fault", "array", 200),
                      ("fault", "truncated", 200), ("fault", "401", 401),
                      ("fault", "answer", 200), ("fault", "down", None),
                      ("fault", "empty", 200), ("answer", None, 200)]

    # A poll already held takes a fault queued meanwhile.
    service.config(poll_hold=5)
    finish = held_poll(service, 1001, cookie=cookie)
    queued = time.monotonic()
    service.faults("500")
    assert finish().status == 500
    assert time.monotonic() - queued < 2
    assert service.state()["pending"] == []


def test_soak_faults_and_counters(service):
    cookie = service.login()
    service.config(poll_hold=0, slow_seconds=0.5)
    news = service.message(text="느린 답 속의 메시지")
    service.faults("500_text", "slow")

    reply = service.poll(1000, cookie=cookie)
    assert reply.status == 500 and reply.headers.get_content_type() == "text/html"
    with pytest.raises(json.JSONDecodeError):
        reply.json()
    started = time.monotonic()
    reply = service.poll(1000, cookie=cookie)
    assert time.monotonic() - started >= 0.45, "a slow answer came early"
    assert [m["id"] for m in reply.json()["msgs"]] == [news]  # late, but a real answer
    service.faults("down")
    with pytest.raises((http.client.RemoteDisconnected, ConnectionError)):
        service.poll(1000, cookie=cookie)
    assert service.poll(news, cookie=cookie).status == 200

    # Ending every session turns the next poll away; a new login works again.
    assert service._control("POST", "end_sessions", {}) == {"ended": 1}
    assert service.poll(news, cookie=cookie).status == 401
    assert service.poll(news, cookie=service.login()).status == 200

    counts = service._control("GET", "polls?reach=6&timeout=0")
    assert counts == {"polls": 6, "statuses": {"500": 1, "200": 3, "401": 1},
                      "faults": {"500_text": 1, "slow": 1, "down": 1}}


def test_poll_counter_waits_until_reached(service):
    cookie = service.login()
    service.config(poll_hold=0)
    started = time.monotonic()
    assert service._control("GET", "polls?reach=1&timeout=0.3")["polls"] == 0
    assert time.monotonic() - started >= 0.25

    result = {}
    waiter = threading.Thread(target=lambda: result.update(
        service._control("GET", "polls?reach=2&timeout=10")))
    waiter.start()
    service.poll(1000, cookie=cookie)
    time.sleep(0.2)
    assert waiter.is_alive(), "answered before the count was reached"
    service.poll(1000, cookie=cookie)
    waiter.join(5)
    assert result["polls"] == 2
    for bad in ("reach=x", "timeout=61", "timeout=-1", "timeout=nan"):
        assert service.request("GET", "/_control/polls?" + bad).status == 400


def test_redirect_fault_points_to_a_plain_listener_that_logs_cookies(service):
    cookie = service.login()
    assert service.state()["elsewhere"] == {"port": service.state()["elsewhere"]["port"],
                                            "requests": []}
    service.faults("redirect")
    reply = service.poll(1000, cookie=cookie)
    assert reply.status == 302
    location = urlsplit(reply.headers["Location"])
    port = service.state()["elsewhere"]["port"]
    assert (location.scheme, location.hostname, location.port) == ("http", "127.0.0.1", port)
    assert port != service.port

    conn = http.client.HTTPConnection(location.hostname, location.port, timeout=10)
    try:
        conn.request("GET", f"{location.path}?{location.query}", headers={"Cookie": cookie})
        answer = conn.getresponse()
        answer.read()
    finally:
        conn.close()
    assert answer.status == 404
    [seen] = service.state()["elsewhere"]["requests"]
    assert (seen["path"], seen["query"], seen["cookie"]) == (
        "/talk/api.php", "a=wait&after=1000&cseen=0", cookie)
    events = [(e["kind"], e.get("fault"), e["status"]) for e in service.state()["events"]]
    assert events == [("fault", "redirect", 302)]
    service.reset()
    assert service.state()["elsewhere"]["requests"] == []


def test_records_are_stored_verbatim(service):
    cookie = service.login()
    service.config(poll_hold=0)
    odd = service.message(record={"id": "x", "room": 7, "text": None, "ding": "yes"})
    kept = service.message(record={"id": "문자열", "keep_id": True, "name": ["엄마"]})
    bare = service.message(record={"keep_id": True})
    assert (odd, kept, bare) == (1001, "문자열", None)
    assert service.poll(1000, cookie=cookie).json()["msgs"] == [
        {"id": 1001, "room": 7, "text": None, "ding": "yes"},
        {"id": "문자열", "name": ["엄마"]},
        {}]
    # Kept ids still take their place in the sequence.
    assert service.poll(1002, cookie=cookie).json() == {"max": 1003, "msgs": [{}], "calls": [],
                                                        "rd": {}}
    # Such records must not break the page either.
    reply, page = talk(service, cookie)
    assert len(page.rooms) == 3


@pytest.mark.parametrize("path,body", [
    ("message", {"room": 1}),
    ("message", {"text": "안녕", "dinng": 1}),
    ("message", {"record": [1]}),
    ("message", {"record": {}, "room": "family"}),
    ("messages", {"count": 0}),
    ("messages", {"count": 3, "interval_ms": -1}),
    ("call", {"with_message": 1}),
    ("read", {"room": "family"}),
    ("read", {"room": "family", "upto": True}),
    ("faults", {"queue": ["500", "timeout"]}),
    ("answer", {}),
    ("message", {"user": ""}),
    ("message", {"user": 5}),
    ("faults", {"queue": ["500"], "user": "가" * 65}),
    ("read", {"room": "family", "upto": 1, "users": "회사"}),
    ("user", {}),
    ("user", {"name": ""}),
    ("user", {"name": ["회사"]}),
    ("autologin", {"users": "회사"}),
    ("autologin", {"users": ["회사", ""]}),
    ("end_sessions", {"user": None}),
])
def test_control_rejects_bad_requests_without_effect(service, path, body):
    reply = service.request("POST", "/_control/" + path, json.dumps(body))
    assert reply.status == 400 and reply.json()["error"]
    state = service.state()
    assert (state["seq"], state["calls"], state["reads"], state["pending"]) == (1000, [], {}, [])
    assert (state["users"], state["autologin_users"]) == ({}, [])


def test_bulk_messages_arrive_in_one_answer(service):
    cookie = service.login()
    service.config(poll_hold=5)
    finish = held_poll(service, 1000, cookie=cookie)
    ids = service.messages(200, room="club", text="공지 {n}")
    assert ids == list(range(1001, 1201))
    msgs = finish().json()["msgs"]
    assert [m["id"] for m in msgs] == ids
    assert (msgs[0]["text"], msgs[-1]["text"]) == ("공지 1", "공지 200")
    assert service.messages(3, interval_ms=20) == [1201, 1202, 1203]


# --- users: one mailbox each --------------------------------------------------

WORK, HOME = "회사", "집"


def cookie_token(cookie):
    return cookie.split("=", 1)[1]


def test_each_login_gets_its_own_session_and_the_log_names_its_user(service):
    service.add_user(WORK)
    assert service.add_user(HOME) == sorted([WORK, HOME])
    assert service.add_user(WORK) == sorted([WORK, HOME])  # once only
    cookies = [service.login(WORK), service.login(WORK), service.login(HOME), service.login()]
    assert len(set(cookies)) == 4  # even two logins of one user differ

    state = service.state()
    assert state["sessions"] == 4
    assert {name: user["sessions"] for name, user in state["users"].items()} == {WORK: 2,
                                                                                 HOME: 1}
    service.reset()
    for cookie in cookies:
        talk(service, cookie)
    talk(service)
    talk(service, "nsess=0123456789abcdef0123456789abcdef")
    seen = [(r["user"], r["session"], r["cookie"]) for r in service.state()["requests"]]
    users = [WORK, WORK, HOME, "test"]
    assert seen == [*((user, cookie_token(c), True) for user, c in zip(users, cookies)),
                    (None, None, False), (None, None, False)]


def answer_of(reply):
    return reply.json() if reply.status == 200 else reply.status


# What a control call puts in one user's mailbox, and how a poll's answer shows it.
PER_USER = {
    "message": (lambda s, user: s.message(user=user, text="회사 공지"),
                lambda a: a != 500 and [m["text"] for m in a["msgs"]] == ["회사 공지"]),
    "call": (lambda s, user: s.call(user=user, cname="팀장"),
             lambda a: a != 500 and [c["cname"] for c in a["calls"]] == ["팀장"]),
    "read mark": (lambda s, user: s.read("work", 1001, user=user),
                  lambda a: a != 500 and a["rd"] == {"work": 1001}),
    "fault": (lambda s, user: s.faults("500", user=user), lambda a: a == 500),
    "answer": (lambda s, user: s.answer({"verbatim": WORK}, user=user),
               lambda a: a == {"verbatim": WORK}),
}


@pytest.mark.parametrize("case", PER_USER)
def test_what_is_posted_for_one_user_reaches_only_that_users_poll(service, case):
    post, shows = PER_USER[case]
    service.add_user(WORK)
    service.add_user(HOME)
    cookies = {WORK: service.login(WORK), HOME: service.login(HOME), "test": service.login()}
    service.config(poll_hold=0)
    post(service, WORK)

    # The others poll first: a shared queue or mailbox would hand them the news.
    others = {user: answer_of(service.poll(1000, cookie=cookies[user])) for user in (HOME, "test")}
    assert others == {HOME: {"max": 1000, "msgs": [], "calls": [], "rd": {}},
                      "test": {"max": 1000, "msgs": [], "calls": [], "rd": {}}}
    assert shows(answer_of(service.poll(1000, cookie=cookies[WORK])))
    assert service.state()["users"][WORK]["pending"] == []
    events = service.state()["events"]
    assert [e["user"] for e in events] == [HOME, "test", WORK]


def test_a_held_poll_wakes_only_for_its_own_users_news(service):
    service.add_user(WORK)
    service.add_user(HOME)
    home = service.login(HOME)
    service.config(poll_hold=10)
    finish = held_poll(service, 1000, cookie=home)
    service.message(user=WORK, text="회사 공지")
    mine = service.message(user=HOME, text="저녁 뭐 먹어?")
    assert mine == 1001  # each mailbox counts from the start
    reply = finish()
    assert [m["text"] for m in reply.json()["msgs"]] == ["저녁 뭐 먹어?"]
    (answer,) = [e for e in service.state()["events"] if e["kind"] == "answer"]
    assert (answer["user"], answer["msg_ids"]) == (HOME, [mine])


def test_page_api_list_read_and_scripts_use_the_sessions_mailbox(service):
    service.add_user(WORK)
    work, default = service.login(WORK), service.login()
    service.message(user=WORK, room="family", text="회사 가족방")
    service.message(room="family", text="기본 가족방")

    def listed(cookie):
        reply = service.request("GET", "/talk/api.php?a=list", headers={"Cookie": cookie})
        return [m["text"] for m in reply.json()["msgs"]]
    assert (listed(work), listed(default)) == (["회사 가족방"], ["기본 가족방"])
    reply, _ = talk(service, work)
    assert "회사 가족방" in reply.text and "기본 가족방" not in reply.text

    reply = service.request("POST", "/talk/api.php?a=read&room=family",
                            headers={"Cookie": work})
    assert reply.json() == {"upto": 1001}
    state = service.state()
    assert state["users"][WORK]["reads"] == {"family": {"upto": 1001, "seq": 1002}}
    assert state["reads"] == {}

    job = service.js_start("1 + 1", user=WORK)

    def scripts(cookie=None):
        reply = service.request("GET", "/talk/api.php?a=js&role=main",
                                headers={"Cookie": cookie} if cookie else {})
        return [s["id"] for s in reply.json()["scripts"]]
    assert (scripts(default), scripts(), scripts(work), scripts(work)) == ([], [], [job], [])


def test_a_session_reads_the_default_mailbox_until_its_user_has_one(service):
    service.config(poll_hold=0)
    cookie = service.login()  # id=test, as before there were users
    service.add_user(WORK)
    shared = service.message(text="모두에게")
    service.message(user=WORK, text="회사에만")
    assert [m["id"] for m in service.poll(1000, cookie=cookie).json()["msgs"]] == [shared]

    service.add_user("test")  # decided on every request: the same cookie now reads its own
    assert service.poll(1000, cookie=cookie).json() == {"max": 1000, "msgs": [], "calls": [],
                                                        "rd": {}}
    assert service.message(user="test", text="이제 내 것") == 1001
    assert [m["text"] for m in service.poll(1000, cookie=cookie).json()["msgs"]] == ["이제 내 것"]


def test_autologins_take_the_queued_users_in_order_then_the_default(service):
    service.config(autologin=True)
    assert service.autologin_as(WORK, HOME) == [WORK, HOME]
    assert service.autologin_as(WORK) == [WORK, HOME, WORK]
    assert sorted(service.state()["users"]) == sorted([WORK, HOME])
    for user in (WORK, HOME):
        service.message(user=user, text=f"{user}의 소식")
    service.message(text="기본 소식")

    service.reset()
    shown = []
    for _ in range(5):
        reply, _ = talk(service)
        cookie = f"nsess={session_morsel(reply).value}"
        shown.append([t for t in ("회사의 소식", "집의 소식", "기본 소식") if t in reply.text])
        talk(service, cookie)  # the log then names the session's user
    assert shown == [["회사의 소식"], ["집의 소식"], ["회사의 소식"], ["기본 소식"], ["기본 소식"]]
    users = [r["user"] for r in service.state()["requests"] if r["cookie"]]
    assert users == [WORK, HOME, WORK, "", ""]
    assert service.state()["autologin_users"] == []


def test_ending_one_users_sessions_leaves_the_others(service):
    service.config(poll_hold=0)
    service.add_user(WORK)
    work, work_too, default = service.login(WORK), service.login(WORK), service.login()
    assert service.end_sessions(user=WORK) == 2
    assert [service.poll(1000, cookie=c).status for c in (work, work_too, default)] == [
        401, 401, 200]
    assert service.state()["users"][WORK]["sessions"] == 0
    assert service.end_sessions() == 1
    assert service.poll(1000, cookie=default).status == 401


# --- the chat page ------------------------------------------------------------

def test_chat_page_shows_the_open_rooms_messages_and_a_call_banner(service):
    cookie = service.login()
    service.message(room="family", name="엄마", text="<b>밥</b> 먹었니?")
    service.message(room="work", name="팀장", text="회의 10시")
    reply, page = talk(service, cookie)
    assert page.rooms == [["family", "가족"], ["work", "회사 동료"], ["club", "동호회"]]
    assert "&lt;b&gt;밥&lt;/b&gt; 먹었니?" in reply.text and "회의 10시" not in reply.text
    assert "통화 연결 중" not in reply.text
    (script,) = [sc for sc in page.scripts if "api.php?a=list" in sc]
    exception = JavaScriptCore.Context().check_syntax(
        script, -1, JavaScriptCore.CheckSyntaxMode.SCRIPT, "chat.js", 1)[1]
    assert exception is None, exception.get_message()

    listed = service.request("GET", "/talk/api.php?a=list", headers={"Cookie": cookie})
    assert [m["text"] for m in listed.json()["msgs"]] == ["<b>밥</b> 먹었니?", "회의 10시"]
    assert service.request("GET", "/talk/api.php?a=list").status == 401

    reply = service.request("GET", "/talk/?call=7&acc=1", headers={"Cookie": cookie})
    assert "통화 연결 중… (7)" in reply.text
    assert len(PageParser(reply.text).rooms) == 3
    reply = service.request("GET", "/talk/?call=7", headers={"Cookie": cookie})
    assert "통화 연결 중" not in reply.text


# --- the launcher badge recorder ----------------------------------------------

def test_launcher_records_update_signals(bus, launcher):
    def emit(props):
        # --session, not --address: with --address gdbus never registers on the
        # bus, and the bus routes nothing it sends.
        subprocess.run(["gdbus", "emit", "--session", "--object-path", "/kr/nurisol/Desktop",
                        "--signal", "com.canonical.Unity.LauncherEntry.Update",
                        "'application://kr.nurisol.Desktop.desktop'", props],
                       env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": bus},
                       check=True, capture_output=True, timeout=10)

    emit("{'count': <int64 3>, 'count-visible': <true>}")
    emit("{'count': <int64 0>, 'count-visible': <false>, 'urgent': <true>}")
    update = launcher.wait_for(lambda u: u.props.get("urgent"))
    assert update == ("application://kr.nurisol.Desktop.desktop",
                      {"count": 0, "count-visible": False, "urgent": True})
    assert [props for _, props in launcher.updates()] == [
        {"count": 3, "count-visible": True},
        {"count": 0, "count-visible": False, "urgent": True}]
    assert launcher.last() is update and update.path == "/kr/nurisol/Desktop"
    with pytest.raises(AssertionError):
        launcher.wait_for(lambda u: u.props["count"] == 5, timeout=0.2)
