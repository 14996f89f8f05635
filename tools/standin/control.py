"""The control interface under /_control/ (loopback only) through which tests and benchmarks
steer the stand-in and read back what it saw; see standin.py for the list."""

from pathlib import Path

from routes import json_response, read_json, route
from state import MAX_USER_NAME, NUMBER, ROOMS, is_number, type_name
from user_mailbox import SCRIPT_ROLES

MAX_BULK = 10000
CALL_TEXT = {"voice": "📞 보이스톡", "video": "📹 페이스톡"}
FAULTS = {"500", "500_text", "array", "truncated", "401", "down", "empty", "slow", "redirect",
          "redirect_same"}
MAX_POLLS_WAIT = 60  # s: longest a /_control/polls caller may wait


@route("POST", "/_control/config")
def control_config(req):
    try:
        return json_response(req.service.configure(read_json(req)))
    except ValueError as e:
        return json_response({"error": str(e)}, 400)


@route("GET", "/_control/polls")
def control_polls(req):
    try:
        reach = int(req.query.get("reach", ["0"])[0])
        timeout = float(req.query.get("timeout", ["0"])[0])
    except ValueError:
        return json_response({"error": "reach must be an integer, timeout a number"}, 400)
    if not 0 <= timeout <= MAX_POLLS_WAIT:  # NaN fails too
        return json_response({"error": f"timeout must be between 0 and {MAX_POLLS_WAIT}"}, 400)
    return json_response(req.service.poll_counts(reach, timeout))


@route("GET", "/_control/state")
def control_state(req):
    return json_response(req.service.snapshot())


@route("POST", "/_control/reset")
def control_reset(req):
    req.service.reset()
    return json_response({"ok": True})


class BadRequest(ValueError):
    pass


def control(handler):
    """Control routes get the body as a JSON object; BadRequest becomes a 400."""
    def wrapped(req):
        try:
            body = read_json(req)
            if not isinstance(body, dict):
                raise BadRequest("body must be a JSON object")
            return json_response(handler(req.service, body))
        except ValueError as e:
            return json_response({"error": str(e)}, 400)
    return wrapped


def take(body, key, kind, default=None):
    """body[key] checked against kind, or default when absent (then required if None)."""
    if key not in body:
        if default is None:
            raise BadRequest(f"{key} is required")
        return default
    value = body[key]
    if not (is_number(value) if kind is NUMBER else type(value) is kind):
        raise BadRequest(f"{key} must be {type_name(kind)}")
    return value


def no_other_keys(body, allowed):
    extra = sorted(set(body) - set(allowed))
    if extra:
        # Typos in a test would otherwise be silently ignored.
        raise BadRequest(f"unknown key(s): {', '.join(extra)}")


def user_name(value):
    if type(value) is not str or not 1 <= len(value) <= MAX_USER_NAME:
        raise BadRequest(f"a user name must be a string of 1 to {MAX_USER_NAME} characters")
    return value


def take_user(body):
    """The user a control request names (its mailbox made if new), or None for the default."""
    return user_name(body["user"]) if "user" in body else None


MESSAGE_KEYS = ("room", "name", "text", "ding")


def message_record(body, text="안녕하세요"):
    record = {"room": take(body, "room", str, ROOMS[0][0]),
              "name": take(body, "name", str, "엄마"),
              "text": take(body, "text", str, text)}
    ding = body.get("ding", False)
    if type(ding) not in (bool, int):
        raise BadRequest("ding must be a boolean or 0/1")
    if ding:
        record["ding"] = 1  # present only when loud
    return record


@route("POST", "/_control/message")
@control
def control_message(service, body):
    if "record" in body:
        no_other_keys(body, ("record", "user"))
        record = body["record"]
        if not isinstance(record, dict):
            raise BadRequest("record must be a JSON object")
        record = dict(record)
        keep_id = record.pop("keep_id", False) is True
        return {"id": service.post(record, keep_id, take_user(body)).get("id")}
    no_other_keys(body, (*MESSAGE_KEYS, "user"))
    return {"id": service.post(message_record(body), user=take_user(body))["id"]}


