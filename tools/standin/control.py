"""The control interface under /_control/ (loopback only) through which tests and benchmarks
steer the stand-in and read back what it saw; see standin.py for the list."""

from pathlib import Path

from routes import json_response, read_json, route
from state import NUMBER, ROOMS, is_number, type_name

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
        no_other_keys(body, ("record",))
        record = body["record"]
        if not isinstance(record, dict):
            raise BadRequest("record must be a JSON object")
        record = dict(record)
        keep_id = record.pop("keep_id", False) is True
        return {"id": service.post(record, keep_id).get("id")}
    no_other_keys(body, MESSAGE_KEYS)
    return {"id": service.post(message_record(body))["id"]}


@route("POST", "/_control/messages")
@control
def control_messages(service, body):
    no_other_keys(body, (*MESSAGE_KEYS, "count", "interval_ms"))
    count = take(body, "count", int)
    interval = take(body, "interval_ms", NUMBER, 0)
    if not 1 <= count <= MAX_BULK:
        raise BadRequest(f"count must be between 1 and {MAX_BULK}")
    if not 0 <= interval <= 10000 or count * interval > 600_000:
        raise BadRequest("interval_ms must be between 0 and 10000, and all of it under 10 minutes")
    template = message_record(body, "메시지 {n}")
    records = [dict(template, text=template["text"].replace("{n}", str(n)))
               for n in range(1, count + 1)]
    return {"ids": service.post_many(records, interval / 1000)}


@route("POST", "/_control/call")
@control
def control_call(service, body):
    no_other_keys(body, ("kind", "cname", "room", "with_message"))
    kind = take(body, "kind", str, "voice")
    cname = take(body, "cname", str, "엄마")
    room = take(body, "room", str, ROOMS[0][0])
    message = None
    if take(body, "with_message", bool, False):
        message = {"room": room, "name": cname, "text": CALL_TEXT.get(kind, "📞 통화")}
    call_id, msg = service.start_call(kind, cname, room, message)
    return {"id": call_id, "msg": msg}


@route("POST", "/_control/read")
@control
def control_read(service, body):
    no_other_keys(body, ("room", "upto"))
    room, upto = take(body, "room", str), take(body, "upto", int)
    return {"seq": service.mark_read(room, upto)}


@route("POST", "/_control/faults")
@control
def control_faults(service, body):
    no_other_keys(body, ("queue",))
    names = body.get("queue")
    if not isinstance(names, list) or not all(n in FAULTS for n in names):
        raise BadRequest(f"queue must be a list of {', '.join(sorted(FAULTS))}")
    service.queue(("fault", n) for n in names)
    return {"pending": service.snapshot()["pending"]}


@route("POST", "/_control/answer")
@control
def control_answer(service, body):
    no_other_keys(body, ("answer",))
    if "answer" not in body:
        raise BadRequest("answer is required")
    service.queue([("answer", body["answer"])])
    return {"pending": service.snapshot()["pending"]}


@route("POST", "/_control/end_sessions")
@control
def control_end_sessions(service, body):
    no_other_keys(body, ())
    return {"ended": service.end_all_sessions()}


@route("POST", "/_control/js")
@control
def control_js(service, body):
    no_other_keys(body, {"code", "role"})
    code = take(body, "code", str)
    role = take(body, "role", str, "main")
    if role not in service.scripts:
        raise BadRequest("role must be main or popup")
    return {"id": service.queue_script(role, code)}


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
