"""The API answers of the stand-in: the long poll the app's background delivery reads (with
queued faults and verbatim answers in place of news), what the chat page's script asks for,
the benchmarks' page reports and the update files the app downloads."""

import json
import re
import time

from pages import page
from routes import (JSON_TYPE, Response, dropped, html, json_response, read_json, redirect, route,
                    text)


def login_required():
    return json_response({"error": "login"}, 401)


def query_int(req, name):
    """The single decimal value of a query parameter, or None."""
    values = req.query.get(name, [])
    if len(values) != 1 or not re.fullmatch(r"-?[0-9]{1,18}", values[0]):
        return None
    return int(values[0])


@route("GET", "/talk/api.php")
def api_get(req):
    action = req.query.get("a")
    if action == ["wait"]:
        return api_wait(req)
    if action == ["list"]:
        if not req.session:
            return login_required()
        return json_response(req.service.message_list(req.session))
    if action == ["where"]:
        # The page reports its address (fragment included) so tests can see where it is.
        return json_response({"ok": True})
    if action == ["js"]:
        # A page without a session (the login page) runs the default mailbox's scripts.
        role = req.query.get("role", [""])[0]
        return json_response({"scripts": req.service.take_scripts(req.session, role)})
    return json_response({"error": "unknown action"}, 400)


@route("POST", "/talk/api.php")
def api_post(req):
    if req.query.get("a") == ["js_result"]:
        try:
            result = read_json(req)
            req.service.script_result(int(result["id"]), result)
        except (ValueError, KeyError, TypeError):
            return json_response({"error": "bad result"}, 400)
        return json_response({"ok": True})
    if req.query.get("a") != ["read"]:
        return json_response({"error": "unknown action"}, 400)
    if not req.session:
        return login_required()
    room = req.query.get("room", [""])[0]
    return json_response({"upto": req.service.mark_room_read(req.session, room)})


def api_wait(req):
    service = req.service
    service.count_poll()
    after, cseen = query_int(req, "after"), query_int(req, "cseen")
    if after is None or cseen is None:
        # Strict on purpose: the app always sends both, as plain decimals.
        if not req.session:
            return answered(req, login_required(), after, cseen)
        return answered(req, json_response({"error": "after and cseen must be integers"}, 400),
                        after, cseen)
    outcome, value = service.wait(req.session, after, cseen)
    if outcome == "override":
        return overridden(req, *value, after, cseen)
    if outcome == "login":
        return answered(req, login_required(), after, cseen)
    return answered(req, json_response(value), after, cseen, value)


def answered(req, response, after, cseen, news=None):
    service = req.service
    user = service.session_user(req.session)  # whose news this was, for tests with many users
    news = news or {}
    msg_ids = [r.get("id") for r in news.get("msgs", ())]
    call_ids = [r.get("id") for r in news.get("calls", ())]
    rooms = sorted(news.get("rd", ()))

    def sent(t):
        service.record({"kind": "answer", "t": t, "status": response.status,
                        "msg_ids": msg_ids, "call_ids": call_ids, "rd": rooms,
                        "after": after, "cseen": cseen, "user": user})
        service.count_sent(response.status)
    response.on_sent = sent
    return response


def overridden(req, kind, value, after, cseen):
    """The queued fault (or verbatim answer) value, in place of the poll's answer."""
    service = req.service
    user = service.session_user(req.session)
    name = value if kind == "fault" else "answer"
    # Counted when taken: a slow answer's client may be gone by the time it is written.
    service.count_served(name)
    if kind == "answer":
        response = json_response(value)
    elif name == "500":
        response = json_response({"error": "boom"}, 500)
    elif name == "500_text":
        response = html(page("500 Internal Server Error", "<h1>Internal Server Error</h1>"))
        response.status = 500
    elif name == "slow":
        time.sleep(service.settings()["slow_seconds"])
        news = service.news(req.session, after, cseen)
        response = json_response(news)
    elif name == "401":
        response = login_required()
    elif name == "array":
        response = json_response([])
    elif name == "empty":
        response = Response(200, b"", JSON_TYPE)
    elif name == "redirect":
        # Another scheme, host name and port: a cookie sent there has left the service.
        target = f"http://127.0.0.1:{service.elsewhere_port}/talk/api.php?a=wait&after={after}"
        response = redirect(f"{target}&cseen={cseen}", 302)
    elif name == "redirect_same":
        response = redirect(f"/talk/api.php?a=wait&after={after}&cseen={cseen}&hop=1", 302)
    elif name == "truncated":
        # A real answer cut at a character boundary, so it fails as JSON, not as UTF-8.
        full = json.dumps(service.news(req.session, after, cseen), ensure_ascii=False)
        response = Response(200, full[:len(full) // 2], JSON_TYPE)
    else:  # "down"
        service.record({"kind": "fault", "fault": name, "t": time.time(), "status": None,
                        "user": user})
        return dropped()

    def sent(t):
        service.record({"kind": "fault", "fault": name, "t": t, "status": response.status,
                        "user": user})
        service.count_sent(response.status)
    response.on_sent = sent
    return response


@route("POST", "/_bench/keys")
def bench_keys(req):
    try:
        body = read_json(req)
        times, focused = body["t"], body["focused"]
    except (ValueError, KeyError, TypeError):
        return json_response({"error": "expected {\"t\": [ms...], \"focused\": bool}"}, 400)
    req.service.record({"kind": "keys", "t": time.time(), "times": times, "focused": focused})
    return Response(204)


@route("POST", "/_bench/loaded")
def bench_loaded(req):
    req.service.record({"kind": "loaded", "t": time.time(),
                        "ua": req.headers.get("User-Agent", "")})
    return Response(204)


@route("GET", "/talk/app/nurisol-linux.json", "/talk/app/nurisol-linux.zip")
def update_file(req):
    name = req.path.rsplit("/", 1)[1]
    with req.service.cond:
        directory, fault = req.service.update_dir, req.service.update_fault
    if name.endswith(".zip") and fault == "html":
        return html(page("점검 중", "<h1>점검 중이에요</h1>"))
    try:
        data = (directory / name).read_bytes()
    except (OSError, TypeError):
        return text(404, "not published")
    content_type = JSON_TYPE if name.endswith(".json") else "application/zip"
    response = Response(200, data, content_type, [("Cache-Control", "no-store")])
    if name.endswith(".zip") and fault == "cut":
        response.cut_after = len(data) // 2  # the connection drops half-way through the body
    return response