@route("POST", "/_control/messages")
@control
def control_messages(service, body):
    no_other_keys(body, (*MESSAGE_KEYS, "count", "interval_ms", "user"))
    count = take(body, "count", int)
    interval = take(body, "interval_ms", NUMBER, 0)
    if not 1 <= count <= MAX_BULK:
        raise BadRequest(f"count must be between 1 and {MAX_BULK}")
    if not 0 <= interval <= 10000 or count * interval > 600_000:
        raise BadRequest("interval_ms must be between 0 and 10000, and all of it under 10 minutes")
    template = message_record(body, "메시지 {n}")
    records = [dict(template, text=template["text"].replace("{n}", str(n)))
               for n in range(1, count + 1)]
    return {"ids": service.post_many(records, interval / 1000, take_user(body))}


@route("POST", "/_control/call")
@control
def control_call(service, body):
    no_other_keys(body, ("kind", "cname", "room", "with_message", "user"))
    kind = take(body, "kind", str, "voice")
    cname = take(body, "cname", str, "엄마")
    room = take(body, "room", str, ROOMS[0][0])
    message = None
    if take(body, "with_message", bool, False):
        message = {"room": room, "name": cname, "text": CALL_TEXT.get(kind, "📞 통화")}
    call_id, msg = service.start_call(kind, cname, room, message, take_user(body))
    return {"id": call_id, "msg": msg}


@route("POST", "/_control/read")
@control
def control_read(service, body):
    no_other_keys(body, ("room", "upto", "user"))
    room, upto = take(body, "room", str), take(body, "upto", int)
    return {"seq": service.mark_read(room, upto, take_user(body))}


@route("POST", "/_control/faults")
@control
def control_faults(service, body):
    no_other_keys(body, ("queue", "user"))
    names = body.get("queue")
    if not isinstance(names, list) or not all(n in FAULTS for n in names):
        raise BadRequest(f"queue must be a list of {', '.join(sorted(FAULTS))}")
    return {"pending": service.queue([("fault", n) for n in names], take_user(body))}


@route("POST", "/_control/answer")
@control
def control_answer(service, body):
    no_other_keys(body, ("answer", "user"))
    if "answer" not in body:
        raise BadRequest("answer is required")
    return {"pending": service.queue([("answer", body["answer"])], take_user(body))}


@route("POST", "/_control/end_sessions")
@control
def control_end_sessions(service, body):
    no_other_keys(body, ("user",))
    # Only ends sessions: naming a user here makes no mailbox.
    user = user_name(body["user"]) if "user" in body else None
    return {"ended": service.end_sessions(user)}


@route("POST", "/_control/user")
@control
def control_user(service, body):
    no_other_keys(body, ("name",))
    return {"users": service.add_user(user_name(take(body, "name", str)))}


@route("POST", "/_control/autologin")
@control
def control_autologin(service, body):
    no_other_keys(body, ("users",))
    names = body.get("users")
    if not isinstance(names, list):
        raise BadRequest("users must be a list of user names")
    return {"queue": service.queue_autologin([user_name(n) for n in names])}


@route("POST", "/_control/js")
@control
def control_js(service, body):
    no_other_keys(body, ("code", "role", "user"))
    code = take(body, "code", str)
    role = take(body, "role", str, "main")
    if role not in SCRIPT_ROLES:
        raise BadRequest("role must be main or popup")
    return {"id": service.queue_script(role, code, take_user(body))}


@route("GET", "/_control/js_result")
def control_js_result(req):
    try:
        script_id = int(req.query.get("id", [""])[0])
    except ValueError:
        return json_response({"error": "id must be an integer"}, 400)
    with req.service.cond:
        result = req.service.script_results.get(script_id)
    return json_response({"done": result is not None, "result": result})


@route("POST", "/_control/updates")
@control
def control_updates(service, body):
    no_other_keys(body, {"dir", "fault"})
    directory = take(body, "dir", str, "")
    fault = body.get("fault")
    if fault not in (None, "html", "cut"):
        raise BadRequest("fault must be null, html or cut")
    with service.cond:
        if directory:
            service.update_dir = Path(directory)
        service.update_fault = fault
    return {"dir": str(service.update_dir), "fault": fault}
