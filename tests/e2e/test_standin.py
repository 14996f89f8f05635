"""The stand-in service itself: the app's end-to-end tests are only as good as it is."""

import http.cookies
from html.parser import HTMLParser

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
])
def test_control_rejects_bad_config(service, body):
    reply = service.request("POST", "/_control/config", body)
    assert reply.status == 400
    assert reply.json()["error"]
    assert service.state()["config"] == {"autologin": False, "page_errors": 0,
                                         "bench_beacon": False}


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
